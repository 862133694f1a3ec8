#pragma once

#include "Lv2Ports.h"
#include "MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

// One instance of the LV2 plug-in: the processor behind plain LV2 ports. Each
// parameter is a control input port; a port's value is taken into its parameter in
// the run that first sees it changed, so a value set from the editor (which writes it
// to the host's port in turn) is not undone by the port's older value meanwhile.
// One run is one processed block, with one smoothing step.
class Lv2Plugin
{
public:
    Lv2Plugin (double sampleRate, const LV2_URID_Map& map);

    void connect (std::uint32_t port, void* data);
    void activate();
    void run (std::uint32_t numFrames);
    void deactivate();

    // The processor's own state bytes, in the text form earlier builds stored.
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    juce::AudioProcessor& getProcessor() { return *processor; }
    juce::RangedAudioParameter& getParameter (std::size_t index) { return *parameters[index]; }

private:
    void takeChangedControls();

    juce::SharedResourcePointer<MessageLoop> messageLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::array<juce::RangedAudioParameter*, numParameters> parameters {};
    const double sampleRate;

    std::array<const float*, Lv2Ports::numAudioChannels> inputs {};
    std::array<float*, Lv2Ports::numAudioChannels> outputs {};
    std::array<const float*, numParameters> controls {};
    // The port values last taken into the parameters; NaN until the first run, so
    // that run takes every connected port.
    std::array<float, numParameters> takenControls {};
    juce::MidiBuffer noMidi;

    const LV2_URID stateKey, stringType;

    JUCE_DECLARE_NON_COPYABLE (Lv2Plugin)
};
