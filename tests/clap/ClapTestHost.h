/*
 * Loads a plug-in binary, makes one instance and drives it from a test through activation, blocks,
 * flushes, states and timers. The test's calls go out through the plug-in's C function tables; the
 * plug-in's calls come back to captureless lambdas, which find their object again through ctx or
 * host_data and note what was asked. Requests for a restart, a flush or a callback are only
 * counted, and are served when the test calls restart(), flush() or runMainThread(). Events travel
 * both ways as raw bytes in an EventList. activate() has to succeed before process() is called.
 */
#pragma once

// A CLAP host of the tests' own, as small as a host can be while offering what Pivor
// uses: Pivor.clap loaded with dlopen, one instance, the host's extensions for the
// thread check, timers, parameters, state, latency and the GUI, each of which records
// what the plug-in asked of it. The test's thread is the main thread; process() may be
// called from another, which then is the audio thread.

#include <clap/clap.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ClapTest
{
// The events of one block or flush, both ways.
struct EventList
{
    // One byte buffer per event, since events differ in size by type. They stay in the order they
    // were added and nothing sorts them, so add them by rising time, as CLAP expects of a block's
    // input.
    std::vector<std::vector<std::uint8_t>> events;

    // The header is the first member of a larger event and its size counts the whole event, so the
    // bytes behind the header are copied too. Pass the header inside its event, not a bare copy of
    // it, or the read runs past the end.
    void add (const clap_event_header& header)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (&header);
        events.emplace_back (bytes, bytes + header.size);
    }

    void addValue (clap_id id, double value, std::uint32_t time = 0)
    {
        clap_event_param_value e {};
        e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        // In CLAP -1 is the wildcard, so the value addresses the parameter as a whole and not one
        // note, port, channel or key.
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.value = value;
        add (e.header);
    }

    // The reference points into the list's own bytes and holds until that event is removed. The
    // index must be below events.size().
    const clap_event_header& at (std::size_t i) const
    {
        return *reinterpret_cast<const clap_event_header*> (events[i].data());
    }

    // The ctx of both tables is this object's address, which is how the captureless lambdas reach
    // the list.
    clap_input_events in {this,
                          [] (const clap_input_events* list) -> std::uint32_t
                          { return (std::uint32_t) static_cast<const EventList*> (list->ctx)->events.size(); },
                          [] (const clap_input_events* list, std::uint32_t i) -> const clap_event_header*
                          { return &static_cast<const EventList*> (list->ctx)->at (i); }};
    // Takes whatever is pushed and copies it, which allocates memory on the calling thread; a test
    // that counts heap calls in process() must hand in a fixed list of its own instead.
    clap_output_events out {this,
                            [] (const clap_output_events* list, const clap_event_header* event)
                            {
                                static_cast<EventList*> (list->ctx)->add (*event);
                                return true;
                            }};

    EventList() = default;
    // A copy's tables would still point at the first list. Deleting the copy also rules out
    // moving, so a container has to hold these lists by pointer.
    EventList (const EventList&) = delete;
    EventList& operator= (const EventList&) = delete;
};

// An event the plug-in sent: a parameter's value, or a gesture's start or end.
struct SentEvent
{
    std::uint16_t type;
    clap_id id;
    // Stays 0.0 for a gesture, which carries no value.
    double value;
};

// Keeps the order in which the plug-in sent the events and passes over types other than values and
// gestures.
inline std::vector<SentEvent> sentEvents (const EventList& list)
{
    std::vector<SentEvent> sent;
    for (std::size_t i = 0; i < list.events.size(); ++i)
    {
        const auto& h = list.at (i);
        if (h.type == CLAP_EVENT_PARAM_VALUE)
        {
            // The type was checked first, and add() stored the full event, so the bytes behind the
            // header are there to be read.
            const auto& e = reinterpret_cast<const clap_event_param_value&> (h);
            sent.push_back ({h.type, e.param_id, e.value});
        }
        else if (h.type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h.type == CLAP_EVENT_PARAM_GESTURE_END)
            sent.push_back ({h.type, reinterpret_cast<const clap_event_param_gesture&> (h).param_id, 0.0});
    }
    return sent;
}

class Host
{
public:
    // What the plug-in asked of the host.
    std::atomic<int> restartsRequested {0}, callbacksRequested {0}, flushesRequested {0};
    // Plain integers suffice here because CLAP lets a plug-in make these three calls on the main
    // thread only, while the atomic counters above may be raised from other threads.
    int latencyChanges = 0, dirtyMarks = 0, valueRescans = 0;
    // Width and height of each request, in the order they came.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizesRequested;
    // The host offers timers (or not, as Qtractor's scanner does not).
    bool offersTimers = true;

    explicit Host (const std::string& path, bool withTimers = true)
        : offersTimers (withTimers)
    {
        // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a test, and
        // RTLD_LOCAL keeps the plug-in's symbols out of those of libraries loaded later.
        library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            throw std::runtime_error (std::string ("dlopen: ") + dlerror());
        entry = static_cast<const clap_plugin_entry*> (dlsym (library, "clap_entry"));
        if (entry == nullptr || !entry->init (path.c_str()))
            throw std::runtime_error ("no clap_entry, or its init failed");
        factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr || factory->get_plugin_count (factory) != 1)
            throw std::runtime_error ("no factory with one plug-in");
        descriptor = factory->get_plugin_descriptor (factory, 0);
        // The plug-in receives the address of a member, so the Host has to stay in place and
        // outlive the instance. The callbacks may already be used from here on, as all members are
        // set up before the constructor's body runs.
        plugin = factory->create_plugin (factory, &host, descriptor->id);
        if (plugin == nullptr || !plugin->init (plugin))
            throw std::runtime_error ("the plug-in was not created");
        // CLAP forbids asking for extensions before the plug-in's init. One that the plug-in lacks
        // leaves its pointer null.
        params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
        state = extension<clap_plugin_state> (CLAP_EXT_STATE);
        latency = extension<clap_plugin_latency> (CLAP_EXT_LATENCY);
        tail = extension<clap_plugin_tail> (CLAP_EXT_TAIL);
        render = extension<clap_plugin_render> (CLAP_EXT_RENDER);
        gui = extension<clap_plugin_gui> (CLAP_EXT_GUI);
        ports = extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
        timerSupport = extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT);
    }

    // Undoes the set-up in reverse order. The library goes last, since the code of destroy and
    // deinit lives in it.
    ~Host()
    {
        if (plugin != nullptr)
        {
            if (processing)
                plugin->stop_processing (plugin);
            if (active)
                plugin->deactivate (plugin);
            plugin->destroy (plugin);
        }
        if (entry != nullptr)
            entry->deinit();
        if (library != nullptr)
            dlclose (library);
    }

    // Nothing checks that the type fits the id; the caller must pair them correctly.
    template <typename Extension> const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    // Remembers rate and block size for restart(). Later blocks must hold no more than
    // largestBlock frames.
    bool activate (double sampleRate = 48000.0, std::uint32_t largestBlock = 512)
    {
        rate = sampleRate;
        maxFrames = largestBlock;
        active = plugin->activate (plugin, rate, 1, maxFrames);
        // If only start_processing fails, active stays true, so that deactivate() still undoes the
        // activation.
        processing = active && plugin->start_processing (plugin);
        return processing;
    }

    // The flags make a second call do nothing.
    void deactivate()
    {
        if (processing)
            plugin->stop_processing (plugin);
        if (active)
            plugin->deactivate (plugin);
        active = processing = false;
    }

    // A restart, as the host makes it when the plug-in asks for one.
    bool restart()
    {
        deactivate();
        // Cleared before activating, so a request made during the new activation still counts.
        restartsRequested = 0;
        return activate (rate, maxFrames);
    }

    // One block through the plug-in, in place on two channels, with events.
    clap_process_status
    process (float* left, float* right, std::uint32_t frames, EventList* in = nullptr, EventList* out = nullptr)
    {
        return process (left, right, frames, in != nullptr ? &in->in : nullptr, out != nullptr ? &out->out : nullptr);
    }

    // A null list is replaced by noEvents, so the plug-in gets valid tables in either case.
    clap_process_status process (
        float* left, float* right, std::uint32_t frames, const clap_input_events* in, const clap_output_events* out)
    {
        // Whichever thread called last counts as the audio thread in the thread check, so blocks
        // must come from one thread at a time.
        audioThread = std::this_thread::get_id();
        float* channels[2] = {left, right};
        // Input and output share the channel pointers, so the result overwrites the samples passed
        // in.
        clap_audio_buffer input {channels, nullptr, 2, 0, 0};
        clap_audio_buffer output {channels, nullptr, 2, 0, 0};
        clap_process block {};
        // Frames processed before this block: 0, 256, 512 for blocks of 256. A restart does not
        // set it back.
        block.steady_time = steadyTime;
        block.frames_count = frames;
        block.audio_inputs = &input;
        block.audio_outputs = &output;
        block.audio_inputs_count = block.audio_outputs_count = 1;
        block.in_events = in != nullptr ? in : &noEvents.in;
        block.out_events = out != nullptr ? out : &noEvents.out;
        steadyTime += frames;
        const auto status = plugin->process (plugin, &block);
        // Events sent without an output list land in noEvents, which also serves as the empty
        // input; left there, they would come back to the plug-in in the next block.
        noEvents.events.clear();
        return status;
    }

    // The parameters' values through a flush on the main thread, as between blocks.
    void flush (EventList& in, EventList& out)
    {
        params->flush (plugin, &in.in, &out.out);
        flushesRequested = 0;
    }

    double value (clap_id id) const
    {
        // Returned as it is if the plug-in writes no value.
        double v = -1.0;
        params->get_value (plugin, id, &v);
        return v;
    }

    // Compares the exact name and gives CLAP_INVALID_ID when no parameter bears it.
    clap_id idOf (const char* name) const
    {
        for (std::uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info info {};
            if (params->get_info (plugin, i, &info) && std::strcmp (info.name, name) == 0)
                return info.id;
        }
        return CLAP_INVALID_ID;
    }

    // An empty result means that the plug-in reported failure.
    std::vector<std::uint8_t> save() const
    {
        std::vector<std::uint8_t> bytes;
        clap_ostream stream {&bytes,
                             [] (const clap_ostream* s, const void* data, std::uint64_t size) -> std::int64_t
                             {
                                 // A host that takes a few bytes at a time.
                                 size = std::min<std::uint64_t> (size, 7);
                                 auto& b = *static_cast<std::vector<std::uint8_t>*> (s->ctx);
                                 b.insert (b.end(), (const std::uint8_t*) data, (const std::uint8_t*) data + size);
                                 return (std::int64_t) size;
                             }};
        if (!state->save (plugin, &stream))
            bytes.clear();
        return bytes;
    }

    bool load (const std::vector<std::uint8_t>& bytes)
    {
        struct Reader
        {
            const std::vector<std::uint8_t>& bytes;
            std::size_t at = 0;
        } reader {bytes};
        clap_istream stream {&reader,
                             [] (const clap_istream* s, void* data, std::uint64_t size) -> std::int64_t
                             {
                                 auto& r = *static_cast<Reader*> (s->ctx);
                                 // The least of what is asked, what is left and 5, so a state of
                                 // 12 bytes arrives as 5, 5 and 2. The next read gives 0, the end
                                 // of the stream.
                                 size = std::min<std::uint64_t> ({size, r.bytes.size() - r.at, 5});
                                 if (size == 0)
                                     return 0;
                                 std::memcpy (data, r.bytes.data() + r.at, size);
                                 r.at += size;
                                 return (std::int64_t) size;
                             }};
        return state->load (plugin, &stream);
    }

    // Runs the plug-in's timers and main-thread callbacks, as a host's main loop does.
    void runMainThread()
    {
        // Fires each registered timer once per call, whatever its period. A timer must not
        // register or unregister timers from on_timer, as that would change the list under this
        // loop.
        for (const auto id : timerIds)
            timerSupport->on_timer (plugin, id);
        // Several requests collapse into one call, and one made during on_main_thread waits for
        // the next round.
        if (callbacksRequested.exchange (0) > 0)
            plugin->on_main_thread (plugin);
    }

    void runMainThreadFor (int milliseconds)
    {
        // Whole rounds of 10 ms: 300 gives 30 rounds, 25 gives 2, and less than 10 gives none.
        for (int i = 0; i < milliseconds / 10; ++i)
        {
            runMainThread();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    const clap_plugin_descriptor* descriptor = nullptr;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_latency* latency = nullptr;
    const clap_plugin_tail* tail = nullptr;
    const clap_plugin_render* render = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_audio_ports* ports = nullptr;
    const clap_plugin_timer_support* timerSupport = nullptr;
    std::vector<clap_id> timerIds;
    // Periods in order of registration; unregistering a timer leaves its period here.
    std::vector<std::uint32_t> timerPeriods;

private:
    static Host& of (const clap_host* h) { return *static_cast<Host*> (h->host_data); }

    static const void* hostExtension (const clap_host* h, const char* id)
    {
        auto& self = of (h);
        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
            return &self.threadCheck;
        // A null here tells the plug-in that it has to do without timers.
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return self.offersTimers ? &self.timers : nullptr;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &self.hostParams;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &self.hostState;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
            return &self.hostLatency;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &self.hostGui;
        return nullptr;
    }

    void* library = nullptr;
    // The thread that constructs the Host is the main thread from then on.
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id audioThread;
    bool active = false, processing = false;
    double rate = 48000.0;
    std::uint32_t maxFrames = 512;
    std::int64_t steadyTime = 0;
    EventList noEvents;

    // A request to process is ignored, because the test itself decides when blocks run.
    clap_host host {CLAP_VERSION_INIT,
                    this,
                    "Pivor's test host",
                    "Pivor",
                    "https://example.org/",
                    "1",
                    hostExtension,
                    [] (const clap_host* h) { ++of (h).restartsRequested; },
                    [] (const clap_host*) {},
                    [] (const clap_host* h) { ++of (h).callbacksRequested; }};

    // Both answers are true at once when the test's own thread calls process().
    clap_host_thread_check threadCheck {
        [] (const clap_host* h) { return std::this_thread::get_id() == of (h).mainThread; },
        [] (const clap_host* h) { return std::this_thread::get_id() == of (h).audioThread; }};

    clap_host_timer_support timers {[] (const clap_host* h, std::uint32_t period, clap_id* id)
                                    {
                                        auto& self = of (h);
                                        *id = (clap_id) self.timerIds.size() + 100;
                                        self.timerIds.push_back (*id);
                                        self.timerPeriods.push_back (period);
                                        return true;
                                    },
                                    [] (const clap_host* h, clap_id id)
                                    {
                                        auto& ids = of (h).timerIds;
                                        const auto before = ids.size();
                                        ids.erase (std::remove (ids.begin(), ids.end(), id), ids.end());
                                        // False when no timer had that id.
                                        return ids.size() < before;
                                    }};

    // Counts only rescans that include the values flag.
    clap_host_params hostParams {[] (const clap_host* h, clap_param_rescan_flags flags)
                                 { of (h).valueRescans += (flags & CLAP_PARAM_RESCAN_VALUES) != 0 ? 1 : 0; },
                                 [] (const clap_host*, clap_id, clap_param_clear_flags) {},
                                 [] (const clap_host* h) { ++of (h).flushesRequested; }};

    clap_host_state hostState {[] (const clap_host* h) { ++of (h).dirtyMarks; }};
    clap_host_latency hostLatency {[] (const clap_host* h) { ++of (h).latencyChanges; }};
    // A resize is noted and accepted, but no window changes here; requests to show or hide are
    // refused.
    clap_host_gui hostGui {[] (const clap_host*) {},
                           [] (const clap_host* h, std::uint32_t w, std::uint32_t height)
                           {
                               of (h).resizesRequested.emplace_back (w, height);
                               return true;
                           },
                           [] (const clap_host*) { return false; },
                           [] (const clap_host*) { return false; },
                           [] (const clap_host*, bool) {}};
};
} // namespace ClapTest
