// Writes and reads the standalone app's settings file the way the app does, so the
// end-to-end tests can prepare a run and inspect what the app stored.
//
//   pivor-settings-tool write FILE [--jack SOURCE SINK] [--unmute]
//                                  [--state DRIVE INPUT OUTPUT FM ALGO BYPASS | --state-garbage | --state-foreign]
//   pivor-settings-tool read FILE     prints filterState's values and the window position

#include "processor/Parameters.h"
#include "processor/TonvakAudioProcessor.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
std::unique_ptr<juce::PropertiesFile> open (const char* path)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Pivor";
    options.filenameSuffix = ".settings";
    return std::make_unique<juce::PropertiesFile> (juce::File::getCurrentWorkingDirectory().getChildFile (path),
                                                   options);
}

int write (int argc, char** argv)
{
    auto settings = open (argv[2]);
    settings->clear();

    for (int i = 3; i < argc; ++i)
    {
        const juce::String option (argv[i]);
        if (option == "--jack" && i + 2 < argc)
        {
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioInputDeviceName", argv[++i]);
            setup.setAttribute ("audioOutputDeviceName", argv[++i]);
            setup.setAttribute ("audioDeviceInChans", "11");
            setup.setAttribute ("audioDeviceOutChans", "11");
            settings->setValue ("audioSetup", &setup);
        }
        else if (option == "--unmute")
        {
            settings->setValue ("shouldMuteInput", false);
        }
        else if (option == "--state" && i + 6 < argc)
        {
            TonvakAudioProcessor processor;
            for (const auto& row : parameterTable)
                setPlainValue (processor.apvts, row.id, std::strtof (argv[++i], nullptr));
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            settings->setValue ("filterState", state.toBase64Encoding());
        }
        else if (option == "--state-garbage")
        {
            juce::MemoryBlock garbage ("\x07not a tree at all\xff\x01", 20);
            settings->setValue ("filterState", garbage.toBase64Encoding());
        }
        else if (option == "--state-foreign")
        {
            juce::ValueTree foreign ("OtherPlugin");
            foreign.appendChild (juce::ValueTree ("PARAM", {{"id", "dissl"}, {"value", 9.0}}), nullptr);
            juce::MemoryOutputStream bytes;
            foreign.writeToStream (bytes);
            settings->setValue ("filterState", bytes.getMemoryBlock().toBase64Encoding());
        }
        else
        {
            std::fprintf (stderr, "pivor-settings-tool: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    return settings->save() ? 0 : 1;
}

int read (const char* path)
{
    auto settings = open (path);
    juce::MemoryBlock state;
    if (!settings->containsKey ("filterState") || !state.fromBase64Encoding (settings->getValue ("filterState")))
    {
        std::printf ("filterState none\n");
    }
    else
    {
        TonvakAudioProcessor processor;
        processor.setStateInformation (state.getData(), (int) state.getSize());
        std::printf ("filterState");
        for (const auto& row : parameterTable)
            std::printf (" %s=%g", row.id, (double) processor.apvts.getRawParameterValue (row.id)->load());
        std::printf ("\n");
    }
    for (const char* key : {"windowX", "windowY", "shouldMuteInput"})
        if (settings->containsKey (key))
            std::printf ("%s %s\n", key, settings->getValue (key).toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc >= 3 && juce::String (argv[1]) == "write")
        return write (argc, argv);
    if (argc == 3 && juce::String (argv[1]) == "read")
        return read (argv[2]);
    std::fprintf (stderr, "usage: pivor-settings-tool write FILE [options] | read FILE\n");
    return 2;
}
