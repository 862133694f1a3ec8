#include "helpers/ProcessorHarness.h"
#include "processor/SavedTree.h"

#include <cmath>
#include <limits>

namespace
{
// The ids in the parameters' order.
const char* id (int index) { return parameterTable[(std::size_t) index].id; }
const float nonDefaults[] = {7.25f, 1.22f, 0.7f, 12.8f, 1.0f, 0.0f};
const float defaults[] = {1.0f, 0.88f, 1.0f, 1.0f, 0.0f, 0.0f};

void expectValues (const ProcessorHarness& h, const float (&values)[6], const char* what)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (h.get (id (i)), values[i], 1.0e-6f) << what << ": " << id (i);
}

juce::MemoryBlock saveOf (TonvakAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void setNonDefaults (ProcessorHarness& h)
{
    for (int i = 0; i < 6; ++i)
        h.set (id (i), nonDefaults[i]);
}

void restore (ProcessorHarness& h, const juce::MemoryBlock& bytes)
{
    h.processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
}

juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}
} // namespace

TEST (State, RoundTripIntoAFreshProcessorAndSavesTheSameBytesAgain)
{
    ProcessorHarness original;
    setNonDefaults (original);

    // Saved at once, with no message-loop turn in between: the latest values must be in.
    const auto saved = saveOf (original.processor);

    ProcessorHarness restored;
    expectValues (restored, defaults, "fresh processor");
    restored.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    expectValues (restored, nonDefaults, "restored");

    EXPECT_EQ (saveOf (restored.processor), saved);
    EXPECT_TRUE (juce::ValueTree::readFromData (saved.getData(), saved.getSize()).hasType ("Param"));
}

TEST (State, SavingAppendsToWhatTheBlockHolds)
{
    TonvakAudioProcessor processor;
    const auto alone = saveOf (processor);

    juce::MemoryBlock block ("head", 4);
    processor.getStateInformation (block);

    ASSERT_EQ (block.getSize(), 4 + alone.getSize());
    EXPECT_EQ (memcmp (block.getData(), "head", 4), 0);
    EXPECT_EQ (memcmp (static_cast<const char*> (block.getData()) + 4, alone.getData(), alone.getSize()), 0);
}

TEST (State, PartialTreeSetsOnlyTheParametersItHolds)
{
    ProcessorHarness h;
    h.set (ParameterIds::input, 0.3f);

    juce::ValueTree tree ("Param");
    tree.appendChild (juce::ValueTree ("PARAM", {{"id", "dissl"}, {"value", 5.5}}), nullptr);
    const auto bytes = bytesOf (tree);
    h.processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

    EXPECT_FLOAT_EQ (h.get (ParameterIds::drive), 5.5f);
    EXPECT_FLOAT_EQ (h.get (ParameterIds::input), 0.3f);
    EXPECT_FLOAT_EQ (h.get (ParameterIds::fm), 1.0f);
}

TEST (State, APartialStateSurvivesTheNextSaveAndRestore)
{
    ProcessorHarness h;
    setNonDefaults (h);

    juce::ValueTree partial ("Param");
    partial.appendChild (juce::ValueTree ("PARAM", {{"id", "dissl"}, {"value", 5.5}}), nullptr);
    restore (h, bytesOf (partial));

    // Saved and restored into a fresh processor, every parameter keeps the value it
    // had: the five the partial state did not hold as well as the one it set.
    ProcessorHarness fresh;
    restore (fresh, saveOf (h.processor));
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (fresh.get (id (i)), i == 0 ? 5.5f : nonDefaults[i], 1.0e-6f) << id (i);
}

TEST (State, ATreeOfAnotherTypeIsRestoredToo)
{
    // States saved under another type name still load: the tree's type is not checked.
    juce::ValueTree foreign ("OtherPluginState");
    foreign.appendChild (juce::ValueTree ("PARAM", {{"id", "dissl"}, {"value", 9.0}}), nullptr);

    ProcessorHarness h;
    h.set (ParameterIds::fm, 3.0f);
    restore (h, bytesOf (foreign));
    EXPECT_FLOAT_EQ (h.get (ParameterIds::drive), 9.0f);
    EXPECT_FLOAT_EQ (h.get (ParameterIds::fm), 3.0f);
    EXPECT_TRUE (h.processor.apvts.state.hasType ("OtherPluginState"));

    ProcessorHarness fresh;
    restore (fresh, saveOf (h.processor));
    EXPECT_FLOAT_EQ (fresh.get (ParameterIds::drive), 9.0f);
    EXPECT_FLOAT_EQ (fresh.get (ParameterIds::fm), 3.0f);
}

TEST (State, BadDataLeavesTheParametersAlone)
{
    ProcessorHarness good;
    setNonDefaults (good);
    const auto valid = saveOf (good.processor);

    juce::Random random (1234);
    auto randomBytes = [&random] (size_t n)
    {
        juce::MemoryBlock block (n);
        random.fillBitsRandomly (block.getData(), n);
        return block;
    };

    // Hostile counts: a tree claiming 2^30 children, a property holding a 2 GB blob,
    // an array of 2^30 elements, and a tree nested deeper than any state could be.
    const unsigned char hugeChildCount[] = {'P', 0, 0, 4, 0, 0, 0, 0x40};
    const unsigned char hugeBlob[] = {'P', 0, 1, 'v', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 1, 2, 3};
    const unsigned char hugeArray[] = {'P', 0, 1, 'v', 0, 1, 9, 7, 4, 0, 0, 0, 0x40, 0};
    // Names and text that are not UTF-8: JUCE would write them back cut short, and the
    // next restore would fail (found by the state fuzzer).
    const unsigned char notUtf8Name[] = {'P', 0xf0, 0xf0, 0, 0, 0};
    const unsigned char notUtf8Text[] = {'P', 0, 1, 1, 'v', 0, 1, 4, 5, 0xc0, 0x80, 0, 0};
    // A size whose compressed form is the most negative int with its sign bit set:
    // JUCE's reader would negate it, which overflows.
    const unsigned char mostNegativeSize[] = {'P', 0, 1, 1, 'v', 0, 0x84, 0, 0, 0, 0x80, 0};
    // Found by the state fuzzer: a child whose "id" is a NaN double, which JUCE turns
    // into text through a conversion to int that is undefined for NaN.
    juce::MemoryOutputStream notANumberId;
    juce::Base64::convertFromBase64 (notANumberId,
                                     "T3RoZXJQbHVnaW5TdGF0ZQAAAQJQQVJBTQABAmlkAAEHzmRpc3NsAGx1dmFlJQABCQQAAAAAAAAiQABQ"
                                     "QVJBTQABAmlkAAEGBG1ha2VlAP//DQAAAAAAvChAAA==");
    // Trees that decode but hold a parameter's id or value as the wrong kind of thing;
    // each also sets Drive and changes the tree's type, which must not happen.
    const auto wrongKind = [&] (const juce::var& id, const juce::var& value)
    {
        juce::ValueTree tree ("Other");
        tree.appendChild (juce::ValueTree ("PARAM", {{"id", "dissl"}, {"value", 9.0}}), nullptr);
        tree.appendChild (juce::ValueTree ("PARAM", {{"id", id}, {"value", value}}), nullptr);
        return bytesOf (tree);
    };
    juce::MemoryBlock blob ("\1\2", 2);

    constexpr int depth = 100000;
    juce::MemoryBlock deep (5 * depth); // sized at once: growing it 5 bytes at a time is quadratic
    for (int i = 0; i < depth; ++i)
        deep.copyFrom ("T\0\0\1\1", 5 * i, 5); // type "T", no properties, one child

    std::vector<std::pair<std::string, juce::MemoryBlock>> cases = {
        {"empty block", {}},
        {"truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2)},
        {"first string empty", juce::MemoryBlock ("\0\0\0", 3)},
        {"child count", juce::MemoryBlock (hugeChildCount, sizeof (hugeChildCount))},
        {"blob size", juce::MemoryBlock (hugeBlob, sizeof (hugeBlob))},
        {"array size", juce::MemoryBlock (hugeArray, sizeof (hugeArray))},
        {"deep nesting", deep},
        {"name not UTF-8", juce::MemoryBlock (notUtf8Name, sizeof (notUtf8Name))},
        {"text not UTF-8", juce::MemoryBlock (notUtf8Text, sizeof (notUtf8Text))},
        {"size the most negative int", juce::MemoryBlock (mostNegativeSize, sizeof (mostNegativeSize))},
        {"id a NaN", notANumberId.getMemoryBlock()},
        {"id a number", wrongKind (3, 2.0)},
        {"id a boolean", wrongKind (true, 2.0)},
        {"value text", wrongKind ("d3", "12")},
        {"value a boolean", wrongKind ("d3", true)},
        {"value an array", wrongKind ("d3", juce::Array<juce::var> {2.0})},
        {"value a blob", wrongKind ("d3", blob)},
    };
    for (int i = 0; i < 20; ++i)
        cases.push_back ({"random " + std::to_string (i), randomBytes ((size_t) random.nextInt ({1, 4000}))});

    for (const auto& [what, bytes] : cases)
    {
        ProcessorHarness h;
        h.set (ParameterIds::fm, 3.0f);
        EXPECT_FALSE (h.processor.restoreState (bytes.getData(), (int) bytes.getSize())) << what;

        EXPECT_FLOAT_EQ (h.get (ParameterIds::fm), 3.0f) << what;
        EXPECT_FLOAT_EQ (h.get (ParameterIds::drive), 1.0f) << what;
        EXPECT_TRUE (h.processor.apvts.state.hasType ("Param")) << what;
    }

    // A null pointer or a negative size is refused too.
    TonvakAudioProcessor processor;
    EXPECT_FALSE (processor.restoreState (nullptr, 10));
    EXPECT_FALSE (processor.restoreState (valid.getData(), -1));
    EXPECT_TRUE (processor.apvts.state.hasType ("Param"));
}

TEST (State, ValuesThatAreNotFiniteLeaveTheirParametersAlone)
{
    // Found by the state fuzzer: a NaN stored for a knob reached the audio and stayed.
    ProcessorHarness h;
    setNonDefaults (h);
    const auto param = [] (const char* parameterId, const juce::var& value) {
        return juce::ValueTree ("PARAM", {{"id", parameterId}, {"value", value}});
    };
    juce::ValueTree tree ("Param");
    tree.appendChild (param (ParameterIds::drive, std::numeric_limits<double>::quiet_NaN()), nullptr);
    tree.appendChild (param (ParameterIds::input, std::numeric_limits<double>::infinity()), nullptr);
    tree.appendChild (param (ParameterIds::fm, -std::numeric_limits<double>::infinity()), nullptr);
    tree.appendChild (param (ParameterIds::output, 0.5), nullptr);
    restore (h, bytesOf (tree));

    const float expected[] = {nonDefaults[0], nonDefaults[1], 0.5f, nonDefaults[3], nonDefaults[4], nonDefaults[5]};
    expectValues (h, expected, "after the restore");

    h.prepare();
    h.settle();
    juce::AudioBuffer<float> buffer (2, 64);
    for (int n = 0; n < 64; ++n)
        buffer.setSample (0, n, 0.5f), buffer.setSample (1, n, -0.5f);
    h.process (buffer);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 64; ++n)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, n)));
}

TEST (State, AStateSavedByVersionZeroPointOneStillLoads)
{
    // Saved by pivor-render 0.1 with Drive 7.25, Input 1.22, Output 0.7, FM 12.8,
    // Algo 1, Bypass 0. A round trip alone would pass even if saving and loading
    // changed their format together; this file keeps the old format honest.
    juce::MemoryBlock golden;
    ASSERT_TRUE (juce::File (PIVOR_TEST_DATA "/pivor-0.1.state").loadFileAsData (golden));

    ProcessorHarness h;
    ASSERT_TRUE (h.processor.restoreState (golden.getData(), (int) golden.getSize()));
    expectValues (h, nonDefaults, "golden state");
    EXPECT_EQ (saveOf (h.processor), golden) << "saving it again gives the same bytes";
}

TEST (State, AChildOfAnyTypeHoldsItsParameterAndTheLastOneCounts)
{
    // The parameter tree takes a parameter's value from every child that holds its id,
    // whatever the child's type, the last one last.
    const auto child = [] (const char* type, float value) {
        return juce::ValueTree (type, {{"id", "dissl"}, {"value", value}});
    };
    struct Case
    {
        const char* what;
        std::vector<juce::ValueTree> children;
        float drive;
    };
    const Case cases[] = {
        {"another type alone", {child ("SETTING", 6.0f)}, 6.0f},
        {"PARAM, then another type", {child ("PARAM", 3.0f), child ("SETTING", 6.0f)}, 6.0f},
        {"another type, then PARAM", {child ("SETTING", 6.0f), child ("PARAM", 3.0f)}, 3.0f},
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set (ParameterIds::drive, 8.0f);
        h.set (ParameterIds::fm, 4.0f);
        juce::ValueTree tree ("Param");
        for (const auto& each : c.children)
            tree.appendChild (each.createCopy(), nullptr);
        restore (h, bytesOf (tree));
        EXPECT_FLOAT_EQ (h.get (ParameterIds::drive), c.drive) << c.what;
        EXPECT_FLOAT_EQ (h.get (ParameterIds::fm), 4.0f) << c.what;

        // And its save holds them, for a fresh processor to restore.
        ProcessorHarness fresh;
        restore (fresh, saveOf (h.processor));
        EXPECT_FLOAT_EQ (fresh.get (ParameterIds::drive), c.drive) << c.what;
        EXPECT_FLOAT_EQ (fresh.get (ParameterIds::fm), 4.0f) << c.what;
    }
}

TEST (State, TheReadingWithoutJuceTakesWhatTheProcessorTakes)
{
    // The LV2's sound restores states without JUCE; for every tree it must take what the
    // processor takes: each parameter's value as played, or the value kept, and the
    // oversampling settings. (The state fuzzer holds them equal for any bytes.)
    const auto param = [] (const char* type, const juce::var& parameterId, const juce::var& value)
    {
        juce::ValueTree child (type, {{"id", parameterId}});
        if (!value.isUndefined())
            child.setProperty ("value", value, nullptr);
        return child;
    };
    const juce::var none = juce::var::undefined(), empty;
    const auto tree = [] (std::vector<juce::ValueTree> children, juce::NamedValueSet settings = {})
    {
        juce::ValueTree root ("Param");
        for (const auto& [name, value] : settings)
            root.setProperty (name, value, nullptr);
        for (auto& child : children)
            root.appendChild (child, nullptr);
        return root;
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<const char*, juce::ValueTree>> trees = {
        {"every kind of number",
         tree (
             {param ("PARAM", "dissl", 6), param ("PARAM", "amp", (juce::int64) 1), param ("PARAM", "make", 0.3333)})},
        {"out of range and between steps",
         tree ({param ("PARAM", "dissl", 99.0), param ("PARAM", "amp", -4), param ("PARAM", "d3", 7.777777)})},
        {"no value, an empty value",
         tree ({param ("PARAM", "make", none), param ("PARAM", "amp", empty), param ("PARAM", "d3", 4.4)})},
        {"too big for a float, not a number",
         tree ({param ("PARAM", "dissl", 1.0e300), param ("PARAM", "d3", nan), param ("X", "make", 0.2)})},
        {"the last child counts",
         tree ({param ("PARAM", "dissl", 3.0), param ("SETTING", "dissl", 5.0), param ("PARAM", "dissl", nan)})},
        {"ids that name nothing", tree ({param ("PARAM", "Dissl", 5.0), param ("PARAM", empty, "text")})},
        {"settings",
         tree ({}, {{"oversampling", 8}, {"oversamplingFilters", "low latency"}, {"renderingOversampling", 32}})},
        {"settings of other kinds",
         tree ({},
               {{"oversampling", 16.0},
                {"oversamplingFilters", "Low latency"},
                {"renderingOversampling", (juce::int64) 64}})},
        {"settings not on offer",
         tree ({}, {{"oversampling", 3}, {"oversamplingFilters", 1}, {"renderingOversampling", 8}})},
        {"settings as text", tree ({}, {{"oversampling", "8"}, {"renderingOversampling", "16"}})},
        {"a parameter's value as text", tree ({param ("PARAM", "d3", "12")})},
        {"an id as a number", tree ({param ("PARAM", 3, 2.0)})},
    };

    for (const auto& [what, t] : trees)
    {
        const auto bytes = bytesOf (t);
        ProcessorHarness h;
        setNonDefaults (h);
        h.processor.setOversampling (4);
        std::array<float, numParameters> before {};
        for (std::size_t i = 0; i < numParameters; ++i)
            before[i] = h.get (parameterTable[i].id);

        const bool restored = h.processor.restoreState (bytes.getData(), (int) bytes.getSize());
        const auto read = SavedTree::read (bytes.getData(), bytes.getSize());
        ASSERT_EQ (read.has_value(), restored) << what;
        if (!read)
            continue;
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            const auto& taken = read->parameters[i];
            EXPECT_EQ (h.get (parameterTable[i].id),
                       taken.keeps ? before[i] : playedValue (parameterTable[i], taken.value))
                << what << ": " << parameterTable[i].id;
        }
        EXPECT_EQ (h.processor.getOversampling(), read->oversampling) << what;
        EXPECT_EQ (h.processor.getOversamplingFilters(), read->filters) << what;
        EXPECT_EQ (h.processor.getRenderingOversampling(), read->renderingOversampling) << what;
    }

    // And the version 0.1 state, read as the processor reads it.
    juce::MemoryBlock golden;
    ASSERT_TRUE (juce::File (PIVOR_TEST_DATA "/pivor-0.1.state").loadFileAsData (golden));
    const auto read = SavedTree::read (golden.getData(), golden.getSize());
    ASSERT_TRUE (read);
    for (std::size_t i = 0; i < numParameters; ++i)
        EXPECT_EQ (read->parameters[i].value, nonDefaults[i]) << parameterTable[i].id;
}

TEST (Parameters, APlayedValueIsWhatTheProcessorPlays)
{
    // Every value a host may set, through the processor's own parameters (as a host
    // sets them) and through the rule without JUCE that the LV2's sound plays its ports
    // by: a fine sweep past both ends of each range, the steps and their neighbours.
    ProcessorHarness h;
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterTable[i];
        auto& parameter = *h.processor.apvts.getParameter (row.id);
        const auto& cell = *h.processor.apvts.getRawParameterValue (row.id);
        std::vector<float> values;
        const float span = row.maximum - row.minimum;
        for (float v = row.minimum - 0.1f * span; v <= row.maximum + 0.1f * span; v += 0.00037f)
            values.push_back (v);
        for (int step = 0; step <= (int) (span / parameterStep) + 1; ++step)
        {
            const float v = row.minimum + (float) step * parameterStep;
            values.insert (values.end(), {v, std::nextafter (v, -1.0e9f), std::nextafter (v, 1.0e9f), v + 0.005f});
        }
        values.insert (values.end(), {-1.0e30f, 1.0e30f, 0.0f, -0.0f, row.defaultValue});
        for (float v : values)
        {
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (v));
            ASSERT_EQ (cell.load(), playedValue (row, v)) << row.id << " set to " << v;
        }
    }
}
