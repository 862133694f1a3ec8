// pivor-render run as a user runs it, on short generated files.

#include "ExpectedRender.h"
#include "Renderer.h"
#include "dsp/ProcessingPath.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/Reference.h"
#include "helpers/Snapped.h"
#include "helpers/Tolerance.h"
#include "helpers/WavFiles.h"
#include "processor/Presets.h"

#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Run
{
    int status;
    juce::String out, err;
};

Run pivorRender (const juce::StringArray& arguments)
{
    // Standard error goes to a file so it can be told apart from the summary.
    const auto errFile = juce::File::createTempFile ("stderr");
    juce::StringArray command {"sh", "-c", "exec \"$0\" \"$@\" 2>\"" + errFile.getFullPathName() + "\"", PIVOR_RENDER};
    command.addArray (arguments);
    juce::ChildProcess process;
    if (!process.start (command, juce::ChildProcess::wantStdOut))
        return {-1, {}, "could not start"};
    const auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    const Run run {(int) process.getExitCode(), out, errFile.loadFileAsString()};
    errFile.deleteFile();
    return run;
}

struct RenderTest : ::testing::Test
{
    juce::File folder = juce::File::createTempFile ("pivor-render");
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        for (const auto& f :
             folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            names.add (f.getFileName());
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

juce::AudioBuffer<float> readAny (const juce::File& file, double* rate = nullptr)
{
    juce::AudioFormatManager formats;
    Render::registerFormats (formats); // FLAC and Ogg Vorbis too
    return readAudioFile (file, rate, &formats);
}

juce::File writeState (const juce::File& file, const Values& v)
{
    ProcessorHarness h;
    h.set (ParameterIds::drive, v.drive);
    h.set (ParameterIds::input, v.input);
    h.set (ParameterIds::output, v.output);
    h.set (ParameterIds::fm, v.fm);
    h.set (ParameterIds::algo, v.algo2 ? 1.0f : 0.0f);
    juce::MemoryBlock state;
    h.processor.getStateInformation (state);
    file.replaceWithData (state.getData(), state.getSize());
    return file;
}

// What the processor plays as pivor-render runs it: at 48 kHz in blocks of 512, past
// the start-up ramp (run over silence), the latency made up for.
juce::AudioBuffer<float> playedAsPivorRenderPlays (ProcessorHarness& h, const juce::AudioBuffer<float>& input)
{
    h.prepare (48000.0, 512);
    h.settle();
    const int latency = h.processor.getLatencySamples();
    const int frames = input.getNumSamples();
    juce::AudioBuffer<float> all (2, frames + latency);
    all.clear();
    for (int c = 0; c < 2; ++c)
        all.copyFrom (c, 0, input, c, 0, frames);
    for (int start = 0; start < all.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (
            all.getArrayOfWritePointers(), 2, start, std::min (512, all.getNumSamples() - start));
        h.process (block);
    }
    juce::AudioBuffer<float> played (2, frames);
    for (int c = 0; c < 2; ++c)
        played.copyFrom (c, 0, all, c, latency, frames);
    return played;
}
} // namespace

TEST_F (RenderTest, RendersWithTheStartRampMatchTheCurvesWithPerBlockSmoothing)
{
    struct Case
    {
        const char* name;
        int channels, block;
        juce::StringArray options;
        Values expected;
        bool useState;
    };
    Values fromState;
    fromState.drive = snapped (1.0f, 10.0f, 4.4f), fromState.input = snapped (0.0f, 1.75f, 1.3f);
    fromState.output = snapped (0.0f, 1.0f, 0.6f), fromState.fm = snapped (1.0f, 18.0f, 9.1f), fromState.algo2 = true;
    Values stateThenFm = fromState;
    stateThenFm.fm = snapped (1.0f, 18.0f, 2.37f);

    Values a1;
    a1.drive = snapped (1.0f, 10.0f, 3.3f), a1.input = snapped (0.0f, 1.75f, 1.2f),
    a1.output = snapped (0.0f, 1.0f, 0.8f);
    a1.fm = snapped (1.0f, 18.0f, 5.5f);
    Values a2 = a1;
    a2.algo2 = true;
    Values bypassed;
    bypassed.bypass = true, bypassed.drive = 9.0f;

    const Case cases[] = {
        {"mono algorithm 1", 1, 512, {"--drive", "3.3", "--input=1.2", "--output", "0.8", "--fm", "5.5"}, a1, false},
        {"stereo algorithm 2",
         2,
         512,
         {"--drive", "3.3", "--input", "1.2", "--output", "0.8", "--fm", "5.5", "--algo", "1"},
         a2,
         false},
        {"stereo defaults, block 1", 2, 1, {"--block", "1"}, Values(), false},
        {"mono, block 4096",
         1,
         4096,
         {"--block", "4096", "--drive", "3.3", "--input", "1.2", "--output", "0.8", "--fm", "5.5"},
         a1,
         false},
        {"state file", 2, 512, {}, fromState, true},
        {"state file, then --fm", 2, 512, {"--fm", "2.37"}, stateThenFm, true},
        {"bypass", 2, 512, {"--bypass", "1", "--drive", "9"}, bypassed, false},
    };

    for (const auto& c : cases)
    {
        const auto input = testSignal (c.channels, 48000 / 2);
        ASSERT_TRUE (writeFloatWav (file ("in.wav"), input, 48000.0));

        juce::StringArray arguments;
        if (c.useState)
            arguments.addArray ({"--state", writeState (file ("saved.state"), fromState).getFullPathName()});
        arguments.addArray (c.options);
        arguments.addArray ({"--with-start-ramp",
                             "--save-state",
                             file ("used.state").getFullPathName(),
                             file ("in.wav").getFullPathName(),
                             file ("out.wav").getFullPathName()});
        const auto run = pivorRender (arguments);
        ASSERT_EQ (run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ (run.err, "") << c.name; // no progress bar when standard error is not a terminal
        EXPECT_TRUE (run.out.contains ("0.50 s of " + juce::String (c.channels == 1 ? "mono" : "stereo") + " 48000 Hz"))
            << run.out;

        double rate = 0.0;
        const auto output = readAny (file ("out.wav"), &rate);
        ASSERT_EQ (rate, 48000.0);
        ASSERT_EQ (output.getNumChannels(), c.channels) << c.name;
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples()) << c.name;

        // The state it says it used holds the values asked for (to float precision), and
        // the sound is exactly what those values give.
        juce::MemoryBlock usedState;
        ASSERT_TRUE (file ("used.state").loadFileAsData (usedState));
        ProcessorHarness check;
        check.processor.setStateInformation (usedState.getData(), (int) usedState.getSize());
        Values used;
        used.drive = check.get (ParameterIds::drive), used.input = check.get (ParameterIds::input);
        used.output = check.get (ParameterIds::output), used.fm = check.get (ParameterIds::fm);
        used.algo2 = check.get (ParameterIds::algo) > 0.0f, used.bypass = check.get (ParameterIds::bypass) >= 1.0f;
        EXPECT_FLOAT_EQ (used.drive, c.expected.drive) << c.name;
        EXPECT_FLOAT_EQ (used.input, c.expected.input) << c.name;
        EXPECT_FLOAT_EQ (used.output, c.expected.output) << c.name;
        EXPECT_FLOAT_EQ (used.fm, c.expected.fm) << c.name;
        EXPECT_EQ (used.algo2, c.expected.algo2) << c.name;
        EXPECT_EQ (used.bypass, c.expected.bypass) << c.name;

        const auto expected = expectedRender (input, used, c.block);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int n = 0; n < input.getNumSamples(); ++n)
            {
                if (used.bypass)
                    ASSERT_EQ (output.getSample (ch, n), input.getSample (ch, n)) << c.name << " bit for bit at " << n;
                else
                    ASSERT_NEAR (output.getSample (ch, n), expected.getSample (ch, n), toleranceOfChosenPath())
                        << c.name << " at " << ch << "," << n;
            }
    }
}

TEST_F (RenderTest, ARenderKeepsTheAttackUnlessAskedForTheStartRamp)
{
    // A plucked note from the file's first sample: by default it is processed at the
    // chosen values from that sample on, with the ramp run unheard before; with
    // --with-start-ramp the render fades in as a freshly started plug-in does.
    juce::AudioBuffer<float> pluck (2, 48000 / 2);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < pluck.getNumSamples(); ++n)
            pluck.setSample (c, n, 0.6f * std::exp (-n / 4000.0f) * std::sin (0.05f * (float) n));
    ASSERT_TRUE (writeFloatWav (file ("pluck.wav"), pluck, 48000.0));
    Values v;
    v.drive = 4.0f, v.fm = 6.0f;

    const auto rms = [] (const juce::AudioBuffer<float>& b, int from, int to)
    {
        double sum = 0.0;
        for (int n = from; n < to; ++n)
            sum += b.getSample (0, n) * b.getSample (0, n);
        return std::sqrt (sum / (to - from));
    };
    const int firstFiftyMs = 2400;
    for (int block : {512, 64})
    {
        for (const auto* name : {"kept.wav", "ramped.wav"})
        {
            juce::StringArray args {"--drive", "4", "--fm", "6", "--block", juce::String (block)};
            if (juce::String (name) == "ramped.wav")
                args.add ("--with-start-ramp");
            args.addArray ({file ("pluck.wav").getFullPathName(), file (name).getFullPathName()});
            ASSERT_EQ (pivorRender (args).status, 0) << name;
        }
        const auto kept = readAny (file ("kept.wav")), ramped = readAny (file ("ramped.wav"));
        const auto atValues = expectedRender (pluck, v, block, 48000.0, false);
        const auto withRamp = expectedRender (pluck, v, block, 48000.0, true);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < pluck.getNumSamples(); ++n)
            {
                ASSERT_NEAR (kept.getSample (c, n), atValues.getSample (c, n), toleranceOfChosenPath())
                    << block << ", " << n;
                ASSERT_NEAR (ramped.getSample (c, n), withRamp.getSample (c, n), toleranceOfChosenPath())
                    << block << ", " << n;
            }
        std::printf ("blocks of %d: RMS of the first 50 ms %.3f in, %.3f with the start ramp, %.3f without\n",
                     block,
                     rms (pluck, 0, firstFiftyMs),
                     rms (ramped, 0, firstFiftyMs),
                     rms (kept, 0, firstFiftyMs));
    }
}

TEST_F (RenderTest, ThePeakIsToldAndClippingWarnedOf)
{
    // High settings oversampled: the filters give back the band-limited peaks, above
    // full scale. A float WAV keeps them and says so; a 16-bit file clips them and
    // pivor-render warns.
    const auto input = testSignal (2, 24000);
    ASSERT_TRUE (writeFloatWav (file ("in.wav"), input, 48000.0));
    const juce::StringArray loud {"--drive", "6", "--fm", "8", "--oversample", "8"};

    auto arguments = loud;
    arguments.addArray ({file ("in.wav").getFullPathName(), file ("float.wav").getFullPathName()});
    const auto asFloat = pivorRender (arguments);
    ASSERT_EQ (asFloat.status, 0) << asFloat.err;
    float peak = 0.0f;
    const auto floats = readAny (file ("float.wav"));
    for (int c = 0; c < 2; ++c)
        peak = std::max (peak, floats.getMagnitude (c, 0, floats.getNumSamples()));
    ASSERT_GT (peak, 1.0f);
    EXPECT_TRUE (asFloat.out.contains ("peak " + juce::String (peak, 3) + " (+")) << asFloat.out;
    EXPECT_TRUE (asFloat.out.contains ("above full scale")) << asFloat.out;
    EXPECT_EQ (asFloat.err, "");

    arguments = loud;
    arguments.addArray ({"--bits", "16", file ("in.wav").getFullPathName(), file ("16.wav").getFullPathName()});
    const auto asInteger = pivorRender (arguments);
    ASSERT_EQ (asInteger.status, 0) << asInteger.err;
    int beyond = 0;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < floats.getNumSamples(); ++n)
            beyond += std::abs (floats.getSample (c, n)) > 1.0f ? 1 : 0;
    EXPECT_TRUE (asInteger.err.startsWith ("pivor-render: warning: the output peaks at " + juce::String (peak, 3)))
        << asInteger.err;
    EXPECT_TRUE (asInteger.err.contains (juce::String (beyond) + " samples were clipped")) << asInteger.err;

    // Within full scale, nothing to warn of.
    const auto quiet =
        pivorRender ({"--bits", "16", file ("in.wav").getFullPathName(), file ("q.wav").getFullPathName()});
    EXPECT_EQ (quiet.status, 0);
    EXPECT_EQ (quiet.err, "");
    EXPECT_TRUE (quiet.out.contains ("peak 0.")) << quiet.out;
}

TEST_F (RenderTest, CompressedAndOtherFormatsRoundTrip)
{
    const auto input = testSignal (2, 48000);
    ASSERT_TRUE (writeFloatWav (file ("in.wav"), input, 48000.0));

    struct Case
    {
        const char* name;
        juce::StringArray extra;
        float tolerance;
    };
    // Integer formats hold the signal to half a step of their resolution.
    const Case cases[] = {{"out.flac", {}, 1.0f / 8388608.0f * 1.01f},
                          {"out.aiff", {"--bits", "16"}, 1.0f / 32768.0f * 1.01f},
                          {"out.wav", {"--bits", "24"}, 1.0f / 8388608.0f * 1.01f}};
    for (const auto& c : cases)
    {
        juce::StringArray arguments {"--bypass", "1"};
        arguments.addArray (c.extra);
        arguments.addArray ({file ("in.wav").getFullPathName(), file (c.name).getFullPathName()});
        const auto run = pivorRender (arguments);
        ASSERT_EQ (run.status, 0) << c.name << ": " << run.err;
        const auto output = readAny (file (c.name));
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples()) << c.name;
        for (int n = 0; n < input.getNumSamples(); n += 97)
            ASSERT_NEAR (output.getSample (1, n), input.getSample (1, n), c.tolerance) << c.name << " at " << n;
    }

    // Ogg Vorbis is lossy: the same length and a close enough signal.
    ASSERT_EQ (
        pivorRender ({"--bypass", "1", file ("in.wav").getFullPathName(), file ("out.ogg").getFullPathName()}).status,
        0);
    const auto ogg = readAny (file ("out.ogg"));
    ASSERT_EQ (ogg.getNumSamples(), input.getNumSamples());
    double error = 0.0, energy = 0.0;
    for (int n = 0; n < input.getNumSamples(); ++n)
    {
        error += std::pow (ogg.getSample (0, n) - input.getSample (0, n), 2.0);
        energy += std::pow (input.getSample (0, n), 2.0);
    }
    EXPECT_LT (error / energy, 0.01);
}

TEST_F (RenderTest, BadInputIsRefusedWithOneLineAndNothingLeftBehind)
{
    ASSERT_TRUE (writeFloatWav (file ("in.wav"), testSignal (2, 4800), 48000.0));
    ASSERT_TRUE (writeFloatWav (file ("surround.wav"), testSignal (3, 4800), 48000.0));
    file ("text.wav").replaceWithText ("this is not audio\n");
    file ("garbage.state").replaceWithText ("not a state");
    const auto in = file ("in.wav").getFullPathName(), out = file ("out.wav").getFullPathName();
    // Other names for the same files: links, and a state that has an audio file's name.
    const auto linkToIn = file ("link-to-in.wav").getFullPathName(),
               linkToOut = file ("link-to-out.wav").getFullPathName();
    ASSERT_TRUE (file ("in.wav").createSymbolicLink (file ("link-to-in.wav"), true));
    ASSERT_TRUE (file ("out.wav").createSymbolicLink (file ("link-to-out.wav"), true));
    const auto stateNamedOut = writeState (file ("state.wav"), Values()).getFullPathName();

    // Files cut to a third, whose headers still promise all 4800 frames: read as they
    // say, a few hundred bytes could promise hours (found by the render fuzzer).
    {
        juce::AudioFormatManager formats;
        Render::registerFormats (formats);
        std::unique_ptr<juce::OutputStream> stream (file ("in.flac").createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            formats.findFormatForFileExtension ("flac")->createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
        stream.release(); // the writer owns it now
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (testSignal (2, 4800), 0, 4800));
    }
    const auto cutShort = [this] (const char* name)
    {
        juce::MemoryBlock bytes;
        file (name).loadFileAsData (bytes);
        const auto cut = file ((juce::String ("cut-") + name).toRawUTF8());
        cut.replaceWithData (bytes.getData(), bytes.getSize() / 3);
        return cut.getFullPathName();
    };
    const auto cutWav = cutShort ("in.wav"), cutFlac = cutShort ("in.flac");

    // in.wav with one field of its 'fmt ' chunk changed (offsets after the chunk's id).
    const auto patched = [this] (const char* name, int offset, auto value)
    {
        juce::MemoryBlock bytes;
        file ("in.wav").loadFileAsData (bytes);
        const auto fmt = std::string_view ((const char*) bytes.getData(), bytes.getSize()).find ("fmt ");
        bytes.copyFrom (&value, (int) fmt + offset, sizeof (value));
        file (name).replaceWithData (bytes.getData(), bytes.getSize());
        return file (name).getFullPathName();
    };
    // Found by the render fuzzer: at 10^9 Hz JUCE's WAV writer overflows computing the
    // output's byte rate, and 23-bit samples JUCE's reader leaves unread.
    const auto gigahertz = patched ("gigahertz.wav", 12, (uint32_t) 1000000000);
    const auto oddBits = patched ("odd-bits.wav", 22, (uint16_t) 23);

    struct Case
    {
        juce::StringArray arguments;
        juce::String message;
    };
    const Case cases[] = {
        {{file ("missing.wav").getFullPathName(), out}, "does not exist"},
        {{file ("text.wav").getFullPathName(), out}, "is not a WAV, AIFF, FLAC or Ogg Vorbis file"},
        {{file ("surround.wav").getFullPathName(), out}, "has 3 channels"},
        {{gigahertz, out}, "has a sample rate of 1000000000 Hz; rates above 0 and up to 768000 Hz can be processed"},
        {{oddBits, out}, "has 23-bit samples; only 8, 16, 24 and 32-bit ones can be read"},
        {{cutWav, out}, "is damaged or cut short: it promises 4800 sample frames and holds at most 1"},
        {{cutFlac, out}, "is damaged or cut short: it promises 4800 sample frames and holds "},
        {{"--drive", "11", in, out}, "--drive must be from 1 to 10"},
        {{"--input=-0.1", in, out}, "--input must be from 0 to 1.75"},
        {{"--fm", "abc", in, out}, "--fm needs a number"},
        {{"--bypass", in, out}, "--bypass needs a number"},
        {{"--frobnicate", in, out}, "unknown option --frobnicate"},
        {{"--state", file ("garbage.state").getFullPathName(), in, out}, "is not a Pivor state file"},
        {{"--state", file ("none.state").getFullPathName(), in, out}, "cannot read state file"},
        {{in, in}, "is the input file"},
        {{in, linkToIn}, "is the input file"},
        {{"--save-state", out, in, out}, "--save-state '" + out + "' is the output file"},
        {{"--save-state", in, in, out}, "--save-state '" + in + "' is the input file"},
        {{"--save-state", linkToOut, in, out}, "is the output file"},
        {{"--state", stateNamedOut, in, stateNamedOut}, "is the output file"},
        {{in, file ("no/such/folder/out.wav").getFullPathName()}, "does not exist"},
        {{in, file ("out.mp4").getFullPathName()}, "unknown output format"},
        {{"--bits", "20", in, out}, "--bits must be 16 or 24"},
        {{"--bits", "16", in, file ("out.ogg").getFullPathName()}, "is not possible for Ogg-Vorbis"},
        {{"--block", "0", in, out}, "--block must be a whole number from 1 to 65536"},
        {{"--oversample", "3", in, out}, "--oversample must be 1, 2, 4, 8, 16, 32 or 64, not 3"},
        {{"--oversample", "128", in, out}, "--oversample must be a whole number from 1 to 64"},
        {{"--filters", "minimum-phase", in, out}, "--filters must be linear or low-latency"},
        {{in}, "expected an input and an output file"},
    };

    const auto before = filesInFolder();
    for (const auto& c : cases)
    {
        const auto run = pivorRender (c.arguments);
        const auto what = c.arguments.joinIntoString (" ");
        EXPECT_EQ (run.status, 2) << what << "\n" << run.err;
        EXPECT_TRUE (run.err.startsWith ("pivor-render: ") && run.err.contains (c.message)) << what << "\n" << run.err;
        EXPECT_EQ (juce::StringArray::fromLines (run.err.trimEnd()).size(), 1) << what;
        EXPECT_EQ (filesInFolder(), before) << what;
    }

    // As root every file can be read and written, so these two only apply to other users.
    if (::geteuid() != 0)
    {
        file ("locked.wav").replaceWithData ("RIFF", 4);
        file ("locked.wav").setReadOnly (true);
        ::chmod (file ("locked.wav").getFullPathName().toRawUTF8(), 0);
        EXPECT_EQ (pivorRender ({file ("locked.wav").getFullPathName(), out}).status, 2);
        auto sealed = file ("sealed");
        sealed.createDirectory();
        ::chmod (sealed.getFullPathName().toRawUTF8(), 0555);
        const auto run = pivorRender ({in, sealed.getChildFile ("out.wav").getFullPathName()});
        EXPECT_TRUE (run.status == 2 && run.err.contains ("is not writable")) << run.err;
    }
}

TEST_F (RenderTest, HelpAndVersion)
{
    const auto help = pivorRender ({"--help"});
    EXPECT_EQ (help.status, 0);
    for (const char* option : {"--drive",
                               "--input",
                               "--output",
                               "--fm",
                               "--algo",
                               "--bypass",
                               "--state",
                               "--save-state",
                               "--block",
                               "--oversample",
                               "--bits"})
        EXPECT_TRUE (help.out.contains (option)) << option;
    const auto version = pivorRender ({"--version"});
    EXPECT_EQ (version.status, 0);
    EXPECT_EQ (version.out.trim(),
               juce::String ("pivor-render " PIVOR_VERSION "\nprocessing path: ") +
                   ProcessingPath::name (ProcessingPath::chosen()));
}

TEST_F (RenderTest, OversampledRendersLineUpWithTheInput)
{
    const auto input = testSignal (2, 20000);
    ASSERT_TRUE (writeFloatWav (file ("in.wav"), input, 48000.0));
    const auto in = file ("in.wav").getFullPathName();

    // Bypassed, the filters' delay is made up for: the input comes out as it went in.
    ASSERT_EQ (pivorRender ({"--oversample", "8", "--bypass", "1", in, file ("same.wav").getFullPathName()}).status, 0);
    const auto same = readAny (file ("same.wav"));
    ASSERT_EQ (same.getNumSamples(), input.getNumSamples());
    for (int c = 0; c < 2; ++c)
        ASSERT_EQ (std::memcmp (same.getReadPointer (c), input.getReadPointer (c), 20000 * sizeof (float)), 0) << c;

    // Processed, it is the processor's output at 4x without the latency in front, and
    // the saved state carries the factor for the next render.
    const auto st = file ("4x.state").getFullPathName();
    ASSERT_EQ (pivorRender ({"--oversample",
                             "4",
                             "--drive",
                             "4",
                             "--fm",
                             "6",
                             "--save-state",
                             st,
                             in,
                             file ("4x.wav").getFullPathName()})
                   .status,
               0);
    const auto rendered = readAny (file ("4x.wav"));
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());

    ProcessorHarness h;
    h.set (ParameterIds::drive, 4.0f);
    h.set (ParameterIds::fm, 6.0f);
    h.processor.setOversampling (4);
    const auto played = playedAsPivorRenderPlays (h, input);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 20000; ++n)
            ASSERT_NEAR (rendered.getSample (c, n), played.getSample (c, n), 1.0e-4f)
                << "channel " << c << " frame " << n;

    ASSERT_EQ (pivorRender ({"--state", st, in, file ("again.wav").getFullPathName()}).status, 0);
    const auto again = readAny (file ("again.wav"));
    for (int c = 0; c < 2; ++c)
        ASSERT_EQ (std::memcmp (again.getReadPointer (c), rendered.getReadPointer (c), 20000 * sizeof (float)), 0) << c;
}

TEST_F (RenderTest, FiltersTheRenderingFactorAndTheLatencyTheyGive)
{
    using Oversampling::FilterKind;
    // A state saved with 8x for playback and 32x for rendering: pivor-render renders
    // offline, so 32x applies unless --oversample says otherwise.
    ProcessorHarness h;
    h.processor.setOversampling (8);
    h.processor.setRenderingOversampling (32);
    juce::MemoryBlock state;
    h.processor.getStateInformation (state);
    ASSERT_TRUE (file ("rendering.state").replaceWithData (state.getData(), state.getSize()));
    const auto st = file ("rendering.state").getFullPathName();

    struct Case
    {
        juce::StringArray arguments;
        int latency;
    };
    const Case cases[] = {
        {{}, 0},
        {{"--oversample", "8"}, Oversampling::latencyOf (8)},
        {{"--oversample", "16", "--filters", "low-latency"}, Oversampling::latencyOf (16, FilterKind::lowLatency)},
        {{"--filters", "low-latency", "--oversample", "64"}, Oversampling::latencyOf (64, FilterKind::lowLatency)},
        {{"--state", st}, Oversampling::latencyOf (32)},
        {{"--state", st, "--filters", "low-latency"}, Oversampling::latencyOf (32, FilterKind::lowLatency)},
        {{"--state", st, "--oversample", "4"}, Oversampling::latencyOf (4)},
    };
    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        arguments.add ("--latency");
        const auto run = pivorRender (arguments);
        EXPECT_EQ (run.status, 0) << arguments.joinIntoString (" ") << run.err;
        EXPECT_EQ (run.out.trim(), juce::String (c.latency)) << arguments.joinIntoString (" ");
    }

    // Low latency, bypassed: the delay is made up for, the input comes out bit for bit.
    const auto input = testSignal (2, 9000);
    ASSERT_TRUE (writeFloatWav (file ("in.wav"), input, 48000.0));
    ASSERT_EQ (pivorRender ({"--oversample",
                             "16",
                             "--filters",
                             "low-latency",
                             "--bypass",
                             "1",
                             file ("in.wav").getFullPathName(),
                             file ("same.wav").getFullPathName()})
                   .status,
               0);
    const auto same = readAny (file ("same.wav"));
    ASSERT_EQ (same.getNumSamples(), input.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ (std::memcmp (same.getReadPointer (ch), input.getReadPointer (ch), 9000 * sizeof (float)), 0) << ch;
}

TEST_F (RenderTest, SamplesThatAreNotNumbersAreCountedWarnedOfAndNeverWritten)
{
    // A NaN and an infinity in the left channel. Whatever the settings, no output
    // sample is anything but a number; the filters take both as silence, so oversampled
    // every other sample is what zeros in their place give, and pivor-render says what
    // it met, where, and what it wrote.
    auto input = testSignal (2, 24000);
    auto zeros = input;
    input.setSample (0, 3000, std::numeric_limits<float>::quiet_NaN());
    input.setSample (0, 9000, -std::numeric_limits<float>::infinity());
    zeros.setSample (0, 3000, 0.0f), zeros.setSample (0, 9000, 0.0f);
    ASSERT_TRUE (writeFloatWav (file ("bad.wav"), input, 48000.0));
    ASSERT_TRUE (writeFloatWav (file ("zeros.wav"), zeros, 48000.0));

    struct Case
    {
        juce::StringArray options;
        int writtenAsZero; // output samples that the bad ones would have made not numbers
    };
    const Case cases[] = {{{}, 2},
                          {{"--bits", "16"}, 2},
                          {{"--oversample", "8", "--filters", "low-latency"}, 0},
                          {{"--oversample", "16", "--drive", "7"}, 0},
                          {{"--oversample", "4", "--bypass", "1"}, 2}};
    for (const auto& c : cases)
    {
        const auto what = c.options.joinIntoString (" ");
        auto arguments = c.options;
        arguments.addArray ({file ("bad.wav").getFullPathName(), file ("out.wav").getFullPathName()});
        const auto run = pivorRender (arguments);
        ASSERT_EQ (run.status, 0) << what << ": " << run.err;
        EXPECT_TRUE (run.out.contains ("; 2 input samples not numbers)")) << what << ": " << run.out;
        EXPECT_TRUE (run.err.startsWith ("pivor-render: warning: 2 input samples are not numbers (NaN or infinite), "
                                         "the first in channel 1 at frame 3000 (0.062 s)"))
            << what << ": " << run.err;
        EXPECT_EQ (run.err.contains ("0 was written for the 2 output samples"), c.writtenAsZero == 2)
            << what << ": " << run.err;
        EXPECT_EQ (juce::StringArray::fromLines (run.err.trimEnd()).size(), 1) << what;

        const auto out = readAny (file ("out.wav"));
        ASSERT_EQ (out.getNumSamples(), input.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < out.getNumSamples(); ++n)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, n))) << what << ": " << ch << ", " << n;

        arguments = c.options;
        arguments.addArray ({file ("zeros.wav").getFullPathName(), file ("from-zeros.wav").getFullPathName()});
        ASSERT_EQ (pivorRender (arguments).status, 0);
        const auto fromZeros = readAny (file ("from-zeros.wav"));
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < out.getNumSamples(); ++n)
            {
                if (ch == 0 && (n == 3000 || n == 9000))
                    continue;
                ASSERT_EQ (out.getSample (ch, n), fromZeros.getSample (ch, n)) << what << ": " << ch << ", " << n;
            }
    }
}

namespace
{
// Starts pivor-render with its standard error in `errFile`, under a file size limit
// when `fileSizeLimit` is not 0 (in 512-byte blocks, as ulimit -f takes it).
pid_t startPivorRender (const juce::StringArray& arguments, const juce::File& errFile, int fileSizeLimit = 0)
{
    juce::StringArray command {
        "sh",
        "-c",
        (fileSizeLimit > 0 ? "ulimit -f " + juce::String (fileSizeLimit) + "; " : juce::String()) +
            "exec \"$0\" \"$@\" 2>\"" + errFile.getFullPathName() + "\"",
        PIVOR_RENDER};
    command.addArray (arguments);
    std::vector<char*> argv;
    for (auto& argument : command)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));
    argv.push_back (nullptr);
    pid_t pid = -1;
    return ::posix_spawnp (&pid, "sh", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}
} // namespace

TEST_F (RenderTest, StoppedOrFailingRendersLeaveNothingBehindAndSayWhy)
{
    // Two minutes of stereo at 64x: long enough to be stopped while it writes.
    {
        juce::AudioBuffer<float> audio (2, 48000 * 120);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 0.25f, audio.getNumSamples());
        ASSERT_TRUE (writeFloatWav (file ("long.wav"), audio, 48000.0));
    }
    const auto in = file ("long.wav").getFullPathName();
    const auto errFile = file ("err.txt");
    auto outputs = file ("outputs");
    outputs.createDirectory();
    const auto hiddenFiles = [&] { return outputs.findChildFiles (juce::File::findFiles, false, ".*").size(); };

    for (int signal : {SIGINT, SIGTERM})
    {
        const pid_t pid =
            startPivorRender ({"--oversample", "64", in, outputs.getChildFile ("out.wav").getFullPathName()}, errFile);
        ASSERT_GT (pid, 0);
        // Stopped once it has begun writing.
        for (int i = 0; i < 1000 && hiddenFiles() == 0; ++i)
            juce::Thread::sleep (10);
        ASSERT_EQ (hiddenFiles(), 1) << "the render never began writing";
        juce::Thread::sleep (100);
        ::kill (pid, signal);
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "status " << status;
        EXPECT_EQ (outputs.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 0)
            << "signal " << signal;
    }

    // A write the system refuses (here a file size limit of 32 kB; a full disk alike):
    // status 1, the system's reason, and nothing left.
    {
        const pid_t pid = startPivorRender ({in, outputs.getChildFile ("out.wav").getFullPathName()}, errFile, 64);
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << "status " << status;
        EXPECT_EQ (errFile.loadFileAsString().trimEnd(),
                   "pivor-render: writing '" + outputs.getChildFile ("out.wav").getFullPathName() +
                       "' failed: File too large");
        EXPECT_EQ (outputs.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 0);
    }

    // What is not a file: a folder, and a pipe (which nothing writes into, so reading it
    // would wait for ever).
    const auto pipe = file ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const std::pair<juce::File, juce::String> notFiles[] = {
        {outputs, "is a folder, not an audio file"},
        {pipe, "is not a regular file (a pipe, a device or a socket); save the audio to a file first"}};
    for (const auto& [input, message] : notFiles)
    {
        const auto run = pivorRender ({input.getFullPathName(), file ("out.wav").getFullPathName()});
        EXPECT_EQ (run.status, 2);
        EXPECT_EQ (run.err.trimEnd(), "pivor-render: input '" + input.getFullPathName() + "' " + message);
    }
    EXPECT_FALSE (file ("out.wav").exists());
}

namespace
{
// Real recordings at real levels: Debian's sound themes (Ogg Vorbis in .oga files) and
// ALSA's speaker-test voices.
std::vector<juce::File> realRecordings()
{
    std::vector<juce::File> files;
    for (const char* path : {"/usr/share/sounds/freedesktop/stereo/phone-incoming-call.oga",
                             "/usr/share/sounds/freedesktop/stereo/complete.oga",
                             "/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga",
                             "/usr/share/sounds/alsa/Front_Center.wav"})
        if (juce::File (path).existsAsFile())
            files.emplace_back (path);
    return files;
}
} // namespace

TEST_F (RenderTest, FormatsAreKnownByWhatFilesHoldAndOptionsWinWhereverTheyStand)
{
    const auto recordings = realRecordings();
    ASSERT_FALSE (recordings.empty()) << "Debian's sound-theme-freedesktop is not installed";

    // Ogg Vorbis named .oga, a WAV named .flac: read by what they hold. Output .oga is
    // Ogg Vorbis.
    ASSERT_TRUE (recordings[0].copyFileTo (file ("bell.oga")));
    ASSERT_TRUE (writeFloatWav (file ("really-a.wav"), testSignal (2, 4800), 48000.0));
    ASSERT_TRUE (file ("really-a.wav").moveFileTo (file ("named.flac")));
    for (const char* input : {"bell.oga", "named.flac"})
    {
        const auto run = pivorRender ({file (input).getFullPathName(), file ("out.oga").getFullPathName()});
        ASSERT_EQ (run.status, 0) << input << ": " << run.err;
        juce::AudioFormatManager formats;
        Render::registerFormats (formats);
        const auto reader = Render::readerFor (formats, file ("out.oga"));
        ASSERT_NE (reader, nullptr) << input;
        EXPECT_EQ (reader->getFormatName(), juce::String ("Ogg-Vorbis file")) << input;
    }

    // A parameter option wins over a state and over a preset on either side of them,
    // and the summary says which oversampling played: the state's, the preset's, or
    // the option's.
    ProcessorHarness h;
    h.set (ParameterIds::drive, 3.0f);
    h.processor.setOversampling (8);
    juce::MemoryBlock state;
    h.processor.getStateInformation (state);
    file ("8x.state").replaceWithData (state.getData(), state.getSize());
    const auto st = file ("8x.state").getFullPathName();
    const auto in = file ("named.flac").getFullPathName(), out = file ("out.wav").getFullPathName();
    const auto driveAndSummary = [&] (const juce::StringArray& arguments)
    {
        auto all = arguments;
        all.addArray ({"--save-state", file ("used.state").getFullPathName(), in, out});
        const auto run = pivorRender (all);
        EXPECT_EQ (run.status, 0) << run.err;
        juce::MemoryBlock used;
        file ("used.state").loadFileAsData (used);
        ProcessorHarness check;
        check.processor.setStateInformation (used.getData(), (int) used.getSize());
        return std::pair {check.get (ParameterIds::drive), run.out};
    };
    struct Case
    {
        juce::StringArray arguments;
        float drive;
        const char* oversampling;
    };
    const Case cases[] = {
        {{"--drive", "9", "--state", st}, 9.0f, ", 8x oversampling with linear-phase filters, peak"},
        {{"--state", st, "--drive", "9"}, 9.0f, ", 8x oversampling with linear-phase filters, peak"},
        {{"--state", st}, 3.0f, ", 8x oversampling with linear-phase filters, peak"},
        {{"--drive", "2", "--preset", "Metal Foldback"}, 2.0f, ", 16x oversampling with low-latency filters, peak"},
        {{"--preset", "metal foldback", "--oversample", "2"}, 8.0f, ", 2x oversampling with low-latency filters, peak"},
        {{"--oversample", "4", "--state", st, "--filters", "low-latency"},
         3.0f,
         ", 4x oversampling with low-latency filters, peak"},
        {{}, 1.0f, ", oversampling off, peak"},
    };
    for (const auto& c : cases)
    {
        const auto [drive, summary] = driveAndSummary (c.arguments);
        EXPECT_FLOAT_EQ (drive, c.drive) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (summary.contains (c.oversampling)) << c.arguments.joinIntoString (" ") << ": " << summary;
    }

    // One message for --bits, whatever was asked.
    for (const char* bits : {"32", "20", "8", "abc"})
    {
        const auto run = pivorRender ({"--bits", bits, in, out});
        EXPECT_EQ (run.status, 2);
        EXPECT_EQ (run.err.trimEnd(), "pivor-render: --bits must be 16 or 24, not '" + juce::String (bits) + "'");
    }
}

TEST_F (RenderTest, FactoryPresetsAreListedAndRenderAsThePluginPlaysThem)
{
    const auto listed = pivorRender ({"--list-presets"});
    ASSERT_EQ (listed.status, 0);
    juce::StringArray names;
    for (const auto& preset : PresetList::factory)
        names.add (preset.name);
    EXPECT_EQ (juce::StringArray::fromLines (listed.out.trimEnd()), names);
    EXPECT_GE (names.size(), 8);

    const auto input = testSignal (2, 12000);
    ASSERT_TRUE (writeFloatWav (file ("in.wav"), input, 48000.0));
    for (const auto& preset : PresetList::factory)
    {
        const auto run = pivorRender (
            {"--preset", preset.name, file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName()});
        ASSERT_EQ (run.status, 0) << preset.name << ": " << run.err;
        const auto rendered = readAny (file ("out.wav"));

        // The processor with the preset applied as the panel's menu applies it.
        ProcessorHarness h;
        h.processor.applyPreset (preset);
        h.processor.setNonRealtime (true);
        const auto played = playedAsPivorRenderPlays (h, input);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 12000; ++n)
                ASSERT_NEAR (rendered.getSample (c, n), played.getSample (c, n), 1.0e-5f)
                    << preset.name << ", channel " << c << " frame " << n;
    }
    const auto unknown = pivorRender ({"--preset", "Nonesuch", "a.wav", "b.wav"});
    EXPECT_EQ (unknown.status, 2);
    EXPECT_TRUE (unknown.err.contains ("no preset is named 'Nonesuch' (see --list-presets)")) << unknown.err;
}

TEST_F (RenderTest, EveryExampleInTheDocsRunsOnRealRecordingsWithoutClipping)
{
    // The command lines the docs give, each on real recordings in place of their input.
    const auto docs = juce::File (PIVOR_DOCS).getChildFile ("pivor-render.md").loadFileAsString();
    const auto recordings = realRecordings();
    ASSERT_FALSE (recordings.empty()) << "Debian's sound-theme-freedesktop is not installed";
    int examples = 0;
    for (auto line : juce::StringArray::fromLines (docs))
    {
        line = line.trim();
        if (!line.startsWith ("pivor-render "))
            continue;
        juce::StringArray words;
        words.addTokens (line.upToFirstOccurrenceOf ("#", false, false), " ", "\"");
        words.removeEmptyStrings();
        words.remove (0);
        for (auto& word : words)
            word = word.unquoted();
        for (const auto& recording : recordings)
        {
            auto arguments = words;
            // The first audio file named is the input, the next the output.
            bool inputDone = false;
            for (auto& word : arguments)
                if (word.matchesWildcard ("*.wav", true) || word.matchesWildcard ("*.flac", true) ||
                    word.matchesWildcard ("*.ogg", true) || word.matchesWildcard ("*.aiff", true))
                {
                    word = inputDone ? file (word.toRawUTF8()).getFullPathName() : recording.getFullPathName();
                    inputDone = true;
                }
            const auto run = pivorRender (arguments);
            const auto what = line + " on " + recording.getFileName();
            EXPECT_EQ (run.status, 0) << what << ": " << run.err;
            EXPECT_FALSE (run.err.contains ("clipped")) << what << ": " << run.err;
        }
        ++examples;
    }
    EXPECT_GE (examples, 4);
}
