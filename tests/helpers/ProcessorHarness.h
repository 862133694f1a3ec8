#pragma once

#include "processor/Parameters.h"
#include "processor/TonvakAudioProcessor.h"

#include <gtest/gtest.h>

// Drives a processor the way a host does: set parameters by id, prepare, feed blocks.
struct ProcessorHarness
{
    TonvakAudioProcessor processor;
    juce::MidiBuffer midi;

    void set (const char* id, float plainValue) { setPlainValue (processor.apvts, id, plainValue); }

    float get (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    void prepare (double sampleRate = 48000.0, int blockSize = 64)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

    // Runs enough silent blocks for every ramp to arrive.
    void settle (int numBlocks = 200)
    {
        juce::AudioBuffer<float> silence (2, 16);
        for (int i = 0; i < numBlocks; ++i)
        {
            silence.clear();
            process (silence);
        }
    }
};
