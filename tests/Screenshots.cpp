// Renders the editor in its main states to PNG files:
//
//   PivorScreenshots OUTPUT_FOLDER
//
// The README's pictures come from here (docs/), and the test run writes a fresh set
// into the build folder so a change to the look can be inspected.

#include "EditorAccess.h"
#include "Pixels.h"
#include "SlotAccess.h"
#include "processor/Parameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void set (TonvakAudioProcessor& processor, const char* id, float value) { setPlainValue (processor.apvts, id, value); }

bool save (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

using Setup = std::function<void (TonvakAudioProcessor&, TonvakAudioProcessorEditor&)>;
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: PivorScreenshots OUTPUT_FOLDER\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    osvane::slot::openWebAddress = [] (const juce::String&) {};
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    const std::pair<const char*, Setup> states[] = {
        {"editor-defaults", [] (auto&, auto&) {}},
        {"editor-bypass", [] (auto& p, auto&) { set (p, ParameterIds::bypass, 1.0f); }},
        {"editor-algorithm2",
         [] (auto& p, auto&)
         {
             set (p, ParameterIds::algo, 1.0f);
             set (p, ParameterIds::drive, 4.6f);
             set (p, ParameterIds::fm, 7.0f);
         }},
        {"editor-praise",
         [] (auto& p, auto&)
         {
             set (p, ParameterIds::drive, 7.25f);
             set (p, ParameterIds::input, 1.22f);
             set (p, ParameterIds::output, 0.70f);
             set (p, ParameterIds::fm, 12.8f);
         }},
        {"casino-fresh", [] (auto&, auto& e) { EditorTestAccess::fireTimer (e); }},
        {"casino-playing",
         [] (auto&, auto& e)
         {
             EditorTestAccess::fireTimer (e);
             spinAs (EditorTestAccess::slotMachine (e), {false});
         }},
        {"casino-win",
         [] (auto&, auto& e)
         {
             EditorTestAccess::fireTimer (e);
             spinAs (EditorTestAccess::slotMachine (e), {true}, 0);
         }},
        {"casino-broke",
         [] (auto&, auto& e)
         {
             EditorTestAccess::fireTimer (e);
             auto& machine = EditorTestAccess::slotMachine (e);
             osvane::SlotTestAccess::credits (machine) = 5;
             spinAs (machine, {false}, 1);
         }},
    };

    int failures = 0;
    for (const auto& [name, setup] : states)
    {
        TonvakAudioProcessor processor;
        std::unique_ptr<TonvakAudioProcessorEditor> editor (
            dynamic_cast<TonvakAudioProcessorEditor*> (processor.createEditor()));
        setup (processor, *editor);
        const auto file = folder.getChildFile (juce::String (name) + ".png");
        if (save (render (*editor), file))
            std::printf ("%s\n", file.getFullPathName().toRawUTF8());
        else
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
