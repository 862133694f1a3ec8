#pragma once

#include "Lv2Messages.h"
#include "Lv2Ports.h"
#include "dsp/KnobSmoothing.h"
#include "dsp/Pipeline.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>

// One instance of the LV2 plug-in's sound: the pipeline behind plain LV2 ports, with no
// JUCE and no window. Each parameter is a control input port, which it plays as the
// processor plays its parameter set to the same value; the oversampling settings are
// LV2 parameters, set with patch:Set on the control port and reported on the
// notification port; the state holds those settings. One run is one processed block,
// with one step of the knobs' ramp, exactly as one block of the processor.
//
// run() allocates nothing, takes no lock and calls nothing of the system's. A host may
// restore or save a state on another thread, beside the runs: what that sets, run()
// takes at its start.
class Lv2Sound
{
public:
    // Without a URI map (a host that offers none) it plays all the same, with no state,
    // no settings on the control port and no notifications, which all need URIDs.
    Lv2Sound (double sampleRate, const LV2_URID_Map* map);

    void connect (std::uint32_t port, void* data) noexcept;
    void activate() noexcept;
    void run (std::uint32_t numFrames) noexcept;

    // The three settings, as typed properties of the state (atom:Int each).
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle) const;
    // Those, or a state saved before there were any (the processor's whole tree as
    // text): that restores everything it holds, the parameters as well. A state that
    // is damaged changes nothing, and the host hears that the restore failed.
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // For tests: what a parameter plays (in the parameter table's order), and the
    // settings chosen.
    float value (std::size_t parameter) const noexcept { return values[parameter].load (std::memory_order_relaxed); }
    int oversampling() const noexcept { return pipeline.factor(); }
    Oversampling::FilterKind filters() const noexcept { return pipeline.filters(); }
    int renderingOversampling() const noexcept { return pipeline.renderingFactor(); }

private:
    void readMessages() noexcept;
    void takePorts() noexcept;
    void writeNotifications() noexcept;
    void reportLatency() noexcept;
    // A setting's value, as patch:Set and the state hold it.
    int setting (Lv2Ports::Setting s) const noexcept;
    // Sets it where `value` is on offer (true); a value not on offer changes nothing.
    bool setSetting (Lv2Ports::Setting s, double value) noexcept;
    void reportAll() noexcept { toReport.store ((1u << Lv2Ports::numSettings) - 1u, std::memory_order_release); }

    const double sampleRate;
    const Lv2Messages messages;
    const LV2_URID stateKey, intType, longType, stringType;

    Pipeline pipeline;
    KnobSmoothing knobs;
    // What each parameter plays, in the parameter table's order.
    std::array<std::atomic<float>, numParameters> values;

    std::array<const float*, Lv2Ports::numAudioChannels> inputs {};
    std::array<float*, Lv2Ports::numAudioChannels> outputs {};
    std::array<const float*, numParameters> controls {};
    float* latencyOut = nullptr;
    LV2_Atom_Sequence* notifyOut = nullptr;
    const LV2_Atom_Sequence* controlIn = nullptr;
    const float* freeWheelingIn = nullptr;
    const float* enabledIn = nullptr;

    // The settings to report on the notification port (one bit each), whether the
    // sample rate is to be reported, and whether the host is to hear that the state
    // changed.
    std::atomic<unsigned> toReport {0};
    std::atomic<bool> reportRate {false}, stateChanged {false};

    // A state saved before the settings had a state of their own holds the parameters'
    // values too. Hosts keep their ports' values beside a plug-in's state and set them
    // when they load, so those ports win; but where every connected port holds its
    // default, the host holds no values of its own (a session saved by the build on
    // JUCE's LV2 wrapper, which had no control ports), and the state's values play
    // until the host moves each port from where it was.
    struct Restored
    {
        std::array<std::atomic<float>, numParameters> values {};
        std::array<std::atomic<bool>, numParameters> keeps {};
        std::atomic<bool> pending {false};
    } restored;
    std::array<bool, numParameters> held {};
    std::array<float, numParameters> heldPort {};

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);
};
