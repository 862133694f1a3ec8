#include "PivorItself.h"

#include "processor/Parameters.h"
#include "processor/TonvakAudioProcessor.h"

namespace PivorItself
{
namespace
{
void setAll (TonvakAudioProcessor& processor, const float (&plain)[6], int oversampling)
{
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        setPlainValue (processor.apvts, parameterTable[i].id, plain[i]);
    processor.setOversampling (oversampling);
}
} // namespace

int latencyOf (int oversampling) { return Oversampling::latencyOf (oversampling); }

juce::AudioBuffer<float>
output (const float (&plain)[6], int oversampling, const juce::AudioBuffer<float>& input, int blockSize)
{
    constexpr double rate = 48000.0;
    TonvakAudioProcessor processor;
    setAll (processor, plain, oversampling);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    juce::MidiBuffer midi;

    // The knobs ramp from 0 over their first blocks; a second of silence lets them
    // arrive, as the host's instance did long before its export.
    juce::AudioBuffer<float> block (2, blockSize);
    for (int i = 0; i < (int) rate / blockSize; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
    }

    // The input, then silence for as long as the filters hold the last of it back.
    const int length = input.getNumSamples() + latencyOf (oversampling);
    juce::AudioBuffer<float> result (2, length);
    result.clear();
    for (int c = 0; c < 2; ++c)
        result.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        juce::AudioBuffer<float> view (result.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (view, midi);
    }
    return result;
}

} // namespace PivorItself
