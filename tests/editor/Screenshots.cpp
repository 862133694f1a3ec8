// Renders the editor in its main states to PNG files:
//
//   PivorScreenshots OUTPUT_FOLDER [--scale S]
//
// At a scale S other than 1 the editor is drawn at S device pixels per editor pixel,
// as a HiDPI screen shows it, into files named NAME@Sx.png.
// The README's pictures come from here (docs/), and the test run writes a fresh set
// into the build folder so a change to the look can be inspected.

#include "helpers/EditorAccess.h"
#include "helpers/Pixels.h"
#include "helpers/SlotAccess.h"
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
    float scale = 1.0f;
    if (argc == 4 && juce::String (argv[2]) == "--scale")
        scale = juce::String (argv[3]).getFloatValue();
    if ((argc != 2 && argc != 4) || !(scale >= 0.25f && scale <= 8.0f))
    {
        std::fprintf (stderr, "usage: PivorScreenshots OUTPUT_FOLDER [--scale S]\n");
        return 2;
    }
    const auto suffix = scale == 1.0f ? juce::String() : "@" + juce::String (scale) + "x";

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
        const auto file = folder.getChildFile (juce::String (name) + suffix + ".png");
        if (save (render (*editor, true, scale), file))
            std::printf ("%s\n", file.getFullPathName().toRawUTF8());
        else
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
