#include "Lv2Plugin.h"
#include "Features.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstring>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// prepareToPlay's block size is not used by the processor, and LV2 hosts may send
// any block size; this is only what the processor reports when asked.
constexpr int nominalBlockSize = 1024;

std::unique_ptr<juce::AudioProcessor> createProcessor()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

LV2_URID mapUri (const LV2_URID_Map& map, const juce::String& uri) { return map.map (map.handle, uri.toRawUTF8()); }
} // namespace

Lv2Plugin::Lv2Plugin (double rate, const LV2_URID_Map& map)
    : processor (createProcessor()),
      sampleRate (rate),
      stateKey (mapUri (map, juce::String (PIVOR_LV2_URI) + Lv2Ports::stateKeySuffix)),
      stringType (mapUri (map, LV2_ATOM__String))
{
    const auto& all = processor->getParameters();
    jassert ((std::size_t) all.size() == numParameters);
    for (std::size_t i = 0; i < numParameters; ++i)
        parameters[i] = static_cast<juce::RangedAudioParameter*> (all[(int) i]);

    takenControls.fill (std::numeric_limits<float>::quiet_NaN());
    processor->setRateAndBufferSizeDetails (sampleRate, nominalBlockSize);
}

void Lv2Plugin::connect (std::uint32_t port, void* data)
{
    using namespace Lv2Ports;

    if (port >= numPorts)
        return; // not a port of ours
    if (port >= firstControl)
        controls[port - firstControl] = static_cast<const float*> (data);
    else if (port >= firstAudioOutput)
        outputs[port - firstAudioOutput] = static_cast<float*> (data);
    else
        inputs[port - firstAudioInput] = static_cast<const float*> (data);
}

void Lv2Plugin::activate() { processor->prepareToPlay (sampleRate, nominalBlockSize); }

void Lv2Plugin::deactivate() { processor->releaseResources(); }

void Lv2Plugin::takeChangedControls()
{
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        if (controls[i] == nullptr)
            continue;

        // A port may hold anything a host writes; a value that is not a number
        // would poison every sample after it, so it is left untaken.
        const float value = *controls[i];
        if (!std::isfinite (value) || value == takenControls[i])
            continue;

        takenControls[i] = value;
        auto& parameter = *parameters[i];
        const float normalised = parameter.convertTo0to1 (value);
        if (normalised != parameter.getValue())
            parameter.setValueNotifyingHost (normalised);
    }
}

void Lv2Plugin::run (std::uint32_t numFrames)
{
    takeChangedControls();

    // A call without frames only updates the controls: it is not a block, so the
    // knobs' smoothing does not take a step for it.
    if (numFrames == 0)
        return;

    for (std::size_t c = 0; c < Lv2Ports::numAudioChannels; ++c)
    {
        if (inputs[c] == nullptr || outputs[c] == nullptr)
            return; // a host must connect every audio port before running

        // Hosts may run the plug-in in place (input and output on one buffer).
        if (outputs[c] != inputs[c])
            std::memmove (outputs[c], inputs[c], numFrames * sizeof (float));
    }

    // The buffer refers to the host's output buffers: no copy and no allocation.
    juce::AudioBuffer<float> buffer (outputs.data(), (int) outputs.size(), (int) numFrames);
    processor->processBlock (buffer, noMidi);
}

LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);
    const auto text = bytes.toBase64Encoding();
    return store (handle,
                  stateKey,
                  text.toRawUTF8(),
                  text.getNumBytesAsUTF8() + 1,
                  stringType,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, stateKey, &size, &type, &flags));

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    juce::MemoryBlock bytes;
    if (!bytes.fromBase64Encoding (juce::String::fromUTF8 (data, (int) strnlen (data, size))))
        return LV2_STATE_ERR_UNKNOWN;

    // Bytes that are not a state of ours leave the parameters as they are.
    processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
    return LV2_STATE_SUCCESS;
}

namespace
{
Lv2Plugin& plugin (LV2_Handle handle) { return *static_cast<Lv2Plugin*> (handle); }

const LV2_State_Interface stateInterface {
    [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t, const LV2_Feature* const*)
    { return plugin (h).save (store, state); },
    [] (LV2_Handle h,
        LV2_State_Retrieve_Function retrieve,
        LV2_State_Handle state,
        std::uint32_t,
        const LV2_Feature* const*) { return plugin (h).restore (retrieve, state); },
};

const LV2_Descriptor descriptor {
    PIVOR_LV2_URI,
    [] (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    {
        const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
        if (map == nullptr)
            return nullptr; // declared as required: the state's key and type need it
        return new Lv2Plugin (rate, *map);
    },
    [] (LV2_Handle h, std::uint32_t port, void* data) { plugin (h).connect (port, data); },
    [] (LV2_Handle h) { plugin (h).activate(); },
    [] (LV2_Handle h, std::uint32_t numFrames) { plugin (h).run (numFrames); },
    [] (LV2_Handle h) { plugin (h).deactivate(); },
    [] (LV2_Handle h) { delete &plugin (h); },
    [] (const char* uri) -> const void*
    { return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; },
};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
