// The LV2 bundle in real hosts: lilv (the library most LV2 hosts read bundles with)
// reads its metadata, and Debian's lv2file sets the control ports from its command
// line and renders a file through it.

#include "helpers/ParameterOracle.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/Reference.h"
#include "helpers/Snapped.h"
#include "helpers/Tolerance.h"
#include "helpers/UridMap.h"
#include "helpers/WavFiles.h"
#include "lv2/Lv2Ports.h"
#include "processor/Presets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <map>
#include <set>
#include <tuple>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int rampSteps = 24; // floor(0.0005 s x 48 kHz)

struct TempFolder
{
    juce::File folder = juce::File::createTempFile ("pivor-lv2");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

struct Render
{
    const char* what;
    std::vector<const char*> parameters; // as lv2file takes them: symbol:value
    float drive, input, output, fm;
    bool algo2, bypass;
};
// The bundle in the build, read by lilv as a host reads it.
struct TheBundle
{
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, PIVOR_LV2_FOLDER "/Pivor.lv2/");
    LilvNode* uri = lilv_new_uri (world, PIVOR_LV2_URI);
    const LilvPlugin* plugin = nullptr;

    TheBundle()
    {
        lilv_world_load_bundle (world, bundle);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    }
    ~TheBundle()
    {
        lilv_node_free (bundle);
        lilv_node_free (uri);
        lilv_world_free (world);
    }
    TheBundle (const TheBundle&) = delete;
    TheBundle& operator= (const TheBundle&) = delete;
};
} // namespace

namespace
{
// lilv's port-value callback for a preset: the value into the host's port buffer.
struct PresetPorts
{
    const LilvPlugin* plugin;
    std::vector<float>& values;
};

void setPortValue (const char* symbol, void* data, const void* value, std::uint32_t size, std::uint32_t type)
{
    auto& ports = *static_cast<PresetPorts*> (data);
    juce::ignoreUnused (type);
    for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports (ports.plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (ports.plugin, i);
        if (std::string (lilv_node_as_string (lilv_port_get_symbol (ports.plugin, port))) == symbol &&
            size == sizeof (float))
            ports.values[i] = *static_cast<const float*> (value);
    }
}
} // namespace

namespace
{
// Runs a host program on the bundle in the build; the standard output and error.
juce::String runHost (const juce::StringArray& arguments, int* status)
{
    juce::StringArray command {"env", "LV2_PATH=" PIVOR_LV2_FOLDER};
    // A plug-in built with AddressSanitizer needs its run-time loaded into the host
    // first; the host's own leaks are not looked for.
    if (const char* preload = std::getenv ("PIVOR_HOST_PRELOAD"))
        command.addArray ({"LD_PRELOAD=" + juce::String (preload), "ASAN_OPTIONS=detect_leaks=0"});
    command.addArray (arguments);
    juce::ChildProcess host;
    if (!host.start (command))
        return *status = -1, "cannot start " + arguments[0];
    const auto log = host.readAllProcessOutput();
    host.waitForProcessToFinish (60000);
    *status = (int) host.getExitCode();
    return log;
}

// A fresh instance as a host makes one from a saved session or a preset: its controls
// at their defaults, activated, then the state restored, the ports' values and the
// plug-in's own state.
struct RestoredInstance
{
    const LilvPlugin* plugin;
    std::vector<float> ports;
    float latency = -1.0f;
    LilvInstance* instance;

    RestoredInstance (const LilvPlugin* p, const LilvState* state, const LV2_Feature* const* features)
        : plugin (p),
          ports (lilv_plugin_get_num_ports (p)),
          instance (lilv_plugin_instantiate (p, sampleRate, features))
    {
        std::vector<float> minimum (ports.size()), maximum (ports.size());
        lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), ports.data());
        for (std::uint32_t c = Lv2Ports::firstControl; c < Lv2Ports::latency; ++c)
            lilv_instance_connect_port (instance, c, &ports[c]);
        lilv_instance_connect_port (instance, Lv2Ports::latency, &latency);
        lilv_instance_activate (instance);
        PresetPorts restoredPorts {plugin, ports};
        lilv_state_restore (state, instance, setPortValue, &restoredPorts, 0, features);
    }

    ~RestoredInstance()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    float control (std::size_t parameter) const { return ports[Lv2Ports::controlPort (parameter)]; }

    // Runs 40 blocks of the test signal through the instance and the processor: every
    // sample the same.
    void expectPlaysAs (ProcessorHarness& h, const std::string& what)
    {
        h.prepare (sampleRate, blockSize);
        const auto input = testSignal (2, blockSize * 40);
        std::array<std::vector<float>, 2> in, out;
        for (int block = 0; block < 40; ++block)
        {
            juce::AudioBuffer<float> expected (2, blockSize);
            for (std::uint32_t c = 0; c < 2; ++c)
            {
                in[c].assign (input.getReadPointer ((int) c, block * blockSize),
                              input.getReadPointer ((int) c, block * blockSize) + blockSize);
                out[c].assign ((std::size_t) blockSize, 0.0f);
                lilv_instance_connect_port (instance, Lv2Ports::firstAudioInput + c, in[c].data());
                lilv_instance_connect_port (instance, Lv2Ports::firstAudioOutput + c, out[c].data());
                expected.copyFrom ((int) c, 0, in[c].data(), blockSize);
            }
            lilv_instance_run (instance, (std::uint32_t) blockSize);
            h.process (expected);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (
                    std::memcmp (out[(std::size_t) c].data(), expected.getReadPointer (c), blockSize * sizeof (float)),
                    0)
                    << what << ", block " << block << " channel " << c;
        }
    }
};
} // namespace

TEST (Lv2Host, MetadataOffersEveryParameterAsAControlPort)
{
    const TheBundle loaded;
    auto* world = loaded.world;
    const auto* plugin = loaded.plugin;
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (lilv_plugin_verify (plugin));

    auto* audio = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    auto* control = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    auto* in = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    auto* out = lilv_new_uri (world, LILV_URI_OUTPUT_PORT);
    auto* toggled = lilv_new_uri (world, LV2_CORE__toggled);
    auto* enabled = lilv_new_uri (world, LV2_CORE_PREFIX "enabled");
    auto* enumeration = lilv_new_uri (world, LV2_CORE__enumeration);
    auto* unit = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#unit");
    auto* coef = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#coef");
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, in, nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, out, nullptr), 2u);
    // A control input per parameter, then the free-wheeling input and the host's
    // bypass (enabled, 1 by default), each designated and optional.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, control, in, nullptr), std::size (oracleParameters) + 2);
    auto* freeWheeling = lilv_new_uri (world, LV2_CORE__freeWheeling);
    auto* optional = lilv_new_uri (world, LV2_CORE__connectionOptional);
    std::vector<float> minimum (lilv_plugin_get_num_ports (plugin)), maximum (minimum.size()),
        defaults (minimum.size());
    lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());
    for (auto [designation, symbol, byDefault] :
         {std::tuple {freeWheeling, "freewheel", 0.0f}, std::tuple {enabled, "enabled", 1.0f}})
    {
        const auto* port = lilv_plugin_get_port_by_designation (plugin, in, designation);
        ASSERT_NE (port, nullptr) << symbol;
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), symbol);
        EXPECT_TRUE (lilv_port_has_property (plugin, port, optional)) << symbol;
        EXPECT_TRUE (lilv_port_has_property (plugin, port, toggled)) << symbol;
        EXPECT_EQ (defaults[lilv_port_get_index (plugin, port)], byDefault) << symbol;
        EXPECT_GT (lilv_port_get_index (plugin, port), lilv_plugin_get_latency_port_index (plugin)) << symbol;
    }
    // Nothing is required of a host: without a URI map Pivor plays (lv2proc and
    // ecasound offer none).
    auto* required = lilv_plugin_get_required_features (plugin);
    EXPECT_EQ (lilv_nodes_size (required), 0u);
    lilv_nodes_free (required);
    // The one control output reports the latency that oversampling adds; the
    // notification output is an optional atom port.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, control, out, nullptr), 1u);
    ASSERT_TRUE (lilv_plugin_has_latency (plugin));
    const auto latencyPort = lilv_plugin_get_latency_port_index (plugin);
    auto* latencySymbol = lilv_port_get_symbol (plugin, lilv_plugin_get_port_by_index (plugin, latencyPort));
    EXPECT_STREQ (lilv_node_as_string (latencySymbol), "latency");
    auto* notifySymbol = lilv_new_string (world, "notify");
    const auto* notify = lilv_plugin_get_port_by_symbol (plugin, notifySymbol);
    ASSERT_NE (notify, nullptr);
    EXPECT_TRUE (lilv_port_has_property (plugin, notify, optional));
    for (auto* node : {freeWheeling, optional, notifySymbol})
        lilv_node_free (node);
    for (const auto& p : oracleParameters)
    {
        auto* symbol = lilv_new_string (world, p.id);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr) << p.id;
        EXPECT_TRUE (lilv_port_is_a (plugin, port, control) && lilv_port_is_a (plugin, port, in)) << p.id;

        auto* name = lilv_port_get_name (plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), p.name);
        lilv_node_free (name);
        const auto index = lilv_port_get_index (plugin, port);
        EXPECT_EQ (minimum[index], p.minimum) << p.id;
        EXPECT_EQ (maximum[index], p.maximum) << p.id;
        EXPECT_EQ (defaults[index], p.defaultValue) << p.id;
        // Bypass is a switch, which hosts show as a button; Algo a choice of two named
        // algorithms; Input and Output gains. Pivor's Bypass is an ordinary parameter,
        // not the host's bypass switch.
        EXPECT_FALSE (lilv_port_has_property (plugin, port, enabled)) << p.id;
        const std::string id = p.id;
        EXPECT_EQ (lilv_port_has_property (plugin, port, toggled), id == "bypass") << p.id;
        EXPECT_EQ (lilv_port_has_property (plugin, port, enumeration), id == "button") << p.id;
        auto* points = lilv_port_get_scale_points (plugin, port);
        std::map<float, std::string> named;
        LILV_FOREACH (scale_points, i, points)
        {
            const auto* point = lilv_scale_points_get (points, i);
            named[lilv_node_as_float (lilv_scale_point_get_value (point))] =
                lilv_node_as_string (lilv_scale_point_get_label (point));
        }
        lilv_scale_points_free (points);
        EXPECT_EQ (named,
                   (id == "button" ? std::map<float, std::string> {{0.0f, "Algorithm 1"}, {1.0f, "Algorithm 2"}}
                                   : std::map<float, std::string> {}))
            << p.id;
        auto* units = lilv_port_get_value (plugin, port, unit);
        EXPECT_EQ (units != nullptr && lilv_node_equals (lilv_nodes_get_first (units), coef),
                   id == "amp" || id == "make")
            << p.id;
        lilv_nodes_free (units);
    }

    // Versions: LV2 takes odd ones for development releases, which hosts may hide, so
    // MAJOR.MINOR.PATCH is given as minor 2 x (100 x MAJOR + MINOR), micro 2 x PATCH.
    int major = 0, minorPart = 0, patch = 0;
    std::sscanf (PIVOR_VERSION, "%d.%d.%d", &major, &minorPart, &patch);
    const auto versionOf = [&] (const char* predicate)
    {
        auto* node = lilv_new_uri (world, predicate);
        auto* values = lilv_plugin_get_value (plugin, node);
        const int value = values != nullptr ? lilv_node_as_int (lilv_nodes_get_first (values)) : -1;
        lilv_nodes_free (values);
        lilv_node_free (node);
        return value;
    };
    EXPECT_EQ (versionOf (LV2_CORE__minorVersion), 2 * (100 * major + minorPart));
    EXPECT_EQ (versionOf (LV2_CORE__microVersion), 2 * patch);

    // The settings that no port holds: an optional atom input (the control port) takes
    // patch messages, and each setting is an LV2 parameter the host may write, an
    // integer with its choices named.
    auto* atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* controlDesignation = lilv_new_uri (world, LV2_CORE__control);
    const auto* controlIn = lilv_plugin_get_port_by_designation (plugin, in, controlDesignation);
    ASSERT_NE (controlIn, nullptr);
    EXPECT_TRUE (lilv_port_is_a (plugin, controlIn, atomPort));
    EXPECT_EQ (lilv_port_get_index (plugin, controlIn), Lv2Ports::control);
    auto* patchMessage = lilv_new_uri (world, LV2_PATCH__Message);
    EXPECT_TRUE (lilv_port_supports_event (plugin, controlIn, patchMessage));
    EXPECT_TRUE (lilv_port_supports_event (plugin, notify, patchMessage));
    auto* optionalAgain = lilv_new_uri (world, LV2_CORE__connectionOptional);
    EXPECT_TRUE (lilv_port_has_property (plugin, controlIn, optionalAgain));
    auto* writable = lilv_new_uri (world, LV2_PATCH__writable);
    auto* writables = lilv_plugin_get_value (plugin, writable);
    auto* rdfsLabel = lilv_new_uri (world, LILV_NS_RDFS "label");
    auto* rdfsRange = lilv_new_uri (world, LILV_NS_RDFS "range");
    auto* rdfValue = lilv_new_uri (world, LILV_NS_RDF "value");
    auto* scalePoint = lilv_new_uri (world, LV2_CORE__scalePoint);
    auto* atomInt = lilv_new_uri (world, LV2_ATOM__Int);
    std::map<std::string, std::pair<std::string, std::map<int, std::string>>> settings;
    LILV_FOREACH (nodes, i, writables)
    {
        const auto* setting = lilv_nodes_get (writables, i);
        auto* labelNode = lilv_world_get (world, setting, rdfsLabel, nullptr);
        EXPECT_TRUE (lilv_world_ask (world, setting, rdfsRange, atomInt));
        std::map<int, std::string> choices;
        auto* points = lilv_world_find_nodes (world, setting, scalePoint, nullptr);
        LILV_FOREACH (nodes, k, points)
        {
            const auto* point = lilv_nodes_get (points, k);
            auto* value = lilv_world_get (world, point, rdfValue, nullptr);
            auto* name = lilv_world_get (world, point, rdfsLabel, nullptr);
            choices[lilv_node_as_int (value)] = lilv_node_as_string (name);
            lilv_node_free (value);
            lilv_node_free (name);
        }
        lilv_nodes_free (points);
        settings[lilv_node_as_uri (setting)] = {lilv_node_as_string (labelNode), choices};
        lilv_node_free (labelNode);
    }
    const std::string uri = PIVOR_LV2_URI;
    using Choices = std::map<int, std::string>;
    const std::map<std::string, std::pair<std::string, Choices>> expectedSettings {
        {uri + "#oversampling",
         {"Oversampling", {{1, "Off"}, {2, "2x"}, {4, "4x"}, {8, "8x"}, {16, "16x"}, {32, "32x"}, {64, "64x"}}}},
        {uri + "#filters", {"Filters", {{0, "Linear phase"}, {1, "Low latency"}}}},
        {uri + "#renderingOversampling",
         {"When rendering", {{1, "Same as playback"}, {16, "16x"}, {32, "32x"}, {64, "64x"}}}},
    };
    EXPECT_EQ (settings, expectedSettings);
    lilv_nodes_free (writables);
    for (auto* node : {atomPort,
                       controlDesignation,
                       patchMessage,
                       optionalAgain,
                       writable,
                       rdfsLabel,
                       rdfsRange,
                       rdfValue,
                       scalePoint,
                       atomInt})
        lilv_node_free (node);

    // The editor, embedded in the host's window, in a binary of its own that needs
    // nothing of the plug-in's memory.
    auto* uis = lilv_plugin_get_uis (plugin);
    auto* x11 = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/ui#X11UI");
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_STREQ (lilv_node_as_uri (lilv_ui_get_uri (ui)), PIVOR_LV2_URI ":UI");
    EXPECT_TRUE (lilv_ui_is_a (ui, x11));
    const std::string uiBinary = lilv_node_as_uri (lilv_ui_get_binary_uri (ui)),
                      soundBinary = lilv_node_as_uri (lilv_plugin_get_library_uri (plugin));
    EXPECT_TRUE (uiBinary.size() > 10 && uiBinary.substr (uiBinary.size() - 10) == "PivorUI.so") << uiBinary;
    EXPECT_TRUE (soundBinary.size() > 9 && soundBinary.substr (soundBinary.size() - 9) == "/Pivor.so") << soundBinary;
    auto* requiredFeature = lilv_new_uri (world, LV2_CORE__requiredFeature);
    auto* uiRequires = lilv_world_find_nodes (world, lilv_ui_get_uri (ui), requiredFeature, nullptr);
    std::set<std::string> uiRequired;
    LILV_FOREACH (nodes, i, uiRequires)
    uiRequired.insert (lilv_node_as_uri (lilv_nodes_get (uiRequires, i)));
    EXPECT_EQ (uiRequired, (std::set<std::string> {LV2_UI__idleInterface, LV2_UI__parent}));
    lilv_nodes_free (uiRequires);

    lilv_uis_free (uis);
    for (auto* node : {audio, control, in, out, toggled, enabled, enumeration, unit, coef, x11, requiredFeature})
        lilv_node_free (node);
}

namespace
{
// The shared libraries an ELF shared object names as NEEDED, read from its dynamic
// section as the dynamic loader reads it.
std::vector<std::string> neededBy (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) || bytes.getSize() < sizeof (Elf64_Ehdr))
        return {};
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    const auto& header = *reinterpret_cast<const Elf64_Ehdr*> (data);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (data + header.e_shoff);
    std::vector<std::string> needed;
    for (int s = 0; s < header.e_shnum; ++s)
    {
        if (sections[s].sh_type != SHT_DYNAMIC)
            continue;
        const auto& strings = sections[sections[s].sh_link];
        for (const auto* entry = reinterpret_cast<const Elf64_Dyn*> (data + sections[s].sh_offset);
             entry->d_tag != DT_NULL;
             ++entry)
            if (entry->d_tag == DT_NEEDED)
                needed.emplace_back (reinterpret_cast<const char*> (data + strings.sh_offset + entry->d_un.d_val));
    }
    return needed;
}
} // namespace

TEST (Lv2Host, TheSoundBinaryNeedsOnlyTheRuntimeAndPlaysWithoutADisplay)
{
    // The plug-in's binary holds the sound alone: no JUCE, no GUI toolkit, no image or
    // font library, so a host with no display (a pedalboard, a server) loads it.
    const juce::File binary (PIVOR_LV2_FOLDER "/Pivor.lv2/Pivor.so");
    const auto needed = neededBy (binary);
    ASSERT_FALSE (needed.empty());
#if PIVOR_SANITIZED
    // The sanitizers' builds carry their run-time and their instrumentation.
    const bool asBuiltForUsers = false;
#else
    const bool asBuiltForUsers = true;
#endif
    const std::set<std::string> runtime {"libc.so.6", "libm.so.6", "libmvec.so.1", "libstdc++.so.6", "libgcc_s.so.1"};
    for (const auto& library : needed)
        EXPECT_TRUE (runtime.count (library) == 1 || !asBuiltForUsers) << "the sound needs " << library;
    EXPECT_TRUE (binary.getSize() < 1024 * 1024 || !asBuiltForUsers) << binary.getSize() << " bytes";
    std::printf ("Pivor.so: %lld bytes, needs", (long long) binary.getSize());
    for (const auto& library : needed)
        std::printf (" %s", library.c_str());
    std::printf ("\n");

    // lv2file with no display at all renders as it does with one.
    TempFolder temp;
    const auto in = temp.folder.getChildFile ("in.wav"), out = temp.folder.getChildFile ("out.wav");
    ASSERT_TRUE (writeFloatWav (in, testSignal (2, blockSize * 4), sampleRate));
    int status = 0;
    const auto log = runHost ({"env",
                               "-u",
                               "DISPLAY",
                               "-u",
                               "WAYLAND_DISPLAY",
                               "lv2file",
                               "-p",
                               "dissl:4",
                               "-i",
                               in.getFullPathName(),
                               "-o",
                               out.getFullPathName(),
                               PIVOR_LV2_URI},
                              &status);
    EXPECT_EQ (status, 0) << log;
    EXPECT_EQ (readAudioFile (out).getNumSamples(), blockSize * 4) << log;
}

TEST (Lv2Host, SessionsSavedByTheLv2WithJuceInsideRestoreThroughLilv)
{
    // As a host reopens them: lilv reads the saved state, sets the ports' values and
    // restores the plug-in's own state into a fresh instance. The instance then plays,
    // sample for sample, what the processor plays with those values and settings.
    struct Session
    {
        const char* folder;
        int factor;
        Oversampling::FilterKind kind;
        int rendering;
    };
    const Session sessions[] = {
        {"lv2-session-8x-low-latency.lv2", 8, Oversampling::FilterKind::lowLatency, 32},
        {"lv2-session-defaults.lv2", 1, Oversampling::FilterKind::linearPhase, 1},
        {"lv2-session-64x-bypassed.lv2", 64, Oversampling::FilterKind::linearPhase, 1},
    };
    UridMap urids;
    const TheBundle loaded;
    const auto* plugin = loaded.plugin;
    ASSERT_NE (plugin, nullptr);
    for (const auto& session : sessions)
    {
        const auto path =
            juce::File (PIVOR_TEST_DATA "/lv2-sessions").getChildFile (session.folder).getChildFile ("state.ttl");
        auto* state = lilv_state_new_from_file (loaded.world, &urids.map, nullptr, path.getFullPathName().toRawUTF8());
        ASSERT_NE (state, nullptr) << session.folder;

        const LV2_Feature* features[] = {&urids.feature, nullptr};
        RestoredInstance restored (plugin, state, features);
        ProcessorHarness h;
        for (std::size_t i = 0; i < numParameters; ++i)
            h.set (parameterTable[i].id, restored.control (i));
        h.processor.setOversampling (session.factor);
        h.processor.setOversamplingFilters (session.kind);
        h.processor.setRenderingOversampling (session.rendering);
        restored.expectPlaysAs (h, session.folder);
        EXPECT_EQ (restored.latency, (float) Oversampling::latencyOf (session.factor, session.kind)) << session.folder;
        lilv_state_free (state);
    }
}

TEST (Lv2Host, EcasoundWithNoUriMapRendersAsLv2fileDoes)
{
    // ecasound offers no urid:map, and sets every control it is not given to 0, not to
    // its default: the latency output and the enabled port (1: not bypassed) among
    // them, so all nine are given.
    TempFolder temp;
    const auto in = temp.folder.getChildFile ("in.wav"), ecasound = temp.folder.getChildFile ("ecasound.wav"),
               lv2file = temp.folder.getChildFile ("lv2file.wav");
    ASSERT_TRUE (writeFloatWav (in, testSignal (2, blockSize * 40), sampleRate));

    int status = 0;
    auto log = runHost ({"lv2file",
                         "-b",
                         juce::String (blockSize),
                         "-p",
                         "dissl:3.3",
                         "-p",
                         "d3:5.5",
                         "-p",
                         "button:1",
                         "-i",
                         in.getFullPathName(),
                         "-o",
                         lv2file.getFullPathName(),
                         PIVOR_LV2_URI},
                        &status);
    ASSERT_EQ (status, 0) << log;
    log = runHost ({"ecasound",
                    "-q",
                    "-b:" + juce::String (blockSize),
                    "-f:f32_le,2,48000",
                    "-i",
                    in.getFullPathName(),
                    "-o",
                    ecasound.getFullPathName(),
                    "-elv2:" PIVOR_LV2_URI ",3.3,0.88,1,5.5,1,0,0,0,1"},
                   &status);
    ASSERT_EQ (status, 0) << log;

    const auto expected = readAudioFile (lv2file), got = readAudioFile (ecasound);
    ASSERT_EQ (got.getNumChannels(), 2) << log;
    ASSERT_EQ (got.getNumSamples(), expected.getNumSamples()) << log;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < got.getNumSamples(); ++n)
            ASSERT_NEAR (got.getSample (c, n), expected.getSample (c, n), 1.0e-5f) << "channel " << c << " frame " << n;
}

TEST (Lv2Host, Lv2fileRendersHostSetControlValues)
{
    const Render renders[] = {
        {"defaults", {}, 1.0f, 0.88f, 1.0f, 1.0f, false, false},
        {"knobs and algorithm 2",
         {"dissl:3.3", "amp:1.2", "make:0.8", "d3:5.5", "button:1"},
         3.3f,
         1.2f,
         0.8f,
         5.5f,
         true,
         false},
        {"extremes, algorithm 1", {"dissl:10", "amp:1.75", "d3:18"}, 10.0f, 1.75f, 1.0f, 18.0f, false, false},
        {"bypass", {"dissl:7", "bypass:1"}, 7.0f, 0.88f, 1.0f, 1.0f, false, true},
    };

    TempFolder temp;
    const auto in = temp.folder.getChildFile ("in.wav"), out = temp.folder.getChildFile ("out.wav");
    const auto input = testSignal (2, blockSize * 40);
    ASSERT_TRUE (writeFloatWav (in, input, sampleRate));

    for (const auto& r : renders)
    {
        juce::StringArray command {"lv2file", "-b", juce::String (blockSize)};
        for (auto* p : r.parameters)
            command.addArray ({"-p", p});
        command.addArray ({"-i", in.getFullPathName(), "-o", out.getFullPathName(), PIVOR_LV2_URI});
        int status = 0;
        const auto log = runHost (command, &status);
        ASSERT_EQ (status, 0) << r.what << "\n" << log;

        double rate = 0.0;
        const auto output = readAudioFile (out, &rate);
        ASSERT_EQ (rate, sampleRate) << log;
        ASSERT_EQ (output.getNumChannels(), 2);
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

        // The knobs fade in over the first 24 blocks from the values the plug-in took
        // from its ports, snapped to the parameters' 0.01 grid, and then hold.
        const float d = snapped (1.0f, 10.0f, r.drive), a = snapped (0.0f, 1.75f, r.input);
        const float o = snapped (0.0f, 1.0f, r.output), f = snapped (1.0f, 18.0f, r.fm);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < output.getNumSamples(); ++n)
            {
                const float x = input.getSample (c, n);
                const int block = n / blockSize + 1;
                const auto ramped = [block] (float v) { return rampedValue (v, block, rampSteps); };
                if (r.bypass)
                    ASSERT_EQ (output.getSample (c, n), x) << r.what << " channel " << c << " sample " << n;
                else
                    ASSERT_NEAR (output.getSample (c, n),
                                 reference (x, ramped (d), ramped (a), ramped (o), ramped (f), r.algo2),
                                 toleranceOfChosenPath())
                        << r.what << " channel " << c << " sample " << n;
            }
    }
}

TEST (Lv2Host, TheFactoryPresetsAreListedAndPlayAsThePanelsMenuPlaysThem)
{
    // Listed as a host lists them, and applied as a host applies them: the ports'
    // values, then the state's settings (the oversampling).
    UridMap urids;
    const TheBundle loaded;
    auto* world = loaded.world;
    const auto* plugin = loaded.plugin;
    ASSERT_NE (plugin, nullptr);
    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    auto* presets = lilv_plugin_get_related (plugin, presetClass);
    std::map<std::string, const LilvNode*> byLabel;
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        auto* labels = lilv_world_find_nodes (world, preset, label, nullptr);
        ASSERT_NE (labels, nullptr);
        byLabel[lilv_node_as_string (lilv_nodes_get_first (labels))] = preset;
        lilv_nodes_free (labels);
    }
    ASSERT_EQ (byLabel.size(), PresetList::factory.size());

    for (const auto& preset : PresetList::factory)
    {
        ASSERT_EQ (byLabel.count (preset.name), 1u) << preset.name;
        auto* state = lilv_state_new_from_world (world, &urids.map, byLabel[preset.name]);
        ASSERT_NE (state, nullptr) << preset.name;

        // The processor with the preset applied as the panel's menu applies it.
        const LV2_Feature* features[] = {&urids.feature, nullptr};
        RestoredInstance restored (plugin, state, features);
        ProcessorHarness h;
        h.processor.applyPreset (preset);
        restored.expectPlaysAs (h, preset.name);
        EXPECT_EQ (restored.latency, (float) Oversampling::latencyOf (preset.oversampling, preset.filters))
            << preset.name;
        lilv_state_free (state);
    }
    lilv_nodes_free (presets);
    for (auto* node : {presetClass, label})
        lilv_node_free (node);
}
