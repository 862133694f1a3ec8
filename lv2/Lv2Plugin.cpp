#include "Lv2Plugin.h"
#include "Features.h"
#include "StateText.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// prepareToPlay's block size is not used by the processor, and LV2 hosts may send
// any block size; this is only what the processor reports when asked.
constexpr int nominalBlockSize = 1024;

// How often the parameters' listeners hear of what the host's ports changed while
// no UI's idle calls tell them sooner.
constexpr int announceIntervalMs = 20;

// The processor is made and deleted where JUCE allows it: on its message thread or
// with that thread held still, since the message thread may be inside the parameter
// tree's timer at any moment.
std::unique_ptr<TonvakAudioProcessor> createProcessor()
{
    const juce::MessageManagerLock messageThreadHeld;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    return std::unique_ptr<TonvakAudioProcessor> (dynamic_cast<TonvakAudioProcessor*> (created.release()));
}

// 0, which no URI maps to, where the host offers no map.
LV2_URID mapUri (const LV2_URID_Map* map, const juce::String& uri)
{
    return map != nullptr ? map->map (map->handle, uri.toRawUTF8()) : 0;
}

// Puts each input's samples into its own output's buffer, whichever buffers the host
// connected: separate ones, in place, crossed (each output on the other input's
// buffer) or both inputs on one. Writing an output must not destroy an input that
// another output still needs, so the order of the copies depends on the connection;
// crossed buffers swap their contents. Needs no buffer of its own.
void copyInputsToOutputs (const std::array<const float*, 2>& in, const std::array<float*, 2>& out, std::uint32_t n)
{
    const auto copy = [&] (std::size_t c)
    {
        if (out[c] != in[c])
            std::memmove (out[c], in[c], n * sizeof (float));
    };
    // Whether writing output c destroys the other input.
    const bool destroys0 = out[0] == in[1] && in[1] != in[0];
    const bool destroys1 = out[1] == in[0] && in[0] != in[1];

    if (destroys0 && destroys1)
        std::swap_ranges (out[0], out[0] + n, out[1]);
    else if (destroys0)
        copy (1), copy (0);
    else
        copy (0), copy (1);
}
} // namespace

Lv2Plugin::Lv2Plugin (double rate, const LV2_URID_Map* map)
    : processor (createProcessor()),
      sampleRate (rate),
      stateKey (mapUri (map, juce::String (PIVOR_LV2_URI) + Lv2Ports::stateKeySuffix)),
      oversamplingKey (mapUri (map, juce::String (PIVOR_LV2_URI) + Lv2Ports::oversamplingKeySuffix)),
      filtersKey (mapUri (map, juce::String (PIVOR_LV2_URI) + Lv2Ports::filtersKeySuffix)),
      renderingKey (mapUri (map, juce::String (PIVOR_LV2_URI) + Lv2Ports::renderingKeySuffix)),
      stringType (mapUri (map, LV2_ATOM__String)),
      intType (mapUri (map, LV2_ATOM__Int)),
      longType (mapUri (map, LV2_ATOM__Long)),
      sequenceType (mapUri (map, LV2_ATOM__Sequence)),
      objectType (mapUri (map, LV2_ATOM__Object)),
      stateChangedType (mapUri (map, LV2_STATE__StateChanged))
{
    const auto& all = processor->getParameters();
    jassert ((std::size_t) all.size() == numParameters);
    for (std::size_t i = 0; i < numParameters; ++i)
        parameters[i] = static_cast<juce::RangedAudioParameter*> (all[(int) i]);

    processor->setRateAndBufferSizeDetails (sampleRate, nominalBlockSize);
    processor->addListener (this);
    startTimer (announceIntervalMs);
}

Lv2Plugin::~Lv2Plugin()
{
    const juce::MessageManagerLock messageThreadHeld;
    stopTimer();
    processor->removeListener (this);
    processor.reset();
}

void Lv2Plugin::connect (std::uint32_t port, void* data)
{
    using namespace Lv2Ports;

    if (port >= numPorts)
        return; // not a port of ours
    if (port == enabled)
        enabledIn = static_cast<const float*> (data);
    else if (port == freeWheeling)
        freeWheelingIn = static_cast<const float*> (data);
    else if (port == notify)
        notifyOut = static_cast<LV2_Atom_Sequence*> (data);
    else if (port == latency)
        latencyOut = static_cast<float*> (data);
    else if (port >= firstControl)
        controls[port - firstControl] = static_cast<const float*> (data);
    else if (port >= firstAudioOutput)
        outputs[port - firstAudioOutput] = static_cast<float*> (data);
    else
        inputs[port - firstAudioInput] = static_cast<const float*> (data);
}

void Lv2Plugin::activate() { processor->prepareToPlay (sampleRate, nominalBlockSize); }

void Lv2Plugin::deactivate() { processor->releaseResources(); }

void Lv2Plugin::takeHostMoves() noexcept
{
    hostValues.weighAfterRestore (controls);

    for (std::size_t i = 0; i < numParameters; ++i)
    {
        if (controls[i] == nullptr)
            continue;

        // A port may hold anything a host writes; a value that is not a number
        // would poison every sample after it, so it is left untaken. While the user
        // holds the control, the port only echoes what the editor wrote.
        const float value = *controls[i];
        if (!std::isfinite (value) || !hostValues.moved (i, value) || userHolds[i].load (std::memory_order_relaxed))
            continue;

        const float normalised = parameters[i]->convertTo0to1 (value);
        if (normalised == parameters[i]->getValue())
            continue;

        processor->setParameterFromAudioThread (i, normalised);
        toAnnounce[i].store (true, std::memory_order_release);
    }
}

void Lv2Plugin::run (std::uint32_t numFrames)
{
    takeHostMoves();
    // Unconnected, the host plays in real time.
    processor->setNonRealtime (freeWheelingIn != nullptr && *freeWheelingIn > 0.5f);
    reportLatency();
    writeNotifications();

    // A call without frames only updates the controls: it is not a block, so the
    // knobs' smoothing does not take a step for it.
    if (numFrames == 0)
        return;

    // A host must connect every audio port before running.
    for (std::size_t c = 0; c < Lv2Ports::numAudioChannels; ++c)
        if (inputs[c] == nullptr || outputs[c] == nullptr)
            return;

    copyInputsToOutputs (inputs, outputs, numFrames);

    // The buffer refers to the host's output buffers: no copy and no allocation. The
    // host's bypass holds while its enabled port is below one half (a value that is not
    // a number leaves the plug-in enabled, as unconnected).
    juce::AudioBuffer<float> buffer (outputs.data(), (int) outputs.size(), (int) numFrames);
    if (enabledIn != nullptr && *enabledIn < 0.5f)
        processor->processBlockBypassed (buffer, noMidi);
    else
        processor->processBlock (buffer, noMidi);
    reportLatency(); // the block took up the oversampling chosen meanwhile, if any
}

void Lv2Plugin::reportLatency() noexcept
{
    if (latencyOut != nullptr)
        *latencyOut = (float) processor->latencyInUse();
}

void Lv2Plugin::writeNotifications() noexcept
{
    if (notifyOut == nullptr)
        return;

    // The host says how much room the sequence has in its size; the sequence then
    // holds what was written: nothing, or one state:StateChanged object at frame 0.
    if (sequenceType == 0)
        return; // no URI map: no atom can be typed
    const std::uint32_t room = notifyOut->atom.size;
    notifyOut->atom.type = sequenceType;
    notifyOut->atom.size = sizeof (LV2_Atom_Sequence_Body);
    notifyOut->body.unit = 0;
    notifyOut->body.pad = 0;

    constexpr std::uint32_t eventSize = sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body);
    if (room < sizeof (LV2_Atom_Sequence_Body) + eventSize || !stateChanged.exchange (false, std::memory_order_acq_rel))
        return;

    auto* event = reinterpret_cast<LV2_Atom_Event*> (notifyOut + 1);
    event->time.frames = 0;
    event->body.type = objectType;
    event->body.size = sizeof (LV2_Atom_Object_Body);
    auto* object = reinterpret_cast<LV2_Atom_Object_Body*> (event + 1);
    object->id = 0;
    object->otype = stateChangedType;
    notifyOut->atom.size += eventSize;
}

void Lv2Plugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged)
        stateChanged.store (true, std::memory_order_release);
}

void Lv2Plugin::announceHostChanges()
{
    const juce::ScopedValueSetter<bool> following (followingTheHost, true);
    for (std::size_t i = 0; i < numParameters; ++i)
        if (toAnnounce[i].exchange (false, std::memory_order_acq_rel))
            parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
}

void Lv2Plugin::hostHolds (std::size_t index, float value)
{
    if (index >= numParameters || !std::isfinite (value))
        return;

    hostValues.weighAfterRestore (index, value);
    if (!hostValues.moved (index, value) || userHolds[index].load (std::memory_order_relaxed))
        return;

    const juce::ScopedValueSetter<bool> following (followingTheHost, true);
    auto& parameter = *parameters[index];
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

void Lv2Plugin::setUserHolds (std::size_t index, bool holds)
{
    if (index < numParameters)
        userHolds[index].store (holds, std::memory_order_relaxed);
}

LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    // Hosts save right after moving a port, before any run has seen it (Ardour saves
    // a session so); the save holds what the next run would play.
    takeHostMoves();

    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);
    const auto text = StateText::encode (bytes.getData(), bytes.getSize());
    return store (
        handle, stateKey, text.c_str(), text.size() + 1, stringType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    // A whole state (sessions, and every save): the processor's own bytes as text.
    // Presets hold only the settings that no port holds, as typed properties, and
    // leave the parameters to the ports.
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, stateKey, &size, &type, &flags));
    const auto setting = [&] (LV2_URID key) -> std::optional<std::int64_t>
    {
        std::size_t valueSize = 0;
        std::uint32_t valueType = 0, valueFlags = 0;
        const void* value = retrieve (handle, key, &valueSize, &valueType, &valueFlags);
        if (value == nullptr)
            return std::nullopt;
        if (valueType == intType && valueSize == sizeof (std::int32_t))
            return *static_cast<const std::int32_t*> (value);
        if (valueType == longType && valueSize == sizeof (std::int64_t))
            return *static_cast<const std::int64_t*> (value);
        return std::nullopt;
    };
    const auto factor = setting (oversamplingKey), filters = setting (filtersKey), rendering = setting (renderingKey);

    if (data == nullptr && !factor && !filters && !rendering)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (data != nullptr && type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    // Bytes that are not a state of ours leave the parameters as they are, and the
    // host hears that the restore failed.
    if (data != nullptr)
    {
        if (!restoreText (*processor, data, size))
            return LV2_STATE_ERR_UNKNOWN;
        hostValues.restored();
    }

    // Values out of range (a damaged or a future state) fall back to the defaults.
    const auto within = [] (std::int64_t v) { return (int) std::clamp<std::int64_t> (v, -1, 1 << 20); };
    auto& p = *processor;
    p.restoreOversampling (factor ? within (*factor) : p.getOversampling(),
                           filters ? (*filters == Lv2Ports::lowLatencyFilters ? Oversampling::FilterKind::lowLatency
                                                                              : Oversampling::FilterKind::linearPhase)
                                   : p.getOversamplingFilters(),
                           rendering ? within (*rendering) : p.getRenderingOversampling());
    return LV2_STATE_SUCCESS;
}

bool Lv2Plugin::restoreText (TonvakAudioProcessor& processor, const char* text, std::size_t size)
{
    const auto bytes = StateText::decode (text, size);
    return bytes && bytes->size() <= (std::size_t) std::numeric_limits<int>::max() &&
           processor.restoreState (bytes->data(), (int) bytes->size());
}

namespace
{
Lv2Plugin& plugin (LV2_Handle handle) { return *static_cast<Lv2Plugin*> (handle); }

const LV2_State_Interface stateInterface {
    [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t, const LV2_Feature* const*)
    { return guarded (LV2_STATE_ERR_UNKNOWN, [&] { return plugin (h).save (store, state); }); },
    [] (LV2_Handle h,
        LV2_State_Retrieve_Function retrieve,
        LV2_State_Handle state,
        std::uint32_t,
        const LV2_Feature* const*)
    { return guarded (LV2_STATE_ERR_UNKNOWN, [&] { return plugin (h).restore (retrieve, state); }); },
};

const LV2_Descriptor descriptor {
    PIVOR_LV2_URI,
    [] (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    {
        // The URI map is optional: without it there is no state and no notification.
        const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
        return guarded<LV2_Handle> (nullptr, [&] { return new Lv2Plugin (rate, map); });
    },
    [] (LV2_Handle h, std::uint32_t port, void* data) { plugin (h).connect (port, data); },
    [] (LV2_Handle h) { guarded ([&] { plugin (h).activate(); }); },
    [] (LV2_Handle h, std::uint32_t numFrames) { guarded ([&] { plugin (h).run (numFrames); }); },
    [] (LV2_Handle h) { guarded ([&] { plugin (h).deactivate(); }); },
    [] (LV2_Handle h) { guarded ([&] { delete &plugin (h); }); },
    [] (const char* uri) -> const void*
    { return uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; },
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
