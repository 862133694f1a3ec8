// pivor-vst3-host: the Windows VST3 played by a host, under wine. A Windows program of
// the Windows build, on JUCE's VST3 hosting, as a DAW loads, plays, saves and shows a
// plug-in:
//
//   pivor-vst3-host.exe play BUNDLE       the parameters as the host sees them; every
//                                         sample of renders at 44.1 and 48 kHz in blocks of
//                                         512 and 64 frames against the formulas; Bypass
//                                         bit for bit; the state saved and restored into a
//                                         fresh instance, which renders the same
//   pivor-vst3-host.exe play --installed  the same, for the Pivor.vst3 that a scan of the
//                                         VST3 folder in %CommonProgramFiles% finds
//   pivor-vst3-host.exe editor BUNDLE SHOWN CLICKED
//                                         opens the editor in a window at the screen's
//                                         (100, 100), writes SHOWN, waits (up to a minute)
//                                         for CLICKED to appear, then expects the
//                                         plug-in's Bypass on: the driver outside clicks it
//
// Prints a line per check (PASS or FAIL) and exits 1 if any failed, 2 on bad arguments.

#include "helpers/Reference.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
int failures = 0;

void check (bool ok, const juce::String& what)
{
    std::printf ("%s %s\n", ok ? "PASS" : "FAIL", what.toRawUTF8());
    std::fflush (stdout);
    failures += ok ? 0 : 1;
}

// The parameters as the Part gives them, in the order hosts see them: the independent
// statement that the plug-in's table is checked against.
struct Expected
{
    const char* name;
    float minimum, maximum, defaultValue;
};
constexpr Expected expected[] = {
    {"Drive", 1.0f, 10.0f, 1.0f},
    {"Input", 0.0f, 1.75f, 0.88f},
    {"Output", 0.0f, 1.0f, 1.0f},
    {"FM", 1.0f, 18.0f, 1.0f},
    {"Algo", 0.0f, 1.0f, 0.0f},
    {"Bypass", 0.0f, 1.0f, 0.0f},
};

std::unique_ptr<juce::AudioPluginInstance> load (const juce::PluginDescription& description, double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, rate, block, error);
    if (instance == nullptr)
        check (false, "the plug-in loads: " + error);
    return instance;
}

// The normalised value a host sets for a plain one.
float normalised (const Expected& p, float plain) { return (plain - p.minimum) / (p.maximum - p.minimum); }

// What the plug-in plays for a normalised value a host sets: a parameter of the same
// range takes it and gives back its plain value, snapped to the 0.01 steps in float,
// as the plug-in's own parameters do.
float played (const Expected& p, float plain)
{
    juce::AudioParameterFloat parameter ({"p", 1}, "p", p.minimum, p.maximum, p.defaultValue);
    auto& asHostSeesIt = static_cast<juce::AudioProcessorParameter&> (parameter);
    asHostSeesIt.setValue (normalised (p, plain));
    return parameter.convertFrom0to1 (asHostSeesIt.getValue());
}

void setPlain (juce::AudioPluginInstance& plugin, int index, float plain)
{
    plugin.getParameters()[index]->setValueNotifyingHost (normalised (expected[index], plain));
}

void checkParameters (juce::AudioPluginInstance& plugin)
{
    // Pivor's six, then the host bypass that JUCE's wrapper adds, since Pivor's own
    // Bypass is an ordinary parameter.
    const auto& parameters = plugin.getParameters();
    check (parameters.size() == 7,
           "seven parameters: Pivor's six and the host's bypass (" + juce::String (parameters.size()) + ")");
    if (parameters.size() != 7)
        return;
    for (int i = 0; i < 6; ++i)
    {
        auto& parameter = *parameters[i];
        const auto& p = expected[i];
        // The range as the parameter's own text shows its ends.
        const auto lowest = parameter.getText (0.0f, 16).getFloatValue();
        const auto highest = parameter.getText (1.0f, 16).getFloatValue();
        const auto defaultPlain = p.minimum + parameter.getDefaultValue() * (p.maximum - p.minimum);
        check (parameter.getName (100) == p.name && juce::approximatelyEqual (lowest, p.minimum) &&
                   juce::approximatelyEqual (highest, p.maximum) && std::abs (defaultPlain - p.defaultValue) < 1.0e-5f,
               juce::String ("parameter ") + juce::String (i) + ": " + parameter.getName (100) + ", " +
                   juce::String (lowest) + " to " + juce::String (highest) + ", default " +
                   juce::String (defaultPlain));
    }
    check (plugin.getBypassParameter() == parameters[6], "the seventh is the host's bypass switch");
}

juce::AudioBuffer<float> testSignal (int frames)
{
    juce::AudioBuffer<float> signal (2, frames);
    for (int n = 0; n < frames; ++n)
    {
        signal.setSample (0, n, (float) std::sin (0.031 * n) * 0.9f);
        signal.setSample (1, n, (float) ((n * 37) % 200 - 100) / 101.0f);
    }
    return signal;
}

struct Render
{
    juce::AudioBuffer<float> output;
    float worst = 0.0f;
};

// A render in blocks of `block` frames at `rate` with Drive 3.3, Input 1.2, Output 0.8,
// FM 5.5 and Algo set (or Bypass), compared sample by sample with the formulas through
// the knobs' start-up ramp and after it.
Render render (juce::AudioPluginInstance& plugin, double rate, int block, bool algo2, bool bypassed, int numBlocks)
{
    const float values[] = {3.3f, 1.2f, 0.8f, 5.5f, algo2 ? 1.0f : 0.0f, bypassed ? 1.0f : 0.0f};
    for (int i = 0; i < 6; ++i)
        setPlain (plugin, i, values[i]);
    plugin.setPlayConfigDetails (2, 2, rate, block);
    plugin.prepareToPlay (rate, block);

    const int steps = (int) std::floor (0.0005 * rate);
    const auto signal = testSignal (block * numBlocks);
    Render result {juce::AudioBuffer<float> (2, block * numBlocks), 0.0f};
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal, c, b * block, block);
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
        {
            result.output.copyFrom (c, b * block, buffer, c, 0, block);
            for (int n = 0; n < block; ++n)
            {
                const float x = signal.getSample (c, b * block + n);
                // A host's values reach the plug-in with the first block, which is also
                // the first step of the ramp from silence.
                const auto ramped = [&] (int index)
                { return rampedValue (played (expected[index], values[index]), b + 1, steps); };
                const float want = bypassed ? x : reference (x, ramped (0), ramped (1), ramped (2), ramped (3), algo2);
                const float error =
                    bypassed ? (buffer.getSample (c, n) == x ? 0.0f : 1.0f) : std::abs (buffer.getSample (c, n) - want);
                result.worst = std::max (result.worst, error);
            }
        }
    }
    plugin.releaseResources();
    return result;
}

std::unique_ptr<juce::PluginDescription> describe (juce::String bundle)
{
    // JUCE's hosting on Windows knows a VST3 by its module, the file inside the bundle.
    if (juce::File (bundle).isDirectory())
        bundle = juce::File (bundle)
                     .getChildFile ("Contents/x86_64-win")
                     .getChildFile (juce::File (bundle).getFileName())
                     .getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);
    check (types.size() == 1 && types[0]->name == "Pivor",
           "the host finds one plug-in, Pivor, in " + bundle +
               (types.isEmpty() ? juce::String() : " (" + types[0]->name + ")"));
    return types.size() == 1 ? std::make_unique<juce::PluginDescription> (*types[0]) : nullptr;
}

// The bundle a host finds where hosts look: the VST3 folder in %CommonProgramFiles%.
juce::String installedBundle()
{
    juce::VST3PluginFormat format;
    const auto folders = format.getDefaultLocationsToSearch();
    const auto found = format.searchPathsForPlugins (folders, true, false);
    check (found.size() == 1 && found[0].endsWithIgnoreCase ("Pivor.vst3"),
           "a scan of " + folders.toString() + " finds " + found.joinIntoString (", "));
    return found.size() == 1 ? found[0] : juce::String();
}

int play (const juce::String& bundle)
{
    const auto description = describe (bundle);
    if (description == nullptr)
        return 1;
    if (auto plugin = load (*description, 48000.0, 512))
        checkParameters (*plugin);

    for (double rate : {44100.0, 48000.0})
        for (int block : {512, 64})
            for (bool algo2 : {false, true})
            {
                auto plugin = load (*description, rate, block);
                if (plugin == nullptr)
                    return 1;
                const int numBlocks = 48 * 512 / block;
                const auto r = render (*plugin, rate, block, algo2, false, numBlocks);
                check (r.worst <= scalarTolerance,
                       juce::String (rate) + " Hz, blocks of " + juce::String (block) + ", algorithm " +
                           (algo2 ? "2" : "1") + ": every sample within " + juce::String (scalarTolerance) +
                           " of the formulas, worst " + juce::String (r.worst));
            }

    {
        auto plugin = load (*description, 48000.0, 512);
        const auto r = render (*plugin, 48000.0, 512, false, true, 8);
        check (r.worst == 0.0f, "Bypass: every sample bit for bit");
    }

    // The state through the host, into a fresh instance: the six values, and the same
    // render again.
    auto original = load (*description, 48000.0, 512);
    const auto first = render (*original, 48000.0, 512, true, false, 40);
    juce::MemoryBlock state;
    original->getStateInformation (state);
    auto restored = load (*description, 48000.0, 512);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    bool same = true;
    for (int i = 0; i < 6; ++i)
        same = same &&
               std::abs (restored->getParameters()[i]->getValue() - original->getParameters()[i]->getValue()) < 1.0e-6f;
    check (same, "a saved state restores all six values in a fresh instance");
    juce::AudioBuffer<float> second (2, 512 * 40);
    {
        restored->setPlayConfigDetails (2, 2, 48000.0, 512);
        restored->prepareToPlay (48000.0, 512);
        const auto signal = testSignal (512 * 40);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 40; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal, c, b * 512, 512);
            restored->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                second.copyFrom (c, b * 512, buffer, c, 0, 512);
        }
        restored->releaseResources();
    }
    bool identical = true;
    for (int c = 0; c < 2; ++c)
        identical =
            identical &&
            std::memcmp (first.output.getReadPointer (c), second.getReadPointer (c), 512 * 40 * sizeof (float)) == 0;
    check (identical, "the restored instance renders the same samples, bit for bit");
    return failures == 0 ? 0 : 1;
}

int editor (const juce::String& bundle, const juce::File& shown, const juce::File& clicked)
{
    const auto description = describe (bundle);
    auto plugin = description != nullptr ? load (*description, 48000.0, 512) : nullptr;
    if (plugin == nullptr)
        return 1;
    std::unique_ptr<juce::AudioProcessorEditor> view (plugin->createEditorIfNeeded());
    check (view != nullptr, "the plug-in has an editor");
    if (view == nullptr)
        return 1;

    view->setTopLeftPosition (100, 100);
    view->addToDesktop (0);
    view->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
    shown.replaceWithText ("editor at 100,100 " + juce::String (view->getWidth()) + "x" +
                           juce::String (view->getHeight()) + "\n");
    check (view->getWidth() == 400 && view->getHeight() == 400,
           "the editor is 400 x 400 (" + juce::String (view->getWidth()) + " x " + juce::String (view->getHeight()) +
               ")");

    for (int i = 0; i < 600 && !clicked.existsAsFile(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    check (clicked.existsAsFile(), "the driver clicked");
    const float bypass = plugin->getParameters()[5]->getValue();
    check (bypass == 1.0f, "a click on the editor's Bypass switches Pivor's Bypass on (" + juce::String (bypass) + ")");
    view.reset();
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    if (args.size() == 2 && args[0] == "play")
    {
        const auto bundle = args[1] == "--installed" ? installedBundle() : args[1];
        return bundle.isEmpty() ? 1 : play (bundle);
    }
    if (args.size() == 4 && args[0] == "editor")
        return editor (args[1], juce::File (args[2]), juce::File (args[3]));
    std::fprintf (stderr, "usage: pivor-vst3-host.exe play BUNDLE|--installed | editor BUNDLE SHOWN CLICKED\n");
    return 2;
}
