// The LV2 build in a real host: Debian's lv2file renders a file through the bundle.
// JUCE exposes parameters as LV2 patch messages, which lv2file cannot send, so the
// render runs at the parameter defaults; parameter values through a real host are
// covered by the VST3 tests.

#include "../Reference.h"
#include "../WavFiles.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int rampSteps = 24; // floor(0.0005 s x 48 kHz)

struct TempFolder
{
    juce::File folder = juce::File::createTempFile ("pivor-lv2");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};
} // namespace

TEST (Lv2Host, Lv2fileRendersTheDistortionThroughTheBundle)
{
    TempFolder temp;
    const auto in = temp.folder.getChildFile ("in.wav"), out = temp.folder.getChildFile ("out.wav");
    const auto input = testSignal (2, blockSize * 40);
    ASSERT_TRUE (writeFloatWav (in, input, sampleRate));

    juce::ChildProcess host;
    const juce::StringArray command { "env",
                                      "LV2_PATH=" PIVOR_LV2_FOLDER,
                                      "LD_PRELOAD=" PIVOR_LV2FILE_SHIM,
                                      "lv2file",
                                      "-b",
                                      juce::String (blockSize),
                                      "-i",
                                      in.getFullPathName(),
                                      "-o",
                                      out.getFullPathName(),
                                      PIVOR_LV2_URI };
    ASSERT_TRUE (host.start (command));
    const auto log = host.readAllProcessOutput();
    ASSERT_EQ (host.getExitCode(), 0u) << log;

    double rate = 0.0;
    const auto output = readAudioFile (out, &rate);
    ASSERT_EQ (rate, sampleRate) << log;
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

    // Defaults: Drive 1, Input 0.88, Output 1, FM 1, algorithm 1; the knobs fade in
    // over the first 24 blocks and then hold.
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < output.getNumSamples(); ++n)
        {
            const float f = rampFraction (n / blockSize + 1, rampSteps);
            const float expected = reference (input.getSample (c, n), 1.0f * f, 0.88f * f, 1.0f * f, 1.0f * f, false);
            ASSERT_NEAR (output.getSample (c, n), expected, 1.0e-6f) << "channel " << c << " sample " << n;
        }
}
