#include "helpers/ProcessorHarness.h"

#include "helpers/AllocationCounter.h"
#include "helpers/ParameterOracle.h"

TEST (Processor, ParameterTableAsHostsSeeIt)
{
    TonvakAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        const auto& row = oracleParameters[i];
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (p, nullptr) << row.id;
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->range.start, row.minimum);
        EXPECT_EQ (p->range.end, row.maximum);
        EXPECT_EQ (p->range.interval, 0.01f);
        EXPECT_EQ (p->range.skew, 1.0f);
        EXPECT_EQ (p->get(), row.defaultValue) << row.id;
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getLabel(), "");

        // Host values snap to the 0.01 grid.
        p->setValueNotifyingHost (p->convertTo0to1 (row.minimum + 0.123f));
        EXPECT_NEAR (p->get(), row.minimum + 0.12f, 1.0e-6f) << row.id;
    }
}

TEST (Processor, FixedAnswers)
{
    TonvakAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Pivor");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (int index : {-1, 0, 1, 99})
        EXPECT_EQ (processor.getProgramName (index), "");
    EXPECT_EQ (processor.getBypassParameter(), nullptr); // "bypass" is an ordinary parameter

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Processor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), false},
        {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::disabled(), Set::mono(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::quadraphonic(), Set::quadraphonic(), false},
        {Set::stereo(), Set::disabled(), false},
    };

    TonvakAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, ProcessBlockMakesNoHeapAllocation)
{
    {
        // The counter sees allocations at all.
        ScopedAllocationCounter counter;
        auto probe = std::make_unique<int> (1);
        ASSERT_EQ (counter.count(), 1);
    }

    ProcessorHarness h;
    h.prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);

    for (float algo : {0.0f, 1.0f})
    {
        h.set (ParameterIds::algo, algo);
        h.set (ParameterIds::drive, algo > 0.0f ? 7.0f : 2.0f); // starts a ramp
        for (int block = 0; block < 40; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.3f, 512);

            ScopedAllocationCounter counter;
            h.process (buffer);
            ASSERT_EQ (counter.count(), 0) << "block " << block;
        }
    }
}
