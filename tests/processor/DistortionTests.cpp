#include "helpers/ProcessingPaths.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/Reference.h"

#include <cmath>
#include <thread>

namespace
{
juce::AudioBuffer<float> ramp (int numChannels, int numSamples, float from, float to)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (c, n, from + (to - from) * (float) n / (float) (numSamples - 1) + 0.01f * (float) c);
    return buffer;
}

// Accepts any bus layout, so the cases a host can force (fewer inputs than outputs,
// no input at all) can be reached.
struct AnyLayoutProcessor : TonvakAudioProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};
} // namespace

TEST (Distortion, DefaultsGiveTheKnownFigures)
{
    // Drive 1, Input 0.88, Output 1, FM 1 once the ramps are complete.
    struct Case
    {
        float in, algo1, algo2;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f}, {0.25f, 0.5631f, 0.0689f}, {0.5f, 0.7541f, 0.1313f}, {1.0f, 0.3524f, 0.2230f}};

    for (float algo : {0.0f, 1.0f})
    {
        ProcessorHarness h;
        h.set (ParameterIds::algo, algo);
        h.prepare();
        h.settle();

        for (const auto& c : cases)
        {
            for (float sign : {1.0f, -1.0f})
            {
                juce::AudioBuffer<float> buffer (2, 1);
                buffer.setSample (0, 0, sign * c.in);
                buffer.setSample (1, 0, sign * c.in);
                h.process (buffer);
                const float expected = sign * (algo > 0.0f ? c.algo2 : c.algo1);
                EXPECT_NEAR (buffer.getSample (0, 0), expected, 1.0e-4f) << "in " << sign * c.in << " algo " << algo;
                EXPECT_EQ (buffer.getSample (0, 0), buffer.getSample (1, 0));
            }
        }
    }
}

TEST (Distortion, MatchesTheCurvesOverAGridOfSettings)
{
    for (float drive : {1.0f, 3.7f, 10.0f})
        for (float fm : {1.0f, 7.5f, 18.0f})
            for (float input : {0.0f, 0.5f, 1.75f})
                for (float output : {0.0f, 0.3f, 1.0f})
                    for (float algo : {0.0f, 1.0f})
                    {
                        ProcessorHarness h;
                        h.set (ParameterIds::drive, drive);
                        h.set (ParameterIds::fm, fm);
                        h.set (ParameterIds::input, input);
                        h.set (ParameterIds::output, output);
                        h.set (ParameterIds::algo, algo);
                        h.prepare (44100.0);
                        h.settle();

                        // The parameters snap to their 0.01 grid; the curves see the snapped values.
                        const float d = h.get (ParameterIds::drive), f = h.get (ParameterIds::fm);
                        const float a = h.get (ParameterIds::input), o = h.get (ParameterIds::output);

                        auto buffer = ramp (2, 257, -1.0f, 1.0f);
                        const auto original = buffer;
                        h.process (buffer);

                        for (int c = 0; c < 2; ++c)
                            for (int n = 0; n < buffer.getNumSamples(); ++n)
                                ASSERT_FLOAT_EQ (buffer.getSample (c, n),
                                                 reference (original.getSample (c, n), d, a, o, f, algo > 0.0f))
                                    << "drive " << d << " fm " << f << " input " << a << " output " << o << " algo "
                                    << algo;
                    }
}

TEST (Distortion, SwitchThresholds)
{
    // Bypass acts only at 1.0; Algo picks the second curve for anything above 0.
    struct Case
    {
        float bypass, algo;
        bool unchanged, algo2;
    };
    const Case cases[] = {
        {1.0f, 0.0f, true, false},
        {1.0f, 1.0f, true, false},
        {0.99f, 0.0f, false, false},
        {0.0f, 0.01f, false, true},
        {0.0f, 0.5f, false, true},
        {0.0f, 0.0f, false, false},
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set (ParameterIds::bypass, c.bypass);
        h.set (ParameterIds::algo, c.algo);
        h.set (ParameterIds::drive, 4.0f);
        h.prepare();
        h.settle();

        auto buffer = ramp (2, 128, -0.9f, 0.9f);
        const auto original = buffer;
        h.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
            {
                const float x = original.getSample (ch, n);
                const float expected = c.unchanged ? x : reference (x, 4.0f, 0.88f, 1.0f, 1.0f, c.algo2);
                // Bit for bit when bypassed.
                ASSERT_EQ (buffer.getSample (ch, n), expected) << "bypass " << c.bypass << " algo " << c.algo;
            }
    }
}

TEST (Distortion, RampLengthFollowsTheSampleRate)
{
    // Output is the easiest value to watch: with Input 0.88 and Drive 1 at FM 1 the
    // processed sample is reference(x) scaled by the smoothed Output.
    struct Case
    {
        double rate;
        int steps;
    };
    const Case cases[] = {{44100.0, 22}, {48000.0, 24}, {88200.0, 44}, {96000.0, 48}, {192000.0, 96}, {1999.0, 0}};

    const float x = 0.5f;
    const float full = reference (x, 1.0f, 0.88f, 1.0f, 1.0f, false);

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.prepare (c.rate);

        // Block k (1-based) runs with every knob at k/steps of its value.
        const int blocksToWatch = std::max (c.steps, 1) + 2;
        for (int k = 1; k <= blocksToWatch; ++k)
        {
            juce::AudioBuffer<float> buffer (2, 8);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), x, 8);
            h.process (buffer);

            const float fraction = rampFraction (k, c.steps);
            const float expected =
                reference (x, 1.0f * fraction, 0.88f * fraction, 1.0f * fraction, 1.0f * fraction, false);
            EXPECT_NEAR (buffer.getSample (0, 7), expected, 2.0e-6f) << "rate " << c.rate << " block " << k;
            if (k == c.steps || (c.steps == 0 && k == 1))
            {
                EXPECT_EQ (buffer.getSample (0, 7), full)
                    << "rate " << c.rate << " reaches the full value at block " << k;
            }
            else if (k < c.steps)
            {
                EXPECT_LT (std::abs (buffer.getSample (0, 7)), std::abs (full)) << "rate " << c.rate << " block " << k;
            }
        }
    }
}

TEST (Distortion, KnobChangesWaitForTheNextBlock)
{
    ProcessorHarness h;
    h.prepare (1000.0); // no ramp: a new knob value is taken in full by the next block
    h.settle (2);

    auto first = ramp (2, 64, 0.1f, 0.6f);
    const auto original = first;

    // Change Output between blocks: the block processed before sees the old value.
    h.process (first);
    for (int n = 0; n < 64; ++n)
        ASSERT_EQ (first.getSample (0, n), reference (original.getSample (0, n), 1.0f, 0.88f, 1.0f, 1.0f, false));

    h.set (ParameterIds::output, 0.5f);
    auto second = original;
    h.process (second);
    for (int n = 0; n < 64; ++n)
        ASSERT_EQ (second.getSample (0, n), reference (original.getSample (0, n), 1.0f, 0.88f, 0.5f, 1.0f, false));
}

TEST (Distortion, SurplusOutputsAreClearedAndMissingInputsComputeNothing)
{
    struct Case
    {
        juce::AudioChannelSet in, out;
    };
    const Case cases[] = {{juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()},
                          {juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo()}};

    for (const auto& c : cases)
    {
        AnyLayoutProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (48000.0, 32);

        juce::AudioBuffer<float> buffer (2, 32);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 32);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        const int numIn = c.in.size();
        for (int n = 0; n < 32; ++n)
        {
            EXPECT_EQ (buffer.getSample (1, n), 0.0f); // cleared
            if (numIn == 1)
            {
                EXPECT_NE (buffer.getSample (0, n), 0.5f); // processed
            }
            else
            {
                EXPECT_EQ (buffer.getSample (0, n), 0.0f);
            }
        }
    }
}

TEST (Distortion, BypassSwitchedFromAnotherThreadActsFromTheNextSample)
{
    // A long stereo block with the switch thrown while it runs. The processor works
    // through channel 0, then channel 1, so read in that order the samples must be
    // processed up to some point and untouched from there on: one change-over, in
    // either channel, on every path this CPU runs. The switch is thrown after 1 ms:
    // the widest path needs only a few milliseconds for the whole block.
    constexpr int numSamples = 1 << 21;
    const float x = 0.5f;

    for (auto path : availablePaths())
    {

        bool landedInside = false;
        for (int attempt = 0; attempt < 5 && !landedInside; ++attempt)
        {
            ProcessorHarness h;
            ASSERT_TRUE (h.processor.useProcessingPath (path));
            h.prepare (1000.0);
            h.settle (2);

            // What this path makes of x at the defaults.
            juce::AudioBuffer<float> one (2, 1);
            one.setSample (0, 0, x);
            h.process (one);
            const float processed = one.getSample (0, 0);
            ASSERT_NEAR (processed, reference (x, 1.0f, 0.88f, 1.0f, 1.0f, false), vectorTolerance);

            juce::AudioBuffer<float> buffer (2, numSamples);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), x, numSamples);

            std::thread host (
                [&h]
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                    h.set (ParameterIds::bypass, 1.0f);
                });
            h.process (buffer);
            host.join();

            const auto sample = [&buffer] (int i) { return buffer.getSample (i / numSamples, i % numSamples); };
            int firstBypassed = 0;
            while (firstBypassed < 2 * numSamples && sample (firstBypassed) == processed)
                ++firstBypassed;
            for (int i = firstBypassed; i < 2 * numSamples; ++i)
                ASSERT_EQ (sample (i), x) << ProcessingPath::name (path) << " channel " << i / numSamples << " sample "
                                          << i % numSamples << " after the change-over at " << firstBypassed;

            landedInside = firstBypassed > 0 && firstBypassed < 2 * numSamples;
        }
        if (!landedInside)
            std::printf ("%s: the switch never landed inside the block\n", ProcessingPath::name (path));
    }
}
