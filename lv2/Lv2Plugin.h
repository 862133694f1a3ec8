#pragma once

#include "HostValues.h"
#include "Lv2Ports.h"
#include "MessageLoop.h"
#include "processor/TonvakAudioProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

// One instance of the LV2 plug-in: the processor behind plain LV2 ports. Each
// parameter is a control input port. One run is one processed block, with one
// smoothing step.
//
// run() only loads and stores: a port the host moved reaches its parameter at once,
// quietly, and the parameter's listeners (the editor's attachments, JUCE's parameter
// tree) hear of it later on the message thread, from a timer or the UI's idle call.
// Telling them on the audio thread would take their locks, allocate and post messages.
class Lv2Plugin : private juce::Timer, private juce::AudioProcessorListener
{
public:
    // Without a URI map (a host that offers none) it plays all the same, with no state
    // and no notifications, which both need URIDs.
    Lv2Plugin (double sampleRate, const LV2_URID_Map* map);
    ~Lv2Plugin() override;

    void connect (std::uint32_t port, void* data);
    void activate();
    void run (std::uint32_t numFrames);
    void deactivate();

    // The processor's own state bytes, in the text form earlier builds stored.
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // What restore() makes of the text a host hands back (`size` bytes, a terminating
    // zero among them or not): true when it was a state, which the processor now
    // holds; otherwise nothing changed.
    static bool restoreText (TonvakAudioProcessor& processor, const char* text, std::size_t size);

    juce::AudioProcessor& getProcessor() { return *processor; }
    juce::RangedAudioParameter& getParameter (std::size_t index) { return *parameters[index]; }

    // For the UI, on the message thread.
    // A value the host holds on a control port, as port_event reports it: taken into
    // the parameter when it is a move of the host's, as in run().
    void hostHolds (std::size_t index, float value);
    // Tells the parameters' listeners of the values run() took since the last call.
    void announceHostChanges();
    // True while the parameters change to follow the host; such changes are not the
    // user's and must not be written back to the host.
    bool isFollowingTheHost() const { return followingTheHost; }
    // The user holds a control of the editor: the host's echoes of what the editor
    // writes are not taken back meanwhile.
    void setUserHolds (std::size_t index, bool holds);

private:
    // Takes into the parameters the values the host moved its control ports to since
    // they were last seen. Lock-free: the audio thread calls it in run(), and a save,
    // which hosts may call at the same time, calls it too.
    void takeHostMoves() noexcept;
    void timerCallback() override { announceHostChanges(); }
    // The latency port: what the oversampling in use delays the audio by.
    void reportLatency() noexcept;
    // The notification port: empty, or telling the host that the state changed.
    void writeNotifications() noexcept;

    // The processor's news for the host, on the message thread: a change that no port
    // shows (the oversampling chosen on the editor) makes the session modified.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::SharedResourcePointer<MessageLoop> messageLoop;
    std::unique_ptr<TonvakAudioProcessor> processor;
    std::array<juce::RangedAudioParameter*, numParameters> parameters {};
    const double sampleRate;

    std::array<const float*, Lv2Ports::numAudioChannels> inputs {};
    std::array<float*, Lv2Ports::numAudioChannels> outputs {};
    std::array<const float*, numParameters> controls {};
    float* latencyOut = nullptr;
    LV2_Atom_Sequence* notifyOut = nullptr;
    const float* freeWheelingIn = nullptr;
    const float* enabledIn = nullptr;
    std::atomic<bool> stateChanged {false};
    HostValues hostValues;
    std::array<std::atomic<bool>, numParameters> toAnnounce {}, userHolds {};
    bool followingTheHost = false;
    juce::MidiBuffer noMidi;

    const LV2_URID stateKey, oversamplingKey, filtersKey, renderingKey, stringType, intType, longType, sequenceType,
        objectType, stateChangedType;

    JUCE_DECLARE_NON_COPYABLE (Lv2Plugin)
};
