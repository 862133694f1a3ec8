#pragma once

#include "ParameterIds.h"
#include "Presets.h"
#include "dsp/KnobSmoothing.h"
#include "dsp/NoDenormals.h"
#include "dsp/Pipeline.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

class TonvakAudioProcessor : public juce::AudioProcessor
{
public:
    TonvakAudioProcessor();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;
    // A host's own bypass (the VST3 wrapper's bypass switch): the input comes out held
    // back by the reported latency, exactly as with Pivor's own Bypass, so the track
    // stays in time. Switching it on or off crossfades, as a change of factor does.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;

    // True while the knobs still ramp towards the parameters: from the first block after
    // prepareToPlay for as many blocks as the ramp has steps, and after each change.
    bool isRamping() const noexcept;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The same, saying whether the bytes were a state and became this one; when not,
    // nothing changed.
    bool restoreState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The widest path this CPU runs, unless PIVOR_PROCESSING says otherwise. Tests and
    // benchmarks may pick another available one; an unavailable one is refused.
    ProcessingPath::Path getProcessingPath() const noexcept { return pipeline.path(); }
    bool useProcessingPath (ProcessingPath::Path path);

    // How many times the sample rate the curves run at: 1 (off, the default) or one of
    // Oversampling::factors; anything else means off. A setting of the instance, not a
    // parameter: saved with the state, chosen on the editor's menu. The processor
    // reports the filters' latency and holds bypassed audio back by as much; a change
    // while audio runs crossfades. The host hears that the session changed, since no
    // parameter tells it.
    void setOversampling (int factor);
    int getOversampling() const noexcept { return pipeline.factor(); }
    // The filters that take the audio up and down: linear phase (the default) or low
    // latency. Saved and told to the host as the factor is.
    void setOversamplingFilters (Oversampling::FilterKind kind);
    Oversampling::FilterKind getOversamplingFilters() const noexcept { return pipeline.filters(); }
    // The factor while the host renders faster than real time (isNonRealtime): 1 for
    // the playback factor (the default), or 16, 32 or 64. Saved and told as the others.
    void setRenderingOversampling (int factor);
    int getRenderingOversampling() const noexcept { return pipeline.renderingFactor(); }
    // The three oversampling settings as a host restores them (a session, a preset):
    // the host's own, so it is not told. Values not on offer mean the defaults.
    void restoreOversampling (int factor, Oversampling::FilterKind kind, int renderingFactor)
    {
        applyOversampling (factor, kind, renderingFactor);
    }
    // Hosts say whether they render faster than real time, JUCE's wrappers from the
    // audio thread; the factor follows at the next block, and the latency reported
    // follows on the message thread.
    void setNonRealtime (bool isNonRealtime) noexcept override;
    // The factor the audio runs at now: the one for rendering while the host renders
    // offline (where one is chosen), else the playback one.
    int getOversamplingPlaying() const noexcept { return pipeline.factorToRunAt(); }
    // The latency of the setting the audio is at or moving to, for the audio thread.
    int latencyInUse() const noexcept { return pipeline.latencyInUse(); }
    // The latency of the setting that plays now (the rendering factor while the host
    // renders), reported to the host; on any thread but the audio thread.
    void updateLatency();

    // A factory preset, as a host would set it (on the message thread): each parameter
    // moved inside a gesture, so that hosts see and record the change, then the
    // preset's oversampling and filters. Programs stay one: presets are not programs.
    void applyPreset (const Preset& preset);

    // For a wrapper whose host sets parameters on the audio thread (the LV2's control
    // ports): the parameter at `index` (in the parameter table's order) takes the
    // normalised value, which plays from the next sample processed, and nobody is told,
    // since telling the parameter's listeners takes locks and posts messages. The
    // wrapper tells them later, on the message thread, with the parameter's
    // sendValueChangedMessageToListeners. Saving takes the value at once.
    void setParameterFromAudioThread (std::size_t index, float normalisedValue) noexcept;

    // The whole persistent state. The editor binds its controls to it by parameter id.
    juce::AudioProcessorValueTreeState apvts;

private:
    // The four knobs move one step per block towards the parameters, so a ramp of
    // N steps lasts N blocks.
    KnobSmoothing knobs;

    // The parameters' value cells, looked up once so the audio thread never searches by id.
    std::atomic<float>& driveValue;
    std::atomic<float>& inputValue;
    std::atomic<float>& outputValue;
    std::atomic<float>& fmValue;
    std::atomic<float>& algoValue;
    std::atomic<float>& bypassValue;
    // The same cells in the parameter table's order.
    std::array<std::atomic<float>*, numParameters> valueCells;

    // One block through the pipeline, held by the host's bypass or not.
    void process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;
    // The oversampling settings, without telling the host (a restored state is the
    // host's own).
    void applyOversampling (int factor, Oversampling::FilterKind kind, int renderingFactor);
    // Tells the host of a choice that changed the state, as no parameter does.
    void tellHostOfAChoice();

    // Keeps the latency reported in step with a change of rendering that a host made on
    // its audio thread, where the host cannot be told.
    struct LatencyWatch : private juce::Timer
    {
        explicit LatencyWatch (TonvakAudioProcessor& p)
            : processor (p)
        {
            startTimer (50);
        }
        ~LatencyWatch() override { stopTimer(); }
        void timerCallback() override { processor.updateLatency(); }
        TonvakAudioProcessor& processor;
    };

    Pipeline pipeline;
    std::mutex latencyReport;

    LatencyWatch latencyWatch {*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvakAudioProcessor)
};
