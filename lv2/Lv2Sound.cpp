#include "Lv2Sound.h"
#include "Features.h"
#include "StateText.h"
#include "dsp/NoDenormals.h"
#include "processor/SavedTree.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace
{
// Where each parameter is in the parameter table.
constexpr std::size_t indexOf (const char* id) { return (std::size_t) (&parameterRow (id) - parameterTable.data()); }
constexpr std::size_t driveAt = indexOf (ParameterIds::drive), inputAt = indexOf (ParameterIds::input),
                      outputAt = indexOf (ParameterIds::output), fmAt = indexOf (ParameterIds::fm),
                      algoAt = indexOf (ParameterIds::algo), bypassAt = indexOf (ParameterIds::bypass);

// The rates a plug-in may be made at: any a host plays audio at, and no rate that is
// no rate (0, negative, not a number), at which the ramps and fades would be undefined.
constexpr double highestRate = 10.0e6;

LV2_URID mapUri (const LV2_URID_Map* map, const std::string& uri)
{
    return map != nullptr ? map->map (map->handle, uri.c_str()) : 0;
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

Lv2Sound::Lv2Sound (double rate, const LV2_URID_Map* map)
    : sampleRate (rate),
      messages (map),
      stateKey (mapUri (map, std::string (PIVOR_LV2_URI) + Lv2Ports::stateKeySuffix)),
      intType (mapUri (map, LV2_ATOM__Int)),
      longType (mapUri (map, LV2_ATOM__Long)),
      stringType (mapUri (map, LV2_ATOM__String))
{
    for (std::size_t i = 0; i < numParameters; ++i)
        values[i].store (parameterTable[i].defaultValue, std::memory_order_relaxed);
}

void Lv2Sound::connect (std::uint32_t port, void* data) noexcept
{
    using namespace Lv2Ports;

    if (port >= numPorts)
        return; // not a port of ours
    if (port == control)
        controlIn = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == enabled)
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

void Lv2Sound::activate() noexcept
{
    // As the processor prepares to play: a restarted host starts the filters afresh.
    knobs.prepare (sampleRate);
    pipeline.prepare (sampleRate);
    // Whoever listens (the UI, a host's generic view) hears what plays.
    reportAll();
    reportRate.store (true, std::memory_order_release);
}

int Lv2Sound::setting (Lv2Ports::Setting s) const noexcept
{
    switch (s)
    {
        case Lv2Ports::oversamplingSetting: return pipeline.factor();
        case Lv2Ports::filtersSetting:
            return pipeline.filters() == Oversampling::FilterKind::lowLatency ? Lv2Ports::lowLatencyFilters : 0;
        case Lv2Ports::renderingSetting:
        case Lv2Ports::numSettings: break;
    }
    return pipeline.renderingFactor();
}

bool Lv2Sound::setSetting (Lv2Ports::Setting s, double value) noexcept
{
    if (!(std::abs (value) <= 1 << 20) || value != std::floor (value))
        return false;
    const int v = (int) value;
    switch (s)
    {
        case Lv2Ports::oversamplingSetting:
            if (!Oversampling::isFactor (v))
                return false;
            pipeline.setFactor (v);
            return true;
        case Lv2Ports::filtersSetting:
            if (v != 0 && v != Lv2Ports::lowLatencyFilters)
                return false;
            pipeline.setFilters (v == Lv2Ports::lowLatencyFilters ? Oversampling::FilterKind::lowLatency
                                                                  : Oversampling::FilterKind::linearPhase);
            return true;
        case Lv2Ports::renderingSetting:
        case Lv2Ports::numSettings: break;
    }
    if (!Oversampling::isRenderingFactor (v))
        return false;
    pipeline.setRenderingFactor (v);
    return true;
}

void Lv2Sound::readMessages() noexcept
{
    messages.forEachIn (controlIn,
                        [this] (const Lv2Messages::Message& m)
                        {
                            if (m.kind == Lv2Messages::Message::set && m.setting)
                            {
                                const int before = setting (*m.setting);
                                if (setSetting (*m.setting, m.value) && setting (*m.setting) != before)
                                    stateChanged.store (true, std::memory_order_release);
                                // Reported whatever became of it, so that a view that
                                // offered a value not on offer shows what plays.
                                toReport.fetch_or (1u << *m.setting, std::memory_order_acq_rel);
                            }
                            else if (m.kind == Lv2Messages::Message::get)
                            {
                                if (m.setting)
                                    toReport.fetch_or (1u << *m.setting, std::memory_order_acq_rel);
                                else
                                    reportAll();
                                reportRate.store (true, std::memory_order_release);
                            }
                        });
}

void Lv2Sound::takePorts() noexcept
{
    if (restored.pending.exchange (false, std::memory_order_acq_rel))
    {
        bool allDefaults = true;
        for (std::size_t i = 0; i < numParameters; ++i)
            allDefaults = allDefaults && (controls[i] == nullptr || *controls[i] == parameterTable[i].defaultValue);
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            held[i] = allDefaults && !restored.keeps[i].load (std::memory_order_relaxed);
            if (held[i])
            {
                values[i].store (playedValue (parameterTable[i], restored.values[i].load (std::memory_order_relaxed)),
                                 std::memory_order_relaxed);
                heldPort[i] = controls[i] != nullptr ? *controls[i] : parameterTable[i].defaultValue;
            }
        }
    }

    for (std::size_t i = 0; i < numParameters; ++i)
    {
        // A port may hold anything a host writes; a value that is not a number would
        // poison every sample after it, so it is left untaken.
        if (controls[i] == nullptr || !std::isfinite (*controls[i]))
            continue;
        const float port = *controls[i];
        if (held[i])
        {
            if (port == heldPort[i])
                continue;
            held[i] = false;
        }
        values[i].store (playedValue (parameterTable[i], port), std::memory_order_relaxed);
    }
}

void Lv2Sound::run (std::uint32_t numFrames) noexcept
{
    readMessages();
    takePorts();
    // Unconnected, the host plays in real time.
    pipeline.setRendering (freeWheelingIn != nullptr && *freeWheelingIn > 0.5f);
    reportLatency();
    writeNotifications();

    // A call without frames only updates the controls: it is not a block, so the
    // knobs' ramp does not take a step for it.
    if (numFrames == 0)
        return;

    // A host must connect every audio port before running.
    for (std::size_t c = 0; c < Lv2Ports::numAudioChannels; ++c)
        if (inputs[c] == nullptr || outputs[c] == nullptr)
            return;

    copyInputsToOutputs (inputs, outputs, numFrames);

    const auto value = [this] (std::size_t i) { return values[i].load (std::memory_order_relaxed); };
    const auto now = knobs.next ({value (driveAt), value (inputAt), value (outputAt), value (fmAt)});

    // The host's bypass holds while its enabled port is below one half (a value that is
    // not a number leaves the plug-in enabled, as unconnected).
    const bool hostBypassed = enabledIn != nullptr && *enabledIn < 0.5f;
    const NoDenormals noDenormals;
    pipeline.process (outputs.data(),
                      (int) outputs.size(),
                      (int) std::min<std::uint32_t> (numFrames, (std::uint32_t) std::numeric_limits<int>::max()),
                      now,
                      Switches::Reader (values[bypassAt], values[algoAt]),
                      hostBypassed);
    reportLatency(); // the block took up the oversampling chosen meanwhile, if any
}

void Lv2Sound::reportLatency() noexcept
{
    if (latencyOut != nullptr)
        *latencyOut = (float) pipeline.latencyInUse();
}

void Lv2Sound::writeNotifications() noexcept
{
    // Nothing, or the state's change and the settings' reports, each at frame 0.
    Lv2Messages::SequenceWriter writer (messages, notifyOut);
    if (!messages.canType() || notifyOut == nullptr)
        return;

    if (stateChanged.load (std::memory_order_acquire) && writer.stateChanged())
        stateChanged.store (false, std::memory_order_release);

    const unsigned reports = toReport.exchange (0, std::memory_order_acq_rel);
    unsigned unsent = 0;
    for (unsigned s = 0; s < Lv2Ports::numSettings; ++s)
        if ((reports & (1u << s)) != 0 && !writer.set ((Lv2Ports::Setting) s, setting ((Lv2Ports::Setting) s)))
            unsent |= 1u << s;
    if (unsent != 0)
        toReport.fetch_or (unsent, std::memory_order_acq_rel); // no room now: the next run

    if (reportRate.load (std::memory_order_acquire) && writer.sampleRate (sampleRate))
        reportRate.store (false, std::memory_order_release);
}

LV2_State_Status Lv2Sound::save (LV2_State_Store_Function store, LV2_State_Handle handle) const
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    for (unsigned s = 0; s < Lv2Ports::numSettings; ++s)
    {
        const std::int32_t value = setting ((Lv2Ports::Setting) s);
        const auto status = store (handle,
                                   messages.settingUrid ((Lv2Ports::Setting) s),
                                   &value,
                                   sizeof value,
                                   intType,
                                   LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        if (status != LV2_STATE_SUCCESS)
            return status;
    }
    return LV2_STATE_SUCCESS;
}

LV2_State_Status Lv2Sound::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    // The settings as typed properties (states and presets since they were LV2
    // parameters, and the factory presets); an integer of either size.
    std::array<std::optional<std::int64_t>, Lv2Ports::numSettings> typed;
    for (unsigned s = 0; s < Lv2Ports::numSettings; ++s)
    {
        std::size_t size = 0;
        std::uint32_t type = 0, flags = 0;
        const void* value = retrieve (handle, messages.settingUrid ((Lv2Ports::Setting) s), &size, &type, &flags);
        if (value == nullptr)
            continue;
        if (type == intType && size == sizeof (std::int32_t))
            typed[s] = *static_cast<const std::int32_t*> (value);
        else if (type == longType && size == sizeof (std::int64_t))
            typed[s] = *static_cast<const std::int64_t*> (value);
    }

    // The processor's whole tree as text, as the builds with JUCE inside saved it.
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* text = static_cast<const char*> (retrieve (handle, stateKey, &size, &type, &flags));
    if (text == nullptr && std::none_of (typed.begin(), typed.end(), [] (const auto& t) { return t.has_value(); }))
        return LV2_STATE_ERR_NO_PROPERTY;
    if (text != nullptr && type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    if (text != nullptr)
    {
        // Bytes that are not a state of ours leave everything as it is.
        const auto bytes = StateText::decode (text, size);
        const auto contents = bytes ? SavedTree::read (bytes->data(), bytes->size()) : std::nullopt;
        if (!contents)
            return LV2_STATE_ERR_UNKNOWN;

        for (std::size_t i = 0; i < numParameters; ++i)
        {
            restored.values[i].store (contents->parameters[i].value, std::memory_order_relaxed);
            restored.keeps[i].store (contents->parameters[i].keeps, std::memory_order_relaxed);
        }
        restored.pending.store (true, std::memory_order_release);
        pipeline.setFactor (contents->oversampling);
        pipeline.setFilters (contents->filters);
        pipeline.setRenderingFactor (contents->renderingOversampling);
    }

    // Typed settings win; values not on offer (a damaged or a future state) mean the
    // defaults.
    const std::int64_t defaults[] = {1, 0, 1};
    for (unsigned s = 0; s < Lv2Ports::numSettings; ++s)
        if (typed[s] && !setSetting ((Lv2Ports::Setting) s, (double) *typed[s]))
            setSetting ((Lv2Ports::Setting) s, (double) defaults[s]);

    reportAll();
    return LV2_STATE_SUCCESS;
}

namespace
{
Lv2Sound& sound (LV2_Handle handle) { return *static_cast<Lv2Sound*> (handle); }

const LV2_State_Interface stateInterface {
    [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t, const LV2_Feature* const*)
    { return guarded (LV2_STATE_ERR_UNKNOWN, [&] { return sound (h).save (store, state); }); },
    [] (LV2_Handle h,
        LV2_State_Retrieve_Function retrieve,
        LV2_State_Handle state,
        std::uint32_t,
        const LV2_Feature* const*)
    { return guarded (LV2_STATE_ERR_UNKNOWN, [&] { return sound (h).restore (retrieve, state); }); },
};

const LV2_Descriptor descriptor {
    PIVOR_LV2_URI,
    [] (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    {
        // The URI map is optional: without it there is no state, no setting and no
        // notification.
        const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
        if (!(rate > 0.0 && rate <= highestRate))
            return nullptr;
        return guarded<LV2_Handle> (nullptr, [&] { return new Lv2Sound (rate, map); });
    },
    [] (LV2_Handle h, std::uint32_t port, void* data) { sound (h).connect (port, data); },
    [] (LV2_Handle h) { sound (h).activate(); },
    [] (LV2_Handle h, std::uint32_t numFrames) { sound (h).run (numFrames); },
    [] (LV2_Handle) {},
    [] (LV2_Handle h) { delete &sound (h); },
    [] (const char* uri) -> const void*
    { return uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; },
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
