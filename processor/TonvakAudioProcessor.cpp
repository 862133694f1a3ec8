#include "TonvakAudioProcessor.h"

#include <algorithm>
#include <cmath>

#include "ParameterIds.h"
#include "StateFormat.h"
#include "editor/StandalonePanel.h"

namespace
{
std::atomic<float>& valueCell (juce::AudioProcessorValueTreeState& apvts, const char* id)
{
    auto* cell = apvts.getRawParameterValue (id);
    jassert (cell != nullptr);
    return *cell;
}

// The child of a state tree that the parameter tree takes a parameter's value from:
// of any type, and of several with the parameter's id, the last.
juce::ValueTree holderOf (const juce::ValueTree& tree, const juce::String& id)
{
    juce::ValueTree holder;
    for (const auto& child : tree)
        if (child.getProperty (StateFormat::idProperty).toString() == id)
            holder = child;
    return holder;
}
} // namespace

TonvakAudioProcessor::TonvakAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, StateFormat::stateType, createParameterLayout()),
      driveValue (valueCell (apvts, ParameterIds::drive)),
      inputValue (valueCell (apvts, ParameterIds::input)),
      outputValue (valueCell (apvts, ParameterIds::output)),
      fmValue (valueCell (apvts, ParameterIds::fm)),
      algoValue (valueCell (apvts, ParameterIds::algo)),
      bypassValue (valueCell (apvts, ParameterIds::bypass))
{
    for (std::size_t i = 0; i < numParameters; ++i)
        valueCells[i] = &valueCell (apvts, parameterTable[i].id);
}

juce::AudioProcessorValueTreeState::ParameterLayout TonvakAudioProcessor::createParameterLayout()
{
    // The order of creation is the parameters' index order as hosts see it. The
    // constructor used gives each a linear range with the table's 0.01 interval.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    for (const auto& row : parameterTable)
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID {row.id, 0}, row.name, row.minimum, row.maximum, row.defaultValue));

    return {parameters.begin(), parameters.end()};
}

const juce::String TonvakAudioProcessor::getName() const { return "Pivor"; }

void TonvakAudioProcessor::prepareToPlay (double sampleRate, int)
{
    knobs.prepare (sampleRate);

    // A restarted device starts the oversampling filters afresh.
    pipeline.prepare (sampleRate);
}

void TonvakAudioProcessor::releaseResources() {}

void TonvakAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void TonvakAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void TonvakAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    const NoDenormals noDenormals;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int channel = numIn; channel < numOut; ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto now = knobs.next ({driveValue.load (std::memory_order_relaxed),
                                  inputValue.load (std::memory_order_relaxed),
                                  outputValue.load (std::memory_order_relaxed),
                                  fmValue.load (std::memory_order_relaxed)});

    pipeline.process (buffer.getArrayOfWritePointers(), numIn, numSamples, now, bypassValue, algoValue, hostBypassed);
}

void TonvakAudioProcessor::setOversampling (int factor)
{
    const int before = getOversampling();
    applyOversampling (factor, getOversamplingFilters(), getRenderingOversampling());
    if (getOversampling() != before)
        tellHostOfAChoice();
}

void TonvakAudioProcessor::setOversamplingFilters (Oversampling::FilterKind kind)
{
    const auto before = getOversamplingFilters();
    applyOversampling (getOversampling(), kind, getRenderingOversampling());
    if (getOversamplingFilters() != before)
        tellHostOfAChoice();
}

void TonvakAudioProcessor::setRenderingOversampling (int factor)
{
    const int before = getRenderingOversampling();
    applyOversampling (getOversampling(), getOversamplingFilters(), factor);
    if (getRenderingOversampling() != before)
        tellHostOfAChoice();
}

void TonvakAudioProcessor::tellHostOfAChoice()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void TonvakAudioProcessor::applyOversampling (int factor, Oversampling::FilterKind kind, int renderingFactor)
{
    pipeline.setFactor (factor);
    pipeline.setFilters (kind);
    pipeline.setRenderingFactor (renderingFactor);
    updateLatency();
}

void TonvakAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    AudioProcessor::setNonRealtime (isNonRealtime);
    pipeline.setRendering (isNonRealtime);
}

void TonvakAudioProcessor::updateLatency()
{
    // A host may restore a state on its own thread while the watch looks on the
    // message thread; one at a time. Never on the audio thread.
    const std::lock_guard<std::mutex> oneAtATime (latencyReport);
    setLatencySamples (Oversampling::latencyOf (pipeline.factorToRunAt(), getOversamplingFilters()));
}

bool TonvakAudioProcessor::useProcessingPath (ProcessingPath::Path path)
{
    if (!ProcessingPath::isAvailable (path))
        return false;
    pipeline.setPath (path);
    return true;
}

double TonvakAudioProcessor::getTailLengthSeconds() const
{
    // What the filters ring for past the latency; nothing when off. Before the host has
    // named a rate, the lowest usual one gives the longest time.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    return Oversampling::tailOf (pipeline.factorToRunAt(), getOversamplingFilters()) / rate;
}
bool TonvakAudioProcessor::isRamping() const noexcept { return knobs.isRamping(); }

bool TonvakAudioProcessor::acceptsMidi() const { return false; }
bool TonvakAudioProcessor::producesMidi() const { return false; }
bool TonvakAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TonvakAudioProcessor::createEditor()
{
    // The app's window holds the panel in a frame that keeps the window its size.
    if (wrapperType == wrapperType_Standalone)
        return new StandalonePanel (*this);
    return new TonvakAudioProcessorEditor (*this);
}

bool TonvakAudioProcessor::hasEditor() const { return true; }

int TonvakAudioProcessor::getNumPrograms() { return 1; }
int TonvakAudioProcessor::getCurrentProgram() { return 0; }
void TonvakAudioProcessor::setCurrentProgram (int) {}
const juce::String TonvakAudioProcessor::getProgramName (int) { return {}; }
void TonvakAudioProcessor::changeProgramName (int, const juce::String&) {}

void TonvakAudioProcessor::applyPreset (const Preset& preset)
{
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        auto& parameter = *static_cast<juce::RangedAudioParameter*> (getParameters()[(int) i]);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (preset.values[i]));
        parameter.endChangeGesture();
    }
    setOversampling (preset.oversampling);
    setOversamplingFilters (preset.filters);
}

void TonvakAudioProcessor::setParameterFromAudioThread (std::size_t index, float normalisedValue) noexcept
{
    auto& parameter = *static_cast<juce::RangedAudioParameter*> (getParameters()[(int) index]);
    static_cast<juce::AudioProcessorParameter&> (parameter).setValue (normalisedValue);
    // What the parameter tree would store in the value cell: the value, snapped.
    valueCells[index]->store (parameter.convertFrom0to1 (parameter.getValue()), std::memory_order_relaxed);
}

void TonvakAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState() takes the parameters' latest values into the tree first, and is
    // safe when a host asks from a thread other than the message thread.
    auto state = apvts.copyState();

    // But the tree copies a value only when the parameter's listeners hear of it, and
    // a value set from the audio thread is in the value cell before they do; once it
    // is, the parameter tree sees nothing new to copy. So the child that holds each
    // parameter (the last with its id, as the tree reads them) is given the value that
    // plays, where it differs.
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        auto holder = holderOf (state, parameterTable[i].id);
        const float playing = valueCells[i]->load (std::memory_order_relaxed);
        if (holder.isValid() && (float) holder.getProperty (StateFormat::valueProperty) != playing)
            holder.setProperty (StateFormat::valueProperty, playing, nullptr);
    }

    // The oversampling is stored only where it is not the default, so that a state
    // saved without it is the same bytes as before there was a choice; any loader
    // reads the parameters from the children as ever.
    const auto storeUnlessDefault = [&state] (const juce::Identifier& property, const juce::var& value, bool isDefault)
    {
        if (isDefault)
            state.removeProperty (property, nullptr);
        else
            state.setProperty (property, value, nullptr);
    };
    storeUnlessDefault (StateFormat::oversamplingProperty, getOversampling(), getOversampling() == 1);
    storeUnlessDefault (StateFormat::filtersProperty,
                        StateFormat::lowLatencyFilters,
                        getOversamplingFilters() == Oversampling::FilterKind::linearPhase);
    storeUnlessDefault (StateFormat::renderingProperty, getRenderingOversampling(), getRenderingOversampling() == 1);

    juce::MemoryOutputStream stream (destData, true);
    state.writeToStream (stream);
}

void TonvakAudioProcessor::setStateInformation (const void* data, int sizeInBytes) { restoreState (data, sizeInBytes); }

bool TonvakAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    // Bytes that do not decode to a tree, or to one whose parameter children are of
    // the wrong kind, are ignored and the parameters keep their values. Any other
    // tree becomes the state, whatever its type; each parameter whose id it holds
    // takes the stored value.
    if (sizeInBytes <= 0)
        return false;

    auto read = StateFormat::readTree (data, (size_t) sizeInBytes);
    if (!read)
        return false;
    auto& [tree, contents] = *read;

    // A parameter the tree lacks keeps its value, but the parameter tree then gives it
    // a child without a "value" and writes none until the parameter next changes: the
    // next save would hold no value for it and the restore after that would reset it
    // to its default. So the tree is given each missing parameter's current value.
    for (auto* parameter : getParameters())
    {
        const auto& id = static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        if (!holderOf (tree, id).isValid())
            tree.appendChild (juce::ValueTree ("PARAM",
                                               {{StateFormat::idProperty, id},
                                                {StateFormat::valueProperty, apvts.getRawParameterValue (id)->load()}}),
                              nullptr);
    }

    // A stored value that is not a finite number would reach the audio as NaN (or
    // infinity) and never leave it; such a value is bad data, and the parameter keeps
    // its current value. The parameter tree takes a value from any child with the
    // parameter's id, so every such child is looked at.
    for (auto child : tree)
    {
        const auto id = child.getProperty (StateFormat::idProperty).toString();
        if (apvts.getParameter (id) != nullptr && child.hasProperty (StateFormat::valueProperty) &&
            !std::isfinite ((float) child.getProperty (StateFormat::valueProperty)))
            child.setProperty (StateFormat::valueProperty, apvts.getRawParameterValue (id)->load(), nullptr);
    }

    apvts.replaceState (tree);
    applyOversampling (contents.oversampling, contents.filters, contents.renderingOversampling);
    return true;
}

bool TonvakAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TonvakAudioProcessor(); }
