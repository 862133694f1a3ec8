// libFuzzer target: any bytes a host or a state file may hand setStateInformation,
// and the same bytes as the text an LV2 host hands back to the LV2's state interface.
// The reader without JUCE that the LV2's sound restores with must take from any bytes
// exactly what the processor takes.
// Whatever they hold, the processor must come out with every parameter finite and in
// its range, an oversampling factor it offers (with the latency of that factor and its
// filters) and a factor for rendering that is off or one it offers for rendering,
// still process blocks to finite samples at that factor, and restore its own save, in
// a fresh processor, to the same values, settings and bytes. A text that is not a
// state changes nothing in the LV2.

#include "FuzzCheck.h"
#include "helpers/UridMap.h"
#include "lv2/Lv2Sound.h"
#include "lv2/StateText.h"
#include "processor/Parameters.h"
#include "processor/SavedTree.h"
#include "processor/StateFormat.h"
#include "processor/TonvakAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::MemoryBlock saveOf (TonvakAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void checkParameters (TonvakAudioProcessor& processor, const char* when)
{
    for (const auto& row : parameterTable)
    {
        const float value = processor.apvts.getRawParameterValue (row.id)->load();
        fuzzCheck (std::isfinite (value) && value >= row.minimum && value <= row.maximum,
                   "%s: %s is %g, outside %g..%g",
                   when,
                   row.id,
                   (double) value,
                   (double) row.minimum,
                   (double) row.maximum);
    }
}

void checkOversampling (TonvakAudioProcessor& processor)
{
    const int factor = processor.getOversampling();
    fuzzCheck (Oversampling::isFactor (factor), "the oversampling is %d, not a factor on offer", factor);
    const auto kind = processor.getOversamplingFilters();
    fuzzCheck (processor.getLatencySamples() == Oversampling::latencyOf (factor, kind),
               "at %dx (filters %d) the latency reported is %d",
               factor,
               (int) kind,
               processor.getLatencySamples());
    const int rendering = processor.getRenderingOversampling();
    fuzzCheck (
        Oversampling::isRenderingFactor (rendering), "the factor for rendering is %d, not one on offer", rendering);
}

void checkProcessing (TonvakAudioProcessor& processor)
{
    constexpr int numSamples = 64;
    processor.prepareToPlay (48000.0, numSamples);
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::MidiBuffer midi;
    for (int block = 0; block < 30; ++block) // past the start-up ramp
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < numSamples; ++n)
                buffer.setSample (c, n, std::sin (0.1f * (float) (n + block * numSamples + c)));
        processor.processBlock (buffer, midi);
    }
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < numSamples; ++n)
            fuzzCheck (std::isfinite (buffer.getSample (c, n)),
                       "a restored state makes sample %d of channel %d %g",
                       n,
                       c,
                       (double) buffer.getSample (c, n));
    processor.releaseResources();
}
} // namespace

// What a processor holds that a state sets: the parameters' values and the three
// oversampling settings.
struct Held
{
    std::array<float, numParameters> values;
    int factor, rendering;
    Oversampling::FilterKind kind;

    explicit Held (TonvakAudioProcessor& p)
        : factor (p.getOversampling()),
          rendering (p.getRenderingOversampling()),
          kind (p.getOversamplingFilters())
    {
        for (std::size_t i = 0; i < numParameters; ++i)
            values[i] = p.apvts.getRawParameterValue (parameterTable[i].id)->load();
    }

    bool operator== (const Held& other) const
    {
        return values == other.values && factor == other.factor && rendering == other.rendering && kind == other.kind;
    }
};

// What the state reader without JUCE makes of the bytes is what the processor took
// from them: the LV2's sound restores with it and must play what the processor plays.
void checkTheReadingWithoutJuce (const uint8_t* data, size_t size)
{
    TonvakAudioProcessor processor;
    setPlainValue (processor.apvts, ParameterIds::fm, 7.0f);
    processor.setOversampling (4);
    const Held before (processor);
    const bool restored = processor.restoreState (data, (int) size);
    const auto read = SavedTree::read (data, size);
    fuzzCheck (restored == read.has_value(),
               "the processor %s the bytes, the reader without JUCE %s them",
               restored ? "took" : "refused",
               read ? "took" : "refused");
    if (!read)
        return;

    const Held after (processor);
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        const auto& taken = read->parameters[i];
        const float expected = taken.keeps ? before.values[i] : playedValue (parameterTable[i], taken.value);
        fuzzCheck (after.values[i] == expected,
                   "%s: the processor took %g, the reader without JUCE gives %g",
                   parameterTable[i].id,
                   (double) after.values[i],
                   (double) expected);
    }
    fuzzCheck (after.factor == read->oversampling && after.kind == read->filters &&
                   after.rendering == read->renderingOversampling,
               "the processor took %dx, filters %d, %dx for rendering; the reader without JUCE %dx, %d, %dx",
               after.factor,
               (int) after.kind,
               after.rendering,
               read->oversampling,
               (int) read->filters,
               read->renderingOversampling);
}

// The bytes as the text an LV2 host hands back to the LV2's state interface, under the
// key the builds with JUCE inside saved the processor's tree as text: the LV2's sound
// takes what the reader without JUCE reads from the bytes the text decodes to, or
// refuses it and changes nothing.
void checkLv2Text (const uint8_t* data, size_t size)
{
    UridMap urids;
    Lv2Sound sound (48000.0, &urids.map);
    std::array<float, numParameters> ports {};
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        ports[i] = parameterTable[i].defaultValue; // a host that kept no values of its own
        sound.connect (Lv2Ports::controlPort (i), &ports[i]);
    }
    sound.activate();
    sound.run (0);

    struct Text
    {
        LV2_URID key, type;
        const uint8_t* data;
        size_t size;
    } text {urids (PIVOR_LV2_URI ":StateString"), urids (LV2_ATOM__String), data, size};
    const auto retrieve =
        [] (LV2_State_Handle h, uint32_t key, size_t* length, uint32_t* type, uint32_t* flags) -> const void*
    {
        const auto& t = *static_cast<const Text*> (h);
        if (key != t.key)
            return nullptr;
        *length = t.size, *type = t.type, *flags = 0;
        return t.data;
    };
    const auto status = sound.restore (retrieve, &text);
    const auto bytes = StateText::decode (reinterpret_cast<const char*> (data), size);
    const auto contents = bytes ? SavedTree::read (bytes->data(), bytes->size()) : std::nullopt;
    fuzzCheck ((status == LV2_STATE_SUCCESS) == contents.has_value(),
               "the LV2 %s the text, the reader %s its bytes",
               status == LV2_STATE_SUCCESS ? "took" : "refused",
               contents ? "took" : "refused");
    sound.run (0);
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterTable[i];
        const float expected = !contents || contents->parameters[i].keeps
                                   ? row.defaultValue
                                   : playedValue (row, contents->parameters[i].value);
        fuzzCheck (sound.value (i) == expected,
                   "the LV2 plays %s at %g, not %g",
                   row.id,
                   (double) sound.value (i),
                   (double) expected);
        fuzzCheck (std::isfinite (sound.value (i)) && sound.value (i) >= row.minimum && sound.value (i) <= row.maximum,
                   "the LV2 plays %s at %g, outside its range",
                   row.id,
                   (double) sound.value (i));
    }
    fuzzCheck (sound.oversampling() == (contents ? contents->oversampling : 1) &&
                   sound.filters() == (contents ? contents->filters : Oversampling::FilterKind::linearPhase) &&
                   sound.renderingOversampling() == (contents ? contents->renderingOversampling : 1),
               "the LV2's settings are not what the text holds");
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter tree runs a timer. JUCE stays up until the process ends: libFuzzer
    // ends it with exit(), where JUCE's own statics go before a static initialiser
    // would shut JUCE down, which would then free their storage a second time.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    TonvakAudioProcessor processor;
    processor.setStateInformation (data, (int) size);
    checkParameters (processor, "after restoring the input");
    checkOversampling (processor);
    checkProcessing (processor);

    const auto saved = saveOf (processor);
    TonvakAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    for (const auto& row : parameterTable)
    {
        const float before = processor.apvts.getRawParameterValue (row.id)->load();
        const float after = fresh.apvts.getRawParameterValue (row.id)->load();
        fuzzCheck (
            before == after, "%s was %g when saved and %g when restored", row.id, (double) before, (double) after);
    }
    fuzzCheck (fresh.getOversampling() == processor.getOversampling(),
               "the oversampling was %dx when saved and %dx when restored",
               processor.getOversampling(),
               fresh.getOversampling());
    fuzzCheck (fresh.getOversamplingFilters() == processor.getOversamplingFilters() &&
                   fresh.getRenderingOversampling() == processor.getRenderingOversampling(),
               "the filters or the factor for rendering changed between save and restore");
    fuzzCheck (saveOf (fresh) == saved, "the restored state saves different bytes");

    checkTheReadingWithoutJuce (data, size);
    checkLv2Text (data, size);
    return 0;
}
