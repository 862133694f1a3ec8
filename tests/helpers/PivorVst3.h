#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// The VST3 build, loaded through JUCE's own VST3 hosting as a host loads it: the bundle
// the build made (PIVOR_VST3_BINARY is Pivor.vst3/Contents/x86_64-linux/Pivor.so, three
// levels down), or an installed one that PIVOR_VST3_BUNDLE names. Null, with a failure
// said, where it does not load.
inline std::unique_ptr<juce::AudioPluginInstance> loadPivorVst3 (juce::AudioPluginFormatManager& formats)
{
    if (formats.getNumFormats() == 0)
        formats.addFormat (new juce::VST3PluginFormat());

    const auto* installed = std::getenv ("PIVOR_VST3_BUNDLE");
    const auto bundle =
        installed != nullptr
            ? juce::File (installed)
            : juce::File (PIVOR_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    juce::OwnedArray<juce::PluginDescription> types;
    formats.getFormat (0)->findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        ADD_FAILURE() << "no VST3 in " << bundle.getFullPathName();
        return nullptr;
    }

    juce::String error;
    auto instance = formats.createPluginInstance (*types[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}
