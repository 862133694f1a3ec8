#include "hosting/EmbeddedPanel.h"
#include "hosting/Guarded.h"
#include "hosting/MessageLoop.h"
#include "processor/TonvakAudioProcessor.h"

#include <clap/clap.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>

namespace
{
// The CLAP plug-in: the processor and its editor behind CLAP's C interface, as JUCE's
// wrappers put them behind the VST3's. The host's main thread is JUCE's message thread;
// JUCE's messages run from the host's timer (timer support) and from the main-thread
// calls the host makes anyway.
//
// Parameters are the processor's six, in its order, with the VST3's ids (the same hash
// of each parameter's id), so that a host maps automation between the two. The host's
// values arrive as events with each block, or in a flush between blocks; the editor's
// go back to the host the same ways, inside gestures. All events of a block take effect
// at its start, as a block of the VST3 takes the host's last values: one process call
// is one processed block, with one step of the knobs' ramp.
//
// The state is the processor's own bytes, which the VST3 writes too (followed by data of
// JUCE's wrapper that the processor skips when reading), so a state moves between them.
class PivorClap final : private juce::AudioProcessorParameter::Listener, private juce::AudioProcessorListener
{
public:
    explicit PivorClap (const clap_host* hostToUse)
        : host (hostToUse)
    {
    }

    ~PivorClap() override
    {
        if (processor == nullptr)
            return;
        destroyGui();
        if (timerId != CLAP_INVALID_ID && timers != nullptr)
            timers->unregister_timer (host, timerId);
        processor->removeListener (this);
        for (auto* parameter : processor->getParameters())
            parameter->removeListener (this);
        processor.reset();
    }

    bool init()
    {
        latencyHost = hostExtension<clap_host_latency> (CLAP_EXT_LATENCY);
        paramsHost = hostExtension<clap_host_params> (CLAP_EXT_PARAMS);
        stateHost = hostExtension<clap_host_state> (CLAP_EXT_STATE);
        guiHost = hostExtension<clap_host_gui> (CLAP_EXT_GUI);
        timers = hostExtension<clap_host_timer_support> (CLAP_EXT_TIMER_SUPPORT);
        threadCheck = hostExtension<clap_host_thread_check> (CLAP_EXT_THREAD_CHECK);
        if (timers != nullptr && (timers->register_timer == nullptr || timers->unregister_timer == nullptr))
            timers = nullptr;

        messageLoop.emplace();
        (*messageLoop)->hostTakesOver();
        processor = std::make_unique<TonvakAudioProcessor>();
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            parameters[i] = static_cast<juce::RangedAudioParameter*> (processor->getParameters()[(int) i]);
            parameters[i]->addListener (this);
        }
        processor->addListener (this);

        if (timers != nullptr && !timers->register_timer (host, timerPeriodMs, &timerId))
            timerId = CLAP_INVALID_ID;
        return true;
    }

    // ---- the plug-in ----------------------------------------------------------------

    bool activate (double sampleRate, std::uint32_t maxFrames)
    {
        if (!(sampleRate > 0.0 && sampleRate <= 10.0e6) || maxFrames == 0)
            return false;
        maxBlock = (int) std::min<std::uint32_t> (maxFrames, 1u << 20);
        processor->setPlayConfigDetails (2, 2, sampleRate, maxBlock);
        processor->prepareToPlay (sampleRate, maxBlock);
        active.store (true, std::memory_order_release);
        return true;
    }

    void deactivate()
    {
        if (!active.load (std::memory_order_acquire))
            return;
        active.store (false, std::memory_order_release);
        processor->releaseResources();
    }

    bool startProcessing()
    {
        processing.store (true, std::memory_order_release);
        return true;
    }

    void stopProcessing() { processing.store (false, std::memory_order_release); }

    clap_process_status process (const clap_process& block) noexcept
    {
        takeHostEvents (block.in_events);
        giveEditorEvents (block.out_events);

        // Never before activation (a host's fault): there are no buffers' sizes yet.
        if (!active.load (std::memory_order_acquire) || maxBlock <= 0)
            return CLAP_PROCESS_ERROR;
        if (block.audio_outputs_count < 1 || block.audio_outputs == nullptr)
            return CLAP_PROCESS_CONTINUE;
        auto& out = block.audio_outputs[0];
        const auto channels = std::min<std::uint32_t> (out.channel_count, 2);
        if (out.data32 == nullptr || channels == 0)
            return CLAP_PROCESS_ERROR;
        for (std::uint32_t c = 0; c < channels; ++c)
            if (out.data32[c] == nullptr)
                return CLAP_PROCESS_ERROR;

        // The output takes the input (in place where the host gives the same buffers),
        // then plays through the processor, in pieces no longer than the host promised.
        const auto* in = block.audio_inputs_count > 0 ? block.audio_inputs : nullptr;
        const bool hasInput = in != nullptr && in->data32 != nullptr && in->channel_count > 0;
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            const float* source = hasInput ? in->data32[std::min (c, in->channel_count - 1)] : nullptr;
            if (source == nullptr)
                std::fill (out.data32[c], out.data32[c] + block.frames_count, 0.0f);
            else if (source != out.data32[c])
                std::copy (source, source + block.frames_count, out.data32[c]);
        }
        for (std::uint32_t c = channels; c < out.channel_count; ++c)
            if (out.data32[c] != nullptr)
                std::fill (out.data32[c], out.data32[c] + block.frames_count, 0.0f);

        for (std::uint32_t done = 0; done < block.frames_count;)
        {
            const int frames = (int) std::min<std::uint32_t> (block.frames_count - done, (std::uint32_t) maxBlock);
            std::array<float*, 2> pointers {out.data32[0] + done, out.data32[channels - 1] + done};
            juce::AudioBuffer<float> view (pointers.data(), (int) channels, frames);
            processor->processBlock (view, noMidi);
            done += (std::uint32_t) frames;
        }
        return CLAP_PROCESS_CONTINUE;
    }

    void onMainThreadCallback() { serveMessages(); }

    // ---- parameters -----------------------------------------------------------------

    static clap_id idOf (std::size_t index)
    {
        // As JUCE's VST3 wrapper makes a parameter's id from the processor's.
        return (clap_id) juce::String (parameterTable[index].id).hashCode() & 0x7fffffffu;
    }

    static std::optional<std::size_t> indexOf (clap_id id) noexcept
    {
        for (std::size_t i = 0; i < numParameters; ++i)
            if (ids[i] == id)
                return i;
        return {};
    }

    bool parameterInfo (std::uint32_t index, clap_param_info& info) const
    {
        if (index >= numParameters)
            return false;
        const auto& row = parameterTable[index];
        info = {};
        info.id = ids[index];
        info.flags = CLAP_PARAM_IS_AUTOMATABLE;
        std::snprintf (info.name, sizeof info.name, "%s", row.name);
        info.min_value = row.minimum;
        info.max_value = row.maximum;
        info.default_value = row.defaultValue;
        return true;
    }

    bool parameterValue (clap_id id, double& value) const
    {
        const auto index = indexOf (id);
        if (!index)
            return false;
        const auto& parameter = *parameters[*index];
        value = parameter.convertFrom0to1 (parameter.getValue());
        return true;
    }

    // A value as the VST3 shows it: the parameter's own text.
    bool valueToText (clap_id id, double value, char* text, std::uint32_t capacity) const
    {
        const auto index = indexOf (id);
        if (!index || text == nullptr || capacity == 0 || !std::isfinite (value))
            return false;
        const auto& parameter = *parameters[*index];
        const auto shown = parameter.getText (parameter.convertTo0to1 ((float) value), (int) capacity - 1);
        std::snprintf (text, capacity, "%s", shown.toRawUTF8());
        return true;
    }

    bool textToValue (clap_id id, const char* text, double& value) const
    {
        const auto index = indexOf (id);
        if (!index || text == nullptr)
            return false;
        const auto trimmed = juce::String::fromUTF8 (text).trim();
        if (!trimmed.containsOnly ("0123456789.-+eE") || trimmed.isEmpty())
            return false;
        const auto& parameter = *parameters[*index];
        value = parameter.convertFrom0to1 (parameter.getValueForText (trimmed));
        return true;
    }

    // Between blocks: the host's values, and the editor's for the host.
    void flush (const clap_input_events* in, const clap_output_events* out)
    {
        if (onAudioThread())
        {
            takeHostEvents (in);
            giveEditorEvents (out);
            return;
        }
        const juce::ScopedValueSetter<bool> following (followingTheHost, true);
        forEachParameterEvent (in,
                               [this] (std::size_t index, double value)
                               {
                                   auto& parameter = *parameters[index];
                                   parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) value));
                               });
        giveEditorEvents (out);
    }

    // ---- state, latency, tail, rendering --------------------------------------------

    bool save (const clap_ostream& stream)
    {
        if (stream.write == nullptr)
            return false;
        juce::MemoryBlock bytes;
        processor->getStateInformation (bytes);
        auto* data = static_cast<const char*> (bytes.getData());
        for (std::size_t written = 0; written < bytes.getSize();)
        {
            const auto n = stream.write (&stream, data + written, bytes.getSize() - written);
            if (n <= 0)
                return false;
            written += (std::size_t) n;
        }
        return true;
    }

    bool load (const clap_istream& stream)
    {
        if (stream.read == nullptr)
            return false;
        // A state is a few hundred bytes; anything past this is no state of ours.
        constexpr std::size_t largest = 1u << 24;
        juce::MemoryBlock bytes;
        std::array<char, 4096> chunk;
        for (;;)
        {
            const auto n = stream.read (&stream, chunk.data(), chunk.size());
            if (n < 0 || bytes.getSize() + (std::size_t) n > largest)
                return false;
            if (n == 0)
                break;
            bytes.append (chunk.data(), (std::size_t) n);
        }
        bool restored = false;
        {
            const juce::ScopedValueSetter<bool> following (followingTheHost, true);
            restored = processor->restoreState (bytes.getData(), (int) bytes.getSize());
        }
        if (restored && paramsHost != nullptr && paramsHost->rescan != nullptr)
            paramsHost->rescan (host, CLAP_PARAM_RESCAN_VALUES);
        return restored;
    }

    std::uint32_t latency() const { return (std::uint32_t) std::max (0, processor->getLatencySamples()); }

    // What the filters ring for past the latency, in samples.
    std::uint32_t tail() const
    {
        return (std::uint32_t) Oversampling::tailOf (processor->getOversamplingPlaying(),
                                                     processor->getOversamplingFilters());
    }

    // Offline rendering plays the rendering factor, where one is chosen.
    bool setRendering (clap_plugin_render_mode mode)
    {
        if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
            return false;
        processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
        processor->updateLatency();
        return true;
    }

    // ---- the editor -----------------------------------------------------------------

    // Embedded in the host's X11 window.
    static bool guiSupported (const char* api, bool floating)
    {
        return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && !floating;
    }

    bool createGui (const char* api, bool floating)
    {
        if (!guiSupported (api, floating) || panel != nullptr)
            return false;
        panel = std::make_unique<EmbeddedPanel> (*processor);
        if (timerId == CLAP_INVALID_ID)
            callbacks.startTimer ((int) timerPeriodMs);
        return true;
    }

    void destroyGui()
    {
        callbacks.stopTimer();
        panel.reset();
    }

    // Draws the editor at `scale` device pixels per editor pixel; once the panel is in
    // the host's window, the host is asked for the size that needs.
    bool scaleTo (double scale)
    {
        if (panel == nullptr || !EmbeddedPanel::isSensibleScale (scale))
            return false;
        panel->scaleTo ((float) scale);
        std::uint32_t width = 0, height = 0;
        guiSize (width, height);
        if (panel->isEmbedded() && guiHost != nullptr && guiHost->request_resize != nullptr)
            guiHost->request_resize (host, width, height);
        return true;
    }

    bool guiSize (std::uint32_t& width, std::uint32_t& height) const
    {
        if (panel == nullptr)
            return false;
        width = (std::uint32_t) panel->window().getWidth();
        height = (std::uint32_t) panel->window().getHeight();
        return true;
    }

    // The panel keeps its size at a scale: set_size takes only that one, and
    // adjust_size turns any other into it.
    bool setGuiSize (std::uint32_t width, std::uint32_t height) const
    {
        std::uint32_t w = 0, h = 0;
        return guiSize (w, h) && width == w && height == h;
    }

    bool setParent (const clap_window& parent)
    {
        if (panel == nullptr || parent.api == nullptr || std::strcmp (parent.api, CLAP_WINDOW_API_X11) != 0 ||
            parent.x11 == 0)
            return false;
        panel->embedIn (reinterpret_cast<void*> (parent.x11));
        return true;
    }

    bool showGui (bool visible)
    {
        if (panel == nullptr)
            return false;
        panel->show (visible);
        return true;
    }

    void onTimer (clap_id id)
    {
        if (id == timerId)
            serveMessages();
    }

private:
    template <typename Extension> const Extension* hostExtension (const char* id) const
    {
        return host->get_extension != nullptr ? static_cast<const Extension*> (host->get_extension (host, id))
                                              : nullptr;
    }

    // A flush comes on the audio thread while the plug-in is active and on the main
    // thread otherwise; a host's thread check may say so too. (Only for this: Qtractor
    // 0.9.31 answers "audio thread" on every thread while its engine is inside a
    // process cycle, so main-thread calls are not refused on its word.)
    bool onAudioThread() const
    {
        if (active.load (std::memory_order_acquire))
            return true;
        return threadCheck != nullptr && threadCheck->is_audio_thread != nullptr && threadCheck->is_audio_thread (host);
    }

    // The parameter events among a block's events, as (index, value in the parameter's
    // own range); events of other kinds, for other parameters or with values that are
    // no numbers are passed over.
    template <typename Take> static void forEachParameterEvent (const clap_input_events* in, Take&& take) noexcept
    {
        if (in == nullptr || in->size == nullptr || in->get == nullptr)
            return;
        const auto count = in->size (in);
        for (std::uint32_t e = 0; e < count; ++e)
        {
            const auto* header = in->get (in, e);
            if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID ||
                header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof (clap_event_param_value))
                continue;
            const auto& event = *reinterpret_cast<const clap_event_param_value*> (header);
            const auto index = indexOf (event.param_id);
            if (index && std::isfinite (event.value))
                take (*index, event.value);
        }
    }

    // On the audio thread: the host's values play from the block's first sample. The
    // editor and the parameters' other listeners hear of them on the main thread.
    void takeHostEvents (const clap_input_events* in) noexcept
    {
        forEachParameterEvent (in,
                               [this] (std::size_t index, double value)
                               {
                                   processor->setParameterFromAudioThread (
                                       index, parameters[index]->convertTo0to1 ((float) value));
                                   toTell.fetch_or (1u << index, std::memory_order_release);
                               });
    }

    // What the editor did, for the host, from the editor's queue.
    void giveEditorEvents (const clap_output_events* out) noexcept
    {
        const auto ready = editorEvents.getNumReady();
        if (ready == 0)
            return;
        const auto scope = editorEvents.read (ready);
        const auto give = [&] (int start, int size)
        {
            for (int i = start; i < start + size; ++i)
            {
                const auto& event = editorEventData[(std::size_t) i];
                if (out == nullptr || out->try_push == nullptr)
                    continue;
                if (event.kind == EditorEvent::move)
                {
                    clap_event_param_value value {};
                    value.header = {sizeof value, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                    value.param_id = ids[event.index];
                    value.note_id = value.port_index = value.channel = value.key = -1;
                    value.value = event.value;
                    out->try_push (out, &value.header);
                }
                else
                {
                    clap_event_param_gesture gesture {};
                    gesture.header = {sizeof gesture,
                                      0,
                                      CLAP_CORE_EVENT_SPACE_ID,
                                      (std::uint16_t) (event.kind == EditorEvent::begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                                        : CLAP_EVENT_PARAM_GESTURE_END),
                                      0};
                    gesture.param_id = ids[event.index];
                    out->try_push (out, &gesture.header);
                }
            }
        };
        give (scope.startIndex1, scope.blockSize1);
        give (scope.startIndex2, scope.blockSize2);
    }

    // On the main thread: JUCE's waiting messages, the host's values told to the
    // parameters' listeners (the editor among them), and the panel painted afresh
    // whenever the screen starts to show more of it (no input event may come to ask).
    void serveMessages()
    {
        (*messageLoop)->dispatchPending();
        const auto told = toTell.exchange (0, std::memory_order_acquire);
        if (told != 0)
        {
            const juce::ScopedValueSetter<bool> following (followingTheHost, true);
            for (std::size_t i = 0; i < numParameters; ++i)
                if ((told & (1u << i)) != 0)
                    parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
        }
        if (panel != nullptr)
            panel->paintWhatTheScreenNowShows();
    }

    void queueForHost (std::uint8_t kind, int index, double value)
    {
        if (index < 0 || (std::size_t) index >= numParameters)
            return;
        const auto scope = editorEvents.write (1);
        if (scope.blockSize1 == 1)
            editorEventData[(std::size_t) scope.startIndex1] = {kind, (std::size_t) index, value};
        if (!processing.load (std::memory_order_acquire) && paramsHost != nullptr &&
            paramsHost->request_flush != nullptr)
            paramsHost->request_flush (host);
    }

    // The editor moved a parameter (on the main thread): the host hears of it, unless
    // it was the host's own value.
    void parameterValueChanged (int index, float) override
    {
        if (followingTheHost || index < 0 || (std::size_t) index >= numParameters)
            return;
        const auto& parameter = *parameters[(std::size_t) index];
        queueForHost (EditorEvent::move, index, parameter.convertFrom0to1 (parameter.getValue()));
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        queueForHost (starting ? EditorEvent::begin : EditorEvent::end, index, 0.0);
    }

    // The latency changes with the factor: the host restarts the plug-in to take it
    // (or, while it is not active, hears it at once); a setting chosen on the panel
    // makes the host's session unsaved.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
        {
            if (active.load (std::memory_order_acquire) && host->request_restart != nullptr)
                host->request_restart (host);
            else if (latencyHost != nullptr && latencyHost->changed != nullptr)
                latencyHost->changed (host);
        }
        if (details.nonParameterStateChanged && stateHost != nullptr && stateHost->mark_dirty != nullptr)
            stateHost->mark_dirty (host);
    }

    struct EditorEvent
    {
        enum : std::uint8_t
        {
            move,
            begin,
            end
        };
        std::uint8_t kind = move;
        std::size_t index = 0;
        double value = 0.0;
    };

    static constexpr std::uint32_t timerPeriodMs = 16;
    static inline const std::array<clap_id, numParameters> ids = []
    {
        std::array<clap_id, numParameters> made {};
        for (std::size_t i = 0; i < numParameters; ++i)
            made[i] = idOf (i);
        return made;
    }();

    const clap_host* const host;
    const clap_host_latency* latencyHost = nullptr;
    const clap_host_params* paramsHost = nullptr;
    const clap_host_state* stateHost = nullptr;
    const clap_host_gui* guiHost = nullptr;
    const clap_host_timer_support* timers = nullptr;
    const clap_host_thread_check* threadCheck = nullptr;
    clap_id timerId = CLAP_INVALID_ID;

    std::optional<juce::SharedResourcePointer<MessageLoop>> messageLoop;
    std::unique_ptr<TonvakAudioProcessor> processor;
    std::array<juce::RangedAudioParameter*, numParameters> parameters {};
    juce::MidiBuffer noMidi;
    int maxBlock = 0;
    std::atomic<bool> active {false};
    std::atomic<bool> processing {false};

    // The parameters the host set on the audio thread whose listeners are yet to hear.
    std::atomic<unsigned> toTell {0};
    bool followingTheHost = false;

    // The editor's moves and gestures, from the main thread to the next block or flush.
    static constexpr int editorQueueSize = 512;
    juce::AbstractFifo editorEvents {editorQueueSize};
    std::array<EditorEvent, editorQueueSize> editorEventData {};

    // Where the host has no timers for the plug-in, the panel asks for the host's
    // main-thread callback as often, from a thread of its own.
    struct Callbacks : juce::HighResolutionTimer
    {
        explicit Callbacks (const clap_host* h)
            : host (h)
        {
        }
        ~Callbacks() override { stopTimer(); }
        void hiResTimerCallback() override
        {
            if (host->request_callback != nullptr)
                host->request_callback (host);
        }
        const clap_host* const host;
    } callbacks {host};

    std::unique_ptr<EmbeddedPanel> panel;
};

// ---- C entry points -----------------------------------------------------------------

PivorClap& self (const clap_plugin* plugin) { return *static_cast<PivorClap*> (plugin->plugin_data); }

const char* const features[] = {
    CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION, CLAP_PLUGIN_FEATURE_STEREO, nullptr};

const clap_plugin_descriptor descriptor {
    CLAP_VERSION_INIT,
    PIVOR_CLAP_ID,
    "Pivor",
    PIVOR_COMPANY,
    PIVOR_MAKER_URL,
    PIVOR_MAKER_URL,
    PIVOR_MAKER_URL,
    PIVOR_VERSION,
    "Stereo waveshaping distortion: a sine fold and a tanh saturation, in either order",
    features,
};

const clap_plugin_audio_ports audioPorts {
    [] (const clap_plugin*, bool) -> std::uint32_t { return 1; },
    [] (const clap_plugin*, std::uint32_t index, bool isInput, clap_audio_port_info* info)
    {
        if (index != 0 || info == nullptr)
            return false;
        *info = {};
        info->id = 0;
        std::snprintf (info->name, sizeof info->name, "%s", isInput ? "Input" : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = 0;
        return true;
    },
};

const clap_plugin_params params {
    [] (const clap_plugin*) -> std::uint32_t { return (std::uint32_t) numParameters; },
    [] (const clap_plugin* p, std::uint32_t index, clap_param_info* info)
    { return info != nullptr && guarded (false, [&] { return self (p).parameterInfo (index, *info); }); },
    [] (const clap_plugin* p, clap_id id, double* value)
    { return value != nullptr && guarded (false, [&] { return self (p).parameterValue (id, *value); }); },
    [] (const clap_plugin* p, clap_id id, double value, char* text, std::uint32_t capacity)
    { return guarded (false, [&] { return self (p).valueToText (id, value, text, capacity); }); },
    [] (const clap_plugin* p, clap_id id, const char* text, double* value)
    { return value != nullptr && guarded (false, [&] { return self (p).textToValue (id, text, *value); }); },
    [] (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
    { guarded ([&] { self (p).flush (in, out); }); },
};

const clap_plugin_state state {
    [] (const clap_plugin* p, const clap_ostream* stream)
    { return stream != nullptr && guarded (false, [&] { return self (p).save (*stream); }); },
    [] (const clap_plugin* p, const clap_istream* stream)
    { return stream != nullptr && guarded (false, [&] { return self (p).load (*stream); }); },
};

const clap_plugin_latency latency {[] (const clap_plugin* p)
                                   { return guarded<std::uint32_t> (0, [&] { return self (p).latency(); }); }};

const clap_plugin_tail tail {[] (const clap_plugin* p)
                             { return guarded<std::uint32_t> (0, [&] { return self (p).tail(); }); }};

const clap_plugin_render render {
    [] (const clap_plugin*) { return false; },
    [] (const clap_plugin* p, clap_plugin_render_mode mode)
    { return guarded (false, [&] { return self (p).setRendering (mode); }); },
};

const clap_plugin_timer_support timerSupport {[] (const clap_plugin* p, clap_id id)
                                              { guarded ([&] { self (p).onTimer (id); }); }};

const clap_plugin_gui gui {
    [] (const clap_plugin* p, const char* api, bool floating)
    { return guarded (false, [&] { return self (p).guiSupported (api, floating); }); },
    [] (const clap_plugin*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    },
    [] (const clap_plugin* p, const char* api, bool floating)
    { return guarded (false, [&] { return self (p).createGui (api, floating); }); },
    [] (const clap_plugin* p) { guarded ([&] { self (p).destroyGui(); }); },
    [] (const clap_plugin* p, double scale) { return guarded (false, [&] { return self (p).scaleTo (scale); }); },
    [] (const clap_plugin* p, std::uint32_t* width, std::uint32_t* height)
    {
        return width != nullptr && height != nullptr &&
               guarded (false, [&] { return self (p).guiSize (*width, *height); });
    },
    [] (const clap_plugin*) { return false; },
    [] (const clap_plugin*, clap_gui_resize_hints* hints)
    {
        // The panel keeps its size at a scale, so its shape too.
        if (hints == nullptr)
            return false;
        *hints = {false, false, true, 1, 1};
        return true;
    },
    [] (const clap_plugin* p, std::uint32_t* width, std::uint32_t* height)
    {
        return width != nullptr && height != nullptr &&
               guarded (false, [&] { return self (p).guiSize (*width, *height); });
    },
    [] (const clap_plugin* p, std::uint32_t width, std::uint32_t height)
    { return guarded (false, [&] { return self (p).setGuiSize (width, height); }); },
    [] (const clap_plugin* p, const clap_window* window)
    { return window != nullptr && guarded (false, [&] { return self (p).setParent (*window); }); },
    [] (const clap_plugin*, const clap_window*) { return false; },
    [] (const clap_plugin*, const char*) {},
    [] (const clap_plugin* p) { return guarded (false, [&] { return self (p).showGui (true); }); },
    [] (const clap_plugin* p) { return guarded (false, [&] { return self (p).showGui (false); }); },
};

const void* extension (const clap_plugin*, const char* id)
{
    if (id == nullptr)
        return nullptr;
    const std::pair<const char*, const void*> extensions[] = {
        {CLAP_EXT_AUDIO_PORTS, &audioPorts},
        {CLAP_EXT_PARAMS, &params},
        {CLAP_EXT_STATE, &state},
        {CLAP_EXT_LATENCY, &latency},
        {CLAP_EXT_TAIL, &tail},
        {CLAP_EXT_RENDER, &render},
        {CLAP_EXT_TIMER_SUPPORT, &timerSupport},
        {CLAP_EXT_GUI, &gui},
    };
    for (const auto& [name, table] : extensions)
        if (std::strcmp (id, name) == 0)
            return table;
    return nullptr;
}

const clap_plugin* create (const clap_plugin_factory*, const clap_host* host, const char* id)
{
    if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0 ||
        !clap_version_is_compatible (host->clap_version))
        return nullptr;
    return guarded<const clap_plugin*> (
        nullptr,
        [&]
        {
            auto instance = std::make_unique<PivorClap> (host);
            auto* plugin = new clap_plugin {};
            plugin->desc = &descriptor;
            plugin->plugin_data = instance.release();
            plugin->init = [] (const clap_plugin* p) { return guarded (false, [&] { return self (p).init(); }); };
            plugin->destroy = [] (const clap_plugin* p)
            {
                guarded ([&] { delete &self (p); });
                delete p;
            };
            plugin->activate = [] (const clap_plugin* p, double rate, std::uint32_t, std::uint32_t maxFrames)
            { return guarded (false, [&] { return self (p).activate (rate, maxFrames); }); };
            plugin->deactivate = [] (const clap_plugin* p) { guarded ([&] { self (p).deactivate(); }); };
            plugin->start_processing = [] (const clap_plugin* p) { return self (p).startProcessing(); };
            plugin->stop_processing = [] (const clap_plugin* p) { self (p).stopProcessing(); };
            // Nothing to clear that activation does not: the filters start afresh then.
            plugin->reset = [] (const clap_plugin*) {};
            plugin->process = [] (const clap_plugin* p, const clap_process* block) -> clap_process_status
            { return block != nullptr ? self (p).process (*block) : CLAP_PROCESS_ERROR; };
            plugin->get_extension = extension;
            plugin->on_main_thread = [] (const clap_plugin* p) { guarded ([&] { self (p).onMainThreadCallback(); }); };
            return plugin;
        });
}

const clap_plugin_factory factory {
    [] (const clap_plugin_factory*) -> std::uint32_t { return 1; },
    [] (const clap_plugin_factory*, std::uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    create,
};
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void*
    { return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; },
};
