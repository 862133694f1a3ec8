// The judge for the Ardour end-to-end run: writes the test signal into the files that
// Ardour recorded, turns the values Pivor should see into what a host sets, and checks
// Ardour's controls and exported files against the distortion's reference.
//
//   ArdourCheck host-values FORMAT DRIVE INPUT OUTPUT FM ALGO BYPASS
//       the six values a host sets (normalised 0..1 for vst3, plain for lv2)
//   ArdourCheck signal LEFT.wav RIGHT.wav
//       overwrites two recorded mono float files in place with the test signal
//   ArdourCheck controls FORMAT CONTROLS DRIVE INPUT OUTPUT FM ALGO BYPASS HOST_BYPASS
//       Ardour's read-back controls against the expected plain values; HOST_BYPASS
//       is whether the host's own bypass should hold (the VST3 wrapper's bypass
//       switch reading 1, the LV2's enabled port reading 0)
//   ArdourCheck compare formula|identity|oversampled-N FORMAT CONTROLS LEFT.wav RIGHT.wav OFFSET EXPORT.wav
//       every exported sample against the reference at the read-back values, against
//       the input bit for bit, or against Pivor's own output at oversampling factor N
//       lined up as a host that compensates its latency does
//   ArdourCheck latency FACTOR FILE
//       the latency Ardour reports for the plug-in (FILE holds it) against the delay of
//       the factor's filters
//   ArdourCheck latency-of FACTOR
//       prints the delay of the factor's filters
//   ArdourCheck complete EXPORT.wav
//       succeeds when the file is a whole float WAV (an export that finished)
//   ArdourCheck oversampled-chunk CHUNK FACTOR RENDERING
//       changes, in place, the oversampling held by CHUNK, a VST3 plug-in's state as
//       Ardour keeps it in a session (the VST3 preset file format: a header, chunks, a
//       list of them), whose component state is Pivor's state and JUCE's wrapper's
//
// FORMAT is vst3 or lv2. CONTROLS holds one line per input control as Ardour lists
// them: "index value lower upper normal toggled enumeration name".
//
// The files are read with the tests' one WAV reader (WavFiles.h), and the expected
// samples come from Reference.h; with oversampling on, from Pivor's own processor
// (PivorItself.h). The accuracy asked for is that of the path the plug-in runs in
// Ardour, which the same CPU and PIVOR_PROCESSING choose here too.

#include "PivorItself.h"
#include "helpers/Reference.h"
#include "helpers/Tolerance.h"
#include "helpers/WavFiles.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Pivor's parameters in host order: the independent copy this check trusts.
struct Parameter
{
    const char* name;
    float minimum, maximum, defaultValue;
    // How the LV2 shows it: a switch (a toggle), or a choice of named values (an
    // enumeration); the VST3's parameters are all plain.
    bool toggle, enumeration;
};

constexpr Parameter parameters[] = {
    {"Drive", 1.0f, 10.0f, 1.0f, false, false},
    {"Input", 0.0f, 1.75f, 0.88f, false, false},
    {"Output", 0.0f, 1.0f, 1.0f, false, false},
    {"FM", 1.0f, 18.0f, 1.0f, false, false},
    {"Algo", 0.0f, 1.0f, 0.0f, false, true},
    {"Bypass", 0.0f, 1.0f, 0.0f, true, false},
};
constexpr int numParameters = 6;
constexpr float interval = 0.01f;

// The test signal: a second of silence so that the knobs' smoothing (24 blocks) and
// the export's fade-in at transport start both end on silence, a second of signal,
// then silence again under the region's fade-out.
constexpr int leadIn = 48000, body = 48000, tail = 4096;
constexpr int signalLength = leadIn + body + tail;
// Ardour's block size in session.lua.
constexpr int blockSize = 1024;

float testSample (int n, int channel)
{
    if (n < leadIn || n >= leadIn + body)
        return 0.0f;
    const int k = n - leadIn;
    if (channel == 0) // a straight sweep from -1 to +1, so every input level is met
        return -1.0f + 2.0f * (float) k / (float) (body - 1);
    // a different shape on the right, so a swapped or shared channel shows
    return (float) std::sin (2.0 * 3.141592653589793 * 331.0 * k / 48000.0);
}

enum class Format
{
    vst3,
    lv2
};

bool parseFormat (const std::string& text, Format& format)
{
    if (text == "vst3")
        format = Format::vst3;
    else if (text == "lv2")
        format = Format::lv2;
    else
        return false;
    return true;
}

// What Pivor makes of a host's value: a VST3 host sets a normalised value that the
// plug-in maps to its range; both formats then snap to the 0.01 grid, in float.
float pluginValue (const Parameter& p, double hostValue, Format format)
{
    float v = (float) hostValue;
    if (format == Format::vst3)
        v = p.minimum + (p.maximum - p.minimum) * std::clamp (v, 0.0f, 1.0f);
    v = p.minimum + interval * std::floor ((v - p.minimum) / interval + 0.5f);
    return v <= p.minimum ? p.minimum : (v >= p.maximum ? p.maximum : v);
}

double hostValue (const Parameter& p, float plain, Format format)
{
    return format == Format::vst3 ? ((double) plain - p.minimum) / ((double) p.maximum - p.minimum) : (double) plain;
}

// ---------------------------------------------------------------------------------
// Audio as Ardour records and exports it: 32-bit float WAV at 48 kHz.
struct Audio
{
    juce::AudioBuffer<float> samples;
    long frames() const { return samples.getNumSamples(); }
    float at (long frame, int channel) const { return samples.getSample (channel, (int) frame); }
};

bool readAudio (const std::string& path, int channels, Audio& audio)
{
    double rate = 0.0;
    audio.samples = readAudioFile (juce::File (path), &rate);
    if (audio.samples.getNumChannels() != channels || rate != 48000.0)
    {
        std::printf ("%s: expected %d channel(s) at 48000 Hz, found %d at %g Hz\n",
                     path.c_str(),
                     channels,
                     audio.samples.getNumChannels(),
                     rate);
        return false;
    }
    return true;
}

// Where a WAV file's samples start: its "data" chunk, found by walking the RIFF chunks.
// Writing the test signal there changes a recording in place, which Ardour reads from
// the file it keeps open. -1 if there is none.
long dataChunkOffset (const std::string& path)
{
    juce::FileInputStream in {juce::File (path)};
    char id[4];
    if (!in.openedOk() || in.read (id, 4) != 4 || std::memcmp (id, "RIFF", 4) != 0)
        return -1;
    in.setPosition (12);
    while (!in.isExhausted())
    {
        if (in.read (id, 4) != 4)
            return -1;
        const auto size = (juce::int64) (juce::uint32) in.readInt();
        if (std::memcmp (id, "data", 4) == 0)
            return (long) in.getPosition();
        in.setPosition (in.getPosition() + size + (size & 1));
    }
    return -1;
}

// ---------------------------------------------------------------------------------
struct Control
{
    int index = -1;
    double value = 0, lower = 0, upper = 0, normal = 0;
    int toggled = 0, enumeration = 0;
    std::string name;
};

bool readControls (const std::string& path, std::vector<Control>& controls)
{
    std::ifstream in (path);
    if (!in)
    {
        std::printf ("cannot open %s\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream fields (line);
        Control c;
        if (!(fields >> c.index >> c.value >> c.lower >> c.upper >> c.normal >> c.toggled >> c.enumeration))
            continue;
        std::getline (fields >> std::ws, c.name);
        controls.push_back (c);
    }
    // Pivor's six come first in both formats, in their own order.
    if ((int) controls.size() < numParameters)
    {
        std::printf ("%s: %zu controls, expected at least %d\n", path.c_str(), controls.size(), numParameters);
        return false;
    }
    for (int i = 0; i < (int) controls.size(); ++i)
        if (controls[(size_t) i].index != i)
        {
            std::printf ("%s: control %d listed at position %d\n", path.c_str(), controls[(size_t) i].index, i);
            return false;
        }
    return true;
}

struct Knobs
{
    float drive, input, output, fm;
    bool algo2, bypass;
};

Knobs knobsFrom (const std::vector<Control>& controls, Format format)
{
    float v[numParameters];
    for (int i = 0; i < numParameters; ++i)
        v[i] = pluginValue (parameters[i], controls[(size_t) i].value, format);
    return {v[0], v[1], v[2], v[3], v[4] > 0.0f, v[5] >= 1.0f};
}

bool parsePlainValues (char** argv, float values[numParameters])
{
    for (int i = 0; i < numParameters; ++i)
    {
        char* end = nullptr;
        values[i] = std::strtof (argv[i], &end);
        if (end == argv[i] || *end != '\0')
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------
int hostValues (Format format, const float plain[numParameters])
{
    for (int i = 0; i < numParameters; ++i)
        std::printf ("%s%.17g", i > 0 ? " " : "", hostValue (parameters[i], plain[i], format));
    std::printf ("\n");
    return 0;
}

int writeSignal (const std::string& left, const std::string& right)
{
    const std::string paths[] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        Audio recorded;
        const long offset = dataChunkOffset (paths[c]);
        if (!readAudio (paths[c], 1, recorded) || offset < 0)
            return 1;
        if (recorded.frames() < signalLength)
        {
            std::printf (
                "%s: %ld frames recorded, the signal needs %d\n", paths[c].c_str(), recorded.frames(), signalLength);
            return 1;
        }
        // In place, so a source that Ardour holds open reads the new samples.
        std::vector<float> samples ((size_t) recorded.frames());
        for (long n = 0; n < recorded.frames(); ++n)
            samples[(size_t) n] = testSample ((int) n, c);
        FILE* file = std::fopen (paths[c].c_str(), "r+b");
        if (file == nullptr || std::fseek (file, offset, SEEK_SET) != 0 ||
            std::fwrite (samples.data(), sizeof (float), samples.size(), file) != samples.size())
        {
            std::printf ("cannot write %s\n", paths[c].c_str());
            if (file != nullptr)
                std::fclose (file);
            return 1;
        }
        std::fclose (file);
    }
    std::printf ("test signal written: %d frames of silence, %d of signal, then silence\n", leadIn, body);
    return 0;
}

int checkControls (Format format, const std::string& path, const float expected[numParameters], bool hostBypass)
{
    std::vector<Control> controls;
    if (!readControls (path, controls))
        return 1;

    int problems = 0;
    auto problem = [&problems] (const std::string& text)
    {
        std::printf ("%s\n", text.c_str());
        ++problems;
    };

    std::string summary = "the controls read ";
    // Pivor's six, then the host's: the VST3 wrapper's host bypass; the LV2's
    // free-wheeling and enabled ports.
    const size_t expectedCount = numParameters + (format == Format::lv2 ? 2 : 1);
    if (controls.size() != expectedCount)
        problem ("found " + std::to_string (controls.size()) + " controls, expected " + std::to_string (expectedCount));

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& p = parameters[i];
        const auto& c = controls[(size_t) i];
        char text[256];
        if (c.name != p.name)
            problem ("control " + std::to_string (i) + " is \"" + c.name + "\", expected \"" + p.name + "\"");

        // The range and default that Ardour shows: normalised for a VST3, the port's
        // own for an LV2 (where Algo and Bypass are switches).
        const double lower = format == Format::vst3 ? 0.0 : p.minimum;
        const double upper = format == Format::vst3 ? 1.0 : p.maximum;
        const double normal = hostValue (p, p.defaultValue, format);
        if (std::abs (c.lower - lower) > 1e-6 || std::abs (c.upper - upper) > 1e-6 ||
            std::abs (c.normal - normal) > 1e-6)
        {
            std::snprintf (text,
                           sizeof (text),
                           "%s: range %g..%g default %.9g, expected %g..%g default %.9g",
                           p.name,
                           c.lower,
                           c.upper,
                           c.normal,
                           lower,
                           upper,
                           normal);
            problem (text);
        }
        if (format == Format::lv2 && (c.toggled != 0) != p.toggle)
            problem (std::string (p.name) + (p.toggle ? " is not" : " is") + " a toggle");
        if (format == Format::lv2 && (c.enumeration != 0) != p.enumeration)
            problem (std::string (p.name) + (p.enumeration ? " is not" : " is") + " an enumeration");

        // Both sides as the plug-in snaps them; they may still differ in the last
        // place where Ardour rounded the host value to float and we did not.
        const float seen = pluginValue (p, c.value, format);
        const float want = pluginValue (p, hostValue (p, expected[i], format), format);
        if (std::abs (seen - want) > 1e-6f * std::max (1.0f, std::abs (want)))
        {
            std::snprintf (
                text, sizeof (text), "%s reads %.9g (host value %.17g), expected %.9g", p.name, seen, c.value, want);
            problem (text);
        }
        std::snprintf (text, sizeof (text), "%s%s %.9g", i > 0 ? ", " : "", p.name, seen);
        summary += text;
    }

    // The VST3 wrapper's own host bypass follows Pivor's six: it shares the name
    // "Bypass", so it is told apart by its place and by being Ardour's switch.
    if (format == Format::vst3 && controls.size() == expectedCount)
    {
        const auto& c = controls[numParameters];
        const double want = hostBypass ? 1.0 : 0.0;
        if (c.name != "Bypass" || c.toggled == 0 || c.value != want)
            problem ("control 6 (\"" + c.name + "\", toggled " + std::to_string (c.toggled) + ", value " +
                     std::to_string (c.value) + ") is not the wrapper's host bypass reading " +
                     (hostBypass ? "on" : "off"));
        summary += std::string (", host bypass ") + (c.value != 0.0 ? "on" : "off");
    }
    // The LV2's free-wheeling port, a switch that Ardour sets itself while it exports,
    // and its enabled port, through which Ardour's bypass works (0 while bypassed).
    if (format == Format::lv2 && controls.size() == expectedCount)
    {
        const auto& c = controls[numParameters];
        if (c.name != "Free-wheeling" || c.toggled == 0 || c.value != 0.0)
            problem ("control 6 (\"" + c.name + "\", toggled " + std::to_string (c.toggled) + ", value " +
                     std::to_string (c.value) + ") is not the free-wheeling switch reading off");
        const auto& e = controls[numParameters + 1];
        const double want = hostBypass ? 0.0 : 1.0;
        if (e.name != "Enabled" || e.toggled == 0 || e.value != want)
            problem ("control 7 (\"" + e.name + "\", toggled " + std::to_string (e.toggled) + ", value " +
                     std::to_string (e.value) + ") is not the enabled switch reading " + (hostBypass ? "off" : "on"));
        summary += std::string (", host bypass ") + (e.value == 0.0 ? "on" : "off");
    }
    std::printf ("%s\n", summary.c_str());
    return problems == 0 ? 0 : 1;
}

// What an export is judged against: the distortion's formulas, the input itself, or
// Pivor's own output with oversampling on.
struct Expectation
{
    enum
    {
        formula,
        identity,
        oversampled
    } kind;
    int factor = 1;
};

bool parseExpectation (const std::string& text, Expectation& expectation)
{
    if (text == "formula" || text == "identity")
    {
        expectation.kind = text == "formula" ? Expectation::formula : Expectation::identity;
        return true;
    }
    const std::string prefix = "oversampled-";
    if (text.rfind (prefix, 0) != 0)
        return false;
    expectation.kind = Expectation::oversampled;
    expectation.factor = std::atoi (text.c_str() + prefix.size());
    return expectation.factor > 1;
}

int compare (
    Expectation expected, Format format, const std::string& controlsPath, char** files, const std::string& exportPath)
{
    const bool identity = expected.kind == Expectation::identity;
    Audio inputs[2], output;
    if (!readAudio (files[0], 1, inputs[0]) || !readAudio (files[1], 1, inputs[1]))
        return 1;
    char* end = nullptr;
    const long offset = std::strtol (files[2], &end, 10);
    if (end == files[2] || *end != '\0' || offset < 0)
    {
        std::printf ("bad source offset %s\n", files[2]);
        return 1;
    }

    if (!readAudio (exportPath, 2, output))
        return 1;
    // The export covers the recorded region: the whole test signal and no more than
    // the sources hold.
    const long available = std::min (inputs[0].frames(), inputs[1].frames()) - offset;
    if (output.frames() < signalLength || output.frames() > available)
    {
        std::printf ("export has %ld frames, expected %d..%ld\n", output.frames(), signalLength, available);
        return 1;
    }

    Knobs k {};
    if (!identity)
    {
        std::vector<Control> controls;
        if (!readControls (controlsPath, controls))
            return 1;
        k = knobsFrom (controls, format);
        std::printf ("expecting Drive %.9g Input %.9g Output %.9g FM %.9g algorithm %d%s\n",
                     k.drive,
                     k.input,
                     k.output,
                     k.fm,
                     k.algo2 ? 2 : 1,
                     k.bypass ? " (Bypass on)" : "");
    }

    // With oversampling on: what Pivor itself plays for the same input, from the
    // region's start, and where a host that makes up for the latency puts it.
    juce::AudioBuffer<float> ownOutput;
    int latency = 0;
    if (expected.kind == Expectation::oversampled)
    {
        juce::AudioBuffer<float> region (2, (int) output.frames());
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < region.getNumSamples(); ++n)
                region.setSample (c, n, inputs[c].at (offset + n, 0));
        const float plain[numParameters] = {
            k.drive, k.input, k.output, k.fm, k.algo2 ? 1.0f : 0.0f, k.bypass ? 1.0f : 0.0f};
        ownOutput = PivorItself::output (plain, expected.factor, region, blockSize);
        latency = PivorItself::latencyOf (expected.factor);
    }

    // Float WAV keeps the plug-in's own single-precision samples, so the difference
    // is the processing path's own: none for the scalar path, a few units in the last
    // place of the vector sinf/tanhf for the others.
    const float tolerance = toleranceOfChosenPath();
    long mismatches = 0, firstFrame = -1;
    int firstChannel = 0;
    float worst = 0.0f, firstGot = 0, firstWant = 0, firstIn = 0;
    long worstFrame = 0;
    int worstChannel = 0;
    double energy = 0.0;
    for (long n = 0; n < output.frames(); ++n)
        for (int c = 0; c < 2; ++c)
        {
            const float x = inputs[c].at (offset + n, 0);
            const float got = output.at (n, c);
            energy += (double) got * got;
            bool bad;
            float difference;
            float want;
            if (identity)
            {
                want = x;
                bad = std::memcmp (&got, &x, sizeof (float)) != 0;
                difference = std::abs (got - x);
            }
            else
            {
                want = expected.kind == Expectation::oversampled
                           ? ownOutput.getSample (c, (int) n + latency)
                           : reference (x, k.drive, k.input, k.output, k.fm, k.algo2);
                difference = std::abs (got - want);
                bad = !(difference <= tolerance); // NaN counts as a mismatch
                if (std::isnan (difference))
                    difference = INFINITY;
            }
            if (difference > worst)
                worst = difference, worstFrame = n, worstChannel = c;
            if (bad && mismatches++ == 0)
                firstFrame = n, firstChannel = c, firstGot = got, firstWant = want, firstIn = x;
        }

    char against[128] = "bit for bit against the input";
    if (expected.kind == Expectation::oversampled)
        std::snprintf (against,
                       sizeof (against),
                       "against Pivor's own output at %dx, %d samples late, within %g",
                       expected.factor,
                       latency,
                       tolerance);
    else if (!identity)
        std::snprintf (against,
                       sizeof (against),
                       "against the reference within %g (%s path)",
                       tolerance,
                       ProcessingPath::name (ProcessingPath::chosen()));
    std::printf ("%ld frames x 2 channels, %s: worst difference %.3g (frame %ld, channel %d), %ld mismatches\n",
                 output.frames(),
                 against,
                 worst,
                 worstFrame,
                 worstChannel,
                 mismatches);
    if (mismatches > 0)
        std::printf ("first mismatch: frame %ld channel %d input %.9g got %.9g expected %.9g\n",
                     firstFrame,
                     firstChannel,
                     firstIn,
                     firstGot,
                     firstWant);
    // A silent export would pass the identity check against a silent input: the
    // test signal itself must have come through.
    if (energy < 1.0)
    {
        std::printf ("the export is (nearly) silent: energy %g\n", energy);
        return 1;
    }
    return mismatches == 0 ? 0 : 1;
}

// An export that finished: a whole stereo WAV holding at least the test signal.
int complete (const std::string& path)
{
    Audio exported;
    if (!readAudio (path, 2, exported))
        return 1;
    if (exported.frames() < signalLength)
    {
        std::printf ("%s: only %ld frames\n", path.c_str(), exported.frames());
        return 1;
    }
    return 0;
}

int checkLatency (int factor, const std::string& path)
{
    std::ifstream file (path);
    long reported = -1;
    if (!(file >> reported))
    {
        std::printf ("%s: no latency\n", path.c_str());
        return 1;
    }
    const int expected = PivorItself::latencyOf (factor);
    std::printf ("Ardour reports a latency of %ld samples, the %dx filters' delay is %d\n", reported, factor, expected);
    return reported == expected ? 0 : 1;
}

// The chunk list of a VST3 state or preset: from the header's offset, "List", a count,
// then each chunk's id, offset and size, little-endian.
struct StateChunk
{
    char id[4];
    juce::int64 offset, size;
};

std::vector<StateChunk> chunksOf (const juce::MemoryBlock& bytes)
{
    std::vector<StateChunk> chunks;
    juce::MemoryInputStream in (bytes, false);
    if (bytes.getSize() < 48 || std::memcmp (bytes.getData(), "VST3", 4) != 0 || !in.setPosition (40))
        return chunks;
    const auto listAt = in.readInt64();
    char list[4] = {};
    if (!in.setPosition (listAt) || in.read (list, 4) != 4 || std::memcmp (list, "List", 4) != 0)
        return chunks;
    for (int count = in.readInt(); count > 0 && !in.isExhausted(); --count)
    {
        StateChunk chunk {};
        in.read (chunk.id, 4);
        chunk.offset = in.readInt64();
        chunk.size = in.readInt64();
        chunks.push_back (chunk);
    }
    return chunks;
}

int oversampledChunk (const std::string& path, int factor, int rendering)
{
    juce::MemoryBlock bytes;
    if (!juce::File (path).loadFileAsData (bytes))
        return 1;
    auto chunks = chunksOf (bytes);
    const auto component = std::find_if (
        chunks.begin(), chunks.end(), [] (const StateChunk& c) { return std::memcmp (c.id, "Comp", 4) == 0; });
    if (component == chunks.end())
    {
        std::printf ("%s holds no component state\n", path.c_str());
        return 1;
    }

    // Pivor's tree first, then what JUCE's wrapper keeps after it, which stays.
    const auto* data = static_cast<const char*> (bytes.getData());
    juce::MemoryInputStream state (data + component->offset, (size_t) component->size, false);
    auto tree = juce::ValueTree::readFromStream (state);
    if (!tree.isValid())
        return 1;
    tree.setProperty ("oversampling", factor, nullptr);
    tree.setProperty ("renderingOversampling", rendering, nullptr);
    juce::MemoryOutputStream newState;
    tree.writeToStream (newState);
    newState.write (data + component->offset + state.getPosition(), (size_t) (component->size - state.getPosition()));

    // The same chunks in the same order, the component's anew.
    juce::MemoryOutputStream out;
    out.write (data, 40);
    out.writeInt64 (0); // the list's place, written once known
    for (auto& chunk : chunks)
    {
        const auto at = out.getPosition();
        if (&chunk == &*component)
            out.write (newState.getData(), newState.getDataSize());
        else
            out.write (data + chunk.offset, (size_t) chunk.size);
        chunk.size = out.getPosition() - at;
        chunk.offset = at;
    }
    const auto listAt = out.getPosition();
    out.write ("List", 4);
    out.writeInt ((int) chunks.size());
    for (const auto& chunk : chunks)
    {
        out.write (chunk.id, 4);
        out.writeInt64 (chunk.offset);
        out.writeInt64 (chunk.size);
    }
    juce::MemoryBlock result (out.getData(), out.getDataSize());
    std::memcpy (static_cast<char*> (result.getData()) + 40, &listAt, sizeof listAt); // little-endian here
    return juce::File (path).replaceWithData (result.getData(), result.getSize()) ? 0 : 1;
}

int usage()
{
    std::printf ("usage: ArdourCheck host-values|signal|controls|compare|latency|latency-of|complete|"
                 "oversampled-chunk ... (see the source)\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();
    // Pivor's processor, which some commands run, wants JUCE's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;
    const std::string command = argv[1];
    Format format {};
    float plain[numParameters];

    if (command == "host-values" && argc == 9 && parseFormat (argv[2], format) && parsePlainValues (argv + 3, plain))
        return hostValues (format, plain);
    if (command == "signal" && argc == 4)
        return writeSignal (argv[2], argv[3]);
    if (command == "controls" && argc == 11 && parseFormat (argv[2], format) && parsePlainValues (argv + 4, plain) &&
        (std::string (argv[10]) == "0" || std::string (argv[10]) == "1"))
        return checkControls (format, argv[3], plain, std::string (argv[10]) == "1");
    Expectation expectation;
    if (command == "compare" && argc == 9 && parseExpectation (argv[2], expectation) && parseFormat (argv[3], format))
        return compare (expectation, format, argv[4], argv + 5, argv[8]);
    if (command == "latency" && argc == 4)
        return checkLatency (std::atoi (argv[2]), argv[3]);
    if (command == "latency-of" && argc == 3)
        return std::printf ("%d\n", PivorItself::latencyOf (std::atoi (argv[2]))) > 0 ? 0 : 1;
    if (command == "complete" && argc == 3)
        return complete (argv[2]);
    if (command == "oversampled-chunk" && argc == 5)
        return oversampledChunk (argv[2], std::atoi (argv[3]), std::atoi (argv[4]));
    return usage();
}
