#include "Renderer.h"

#include "CompressedFormats.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Render
{
namespace
{
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

// A path with every link in it resolved: the file's own, where it exists; otherwise
// its folder's, with the name it or its links lead to.
juce::String resolved (juce::File file)
{
    // A link to a file that does not exist yet names that file.
    for (int links = 0; file.isSymbolicLink() && links < 40; ++links)
        file = file.getLinkedTarget();
    if (char* path = ::realpath (file.getFullPathName().toRawUTF8(), nullptr))
    {
        const auto result = juce::String::fromUTF8 (path);
        std::free (path);
        return result;
    }
    if (char* folder = ::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), nullptr))
    {
        const auto result = juce::String::fromUTF8 (folder) + "/" + file.getFileName();
        std::free (folder);
        return result;
    }
    return file.getFullPathName();
}

// Checks that a file holds the audio its header promises, in a form the reader can
// read. A damaged or cut-off file can promise far more than it holds, which the
// reader would make up with silence: a few hundred bytes could ask for hours of it.
// FLAC and Ogg Vorbis are decoded to count what they hold; WAV and AIFF store their
// samples as they are, so they hold no more frames than their bytes make, and their
// readers know only 8, 16, 24 and 32-bit samples (others they leave unread).
void checkHeldAudio (const juce::File& file, const juce::AudioFormatReader& reader)
{
    auto held = CompressedFormats::framesIn (file, reader);
    if (!held)
    {
        const auto bits = reader.bitsPerSample;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            throw Error (2,
                         "input " + quoted (file) + " has " + juce::String (bits) +
                             "-bit samples; only 8, 16, 24 and 32-bit ones can be read");
        held = file.getSize() / ((juce::int64) reader.numChannels * bits / 8);
    }
    if (reader.lengthInSamples > *held)
        throw Error (2,
                     "input " + quoted (file) + " is damaged or cut short: it promises " +
                         juce::String (reader.lengthInSamples) + " sample frames and holds " +
                         (*held > 0 ? "at most " + juce::String (*held) : juce::String ("none")));
}

// A sample rate as a person writes it: 44100, 22050.5.
juce::String hertz (double rate)
{
    return std::abs (rate) < 1.0e15 && rate == std::floor (rate) ? juce::String ((juce::int64) rate)
                                                                 : juce::String (rate);
}

// The file the audio is written into. Every failure is recorded with the system's
// reason, the writes at the end included (the writer rewrites the header only as it is
// deleted, where nobody would hear of a failure). JUCE's own file stream takes a short
// write (a disk that fills up, a file size limit) as a failure and forgets why; this
// one writes on until the system says why it cannot.
class ReportingFileStream : public juce::OutputStream
{
public:
    ReportingFileStream (const juce::File& target, juce::String& firstFailureToUse)
        : firstFailure (firstFailureToUse),
          fd (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))
    {
        if (fd < 0)
            failed (errno);
    }

    ~ReportingFileStream() override
    {
        if (fd < 0)
            return;
        flushBuffer();
        if (::close (fd) != 0)
            failed (errno);
    }

    bool openedOk() const { return fd >= 0; }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (!flushBuffer())
            return false;
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return failed (errno);
        position = newPosition;
        return true;
    }

    void flush() override { flushBuffer(); }

    bool write (const void* data, size_t numBytes) override
    {
        if (fd < 0 || firstFailure.isNotEmpty())
            return false;
        if (buffered + numBytes > sizeof (buffer) && !flushBuffer())
            return false;
        position += (juce::int64) numBytes;
        if (numBytes > sizeof (buffer))
            return writeAll (static_cast<const char*> (data), numBytes);
        std::memcpy (buffer + buffered, data, numBytes);
        buffered += numBytes;
        return true;
    }

private:
    bool failed (int error)
    {
        if (firstFailure.isEmpty())
            firstFailure = std::strerror (error);
        return false;
    }

    bool writeAll (const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = ::write (fd, data, numBytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return failed (written < 0 ? errno : ENOSPC);
            data += written;
            numBytes -= (size_t) written;
        }
        return true;
    }

    bool flushBuffer()
    {
        const size_t count = std::exchange (buffered, 0);
        return fd >= 0 && firstFailure.isEmpty() && writeAll (buffer, count);
    }

    juce::String& firstFailure;
    const int fd;
    juce::int64 position = 0;
    char buffer[1 << 16];
    size_t buffered = 0;
};

// WAV is written as 32-bit float unless asked otherwise; the other formats at their best.
int defaultBits (juce::AudioFormat& format)
{
    const auto depths = format.getPossibleBitDepths();
    return depths.contains (32) ? 32 : depths.contains (24) ? 24 : depths.isEmpty() ? 16 : depths.getLast();
}
} // namespace

bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa
    {
    }, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolved (a) == resolved (b);
}

void registerFormats (juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
    CompressedFormats::registerWith (formats);
}

std::unique_ptr<juce::AudioFormatReader> readerFor (juce::AudioFormatManager& formats, const juce::File& file)
{
    // The manager tries every format it knows on the stream, from its start.
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file.createInputStream()));
}

juce::AudioFormat* formatForOutput (juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return formats.findFormatForFileExtension (extension == ".oga" ? ".ogg" : extension);
}

void checkWritableTarget (const juce::File& target, const juce::File& input, const char* what)
{
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        throw Error (2, juce::String (what) + " folder " + quoted (folder) + " does not exist");
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
        throw Error (2, juce::String (what) + " folder " + quoted (folder) + " is not writable");
    if (target.isDirectory())
        throw Error (2, juce::String (what) + " " + quoted (target) + " is a folder");
    if (sameFile (target, input))
        throw Error (2, juce::String (what) + " " + quoted (target) + " is the input file; it would be overwritten");
}

Summary render (TonvakAudioProcessor& processor, const Options& options)
{
    juce::AudioFormatManager formats;
    registerFormats (formats);

    // Everything that can be wrong with the request is found before any audio is written.
    // A pipe or a device would make the readers wait for data, or read it before they
    // know the format; only a file can be read as it is.
    struct stat input
    {
    };
    if (::stat (options.input.getFullPathName().toRawUTF8(), &input) != 0)
        throw Error (2, "input " + quoted (options.input) + " does not exist");
    if (S_ISDIR (input.st_mode))
        throw Error (2, "input " + quoted (options.input) + " is a folder, not an audio file");
    if (!S_ISREG (input.st_mode))
        throw Error (2,
                     "input " + quoted (options.input) +
                         " is not a regular file (a pipe, a device or a socket); save the audio to a file first");
    if (::access (options.input.getFullPathName().toRawUTF8(), R_OK) != 0)
        throw Error (2, "input " + quoted (options.input) + " is not readable");

    auto reader = readerFor (formats, options.input);
    if (reader == nullptr)
        throw Error (2, "input " + quoted (options.input) + " is not a WAV, AIFF, FLAC or Ogg Vorbis file");

    const int channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
        throw Error (2,
                     "input " + quoted (options.input) + " has " + juce::String (channels) +
                         " channels; only mono and stereo files can be processed");

    // The highest rate audio hardware runs at; far beyond it, the output formats' headers
    // cannot hold the byte rate (JUCE's WAV writer would overflow computing it).
    constexpr double highestSampleRate = 768000.0;
    if (!(reader->sampleRate > 0.0 && reader->sampleRate <= highestSampleRate))
        throw Error (2,
                     "input " + quoted (options.input) + " has a sample rate of " + hertz (reader->sampleRate) +
                         " Hz; rates above 0 and up to " + hertz (highestSampleRate) + " Hz can be processed");

    checkHeldAudio (options.input, *reader);

    auto* format = formatForOutput (formats, options.output);
    if (format == nullptr)
        throw Error (2, "unknown output format " + quoted (options.output) + " (use .wav, .aiff, .flac, .ogg or .oga)");

    checkWritableTarget (options.output, options.input, "output");

    const int bits = options.bits != 0 ? options.bits : defaultBits (*format);
    if (options.bits != 0 && !format->getPossibleBitDepths().contains (bits))
        throw Error (2, "--bits " + juce::String (bits) + " is not possible for " + format->getFormatName());

    // The bus layout follows the file, as a host would set it up.
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (!processor.setBusesLayout (buses))
        throw Error (2, "the processor refused a " + layout.getDescription() + " layout");

    const double sampleRate = reader->sampleRate;
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    juce::TemporaryFile temporary (options.output, juce::TemporaryFile::useHiddenFile);
    // Whoever listens hears when the hidden file is gone again, however this returns.
    struct Told
    {
        const Options& options;
        ~Told()
        {
            if (options.writingTo)
                options.writingTo (juce::File());
        }
    } told {options};
    if (options.writingTo)
        options.writingTo (temporary.getFile());
    juce::String writeFailure;
    auto stream = std::make_unique<ReportingFileStream> (temporary.getFile(), writeFailure);
    if (!stream->openedOk())
        throw Error (2,
                     "cannot create a file in " + quoted (options.output.getParentDirectory()) + ": " + writeFailure);
    const auto writingFailed = [&]
    {
        return Error (1,
                      "writing " + quoted (options.output) + " failed" +
                          (writeFailure.isNotEmpty() ? ": " + writeFailure : juce::String()));
    };

    // Ogg Vorbis at 160 kbps, FLAC at its usual compression level 4; the others have no choice.
    const int quality = format->getQualityOptions().size() / 2;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, quality));
    if (writer == nullptr)
        throw Error (2,
                     "cannot write " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz with " +
                         juce::String (bits) + " bits");
    stream.release(); // the writer owns it now

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto length = reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer midi;

    // The knobs' start-up ramp over silence, unless the render is to start with it.
    if (!options.withStartRamp)
    {
        for (int block = 0; block == 0 || (processor.isRamping() && block < 100000); ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    }

    // Oversampling delays the audio by its filters' latency: the input runs on into
    // that much silence, and the output starts that much later, so that it lines up
    // with the input sample for sample.
    const juce::int64 latency = processor.getLatencySamples();
    Summary summary;
    float peak = 0.0f;
    juce::int64 clipped = 0;
    for (juce::int64 position = 0; position < length + latency; position += options.blockSize)
    {
        const int count = (int) std::min<juce::int64> (options.blockSize, length + latency - position);
        buffer.setSize (channels, count, false, false, true);
        buffer.clear();
        const int fromFile = (int) std::clamp<juce::int64> (length - position, 0, count);
        if (fromFile > 0 && !reader->read (&buffer, 0, fromFile, position, true, true))
            throw Error (1, "reading " + quoted (options.input) + " failed");
        for (int n = 0; n < fromFile; ++n)
            for (int ch = 0; ch < channels; ++ch)
                if (!std::isfinite (buffer.getSample (ch, n)) && summary.nonFiniteIn++ == 0)
                    summary.firstNonFiniteFrame = position + n, summary.firstNonFiniteChannel = ch;

        processor.processBlock (buffer, midi);

        // This block's output holds output samples position - latency onwards. No file
        // gets a sample that is not a number: a float file would hand it on, and an
        // integer format has no such value.
        const juce::int64 first = std::max<juce::int64> (position, latency);
        const juce::int64 end = std::min<juce::int64> (position + count, length + latency);
        for (int ch = 0; ch < channels; ++ch)
            for (auto n = first; n < end; ++n)
            {
                float& sample = buffer.getWritePointer (ch)[n - position];
                if (!std::isfinite (sample))
                    sample = 0.0f, ++summary.nonFiniteOut;
                const float magnitude = std::abs (sample);
                peak = std::max (peak, magnitude);
                clipped += magnitude > 1.0f ? 1 : 0;
            }
        if (end > first && !writer->writeFromAudioSampleBuffer (buffer, (int) (first - position), (int) (end - first)))
            throw writingFailed();

        if (options.progress)
            options.progress ((double) (position + count) / (double) (length + latency), (double) length / sampleRate);
    }

    writer.reset(); // finishes the file's header
    processor.releaseResources();
    if (writeFailure.isNotEmpty())
        throw writingFailed();

    if (!temporary.overwriteTargetFileWithTemporary())
        throw Error (1, "cannot move the finished file to " + quoted (options.output));

    summary.seconds = (double) length / sampleRate;
    summary.sampleRate = sampleRate;
    summary.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    summary.channels = channels;
    summary.peak = peak;
    summary.integerFormat = bits != 32;
    summary.clipped = summary.integerFormat ? clipped : 0;
    summary.bits = bits;
    summary.oversampling = processor.getOversamplingPlaying();
    summary.filters = processor.getOversamplingFilters();
    return summary;
}
} // namespace Render
