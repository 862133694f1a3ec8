// Writes the LV2 bundle's metadata at build time, from the same parameter table and
// port numbering that the plug-in itself is compiled with.
//
//   pivor-lv2-turtle BUNDLE_FOLDER URI BINARY UI_BINARY VERSION MAKER MAKER_URL

#include "Lv2Ports.h"
#include "dsp/Oversampling.h"
#include "processor/Presets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Turtle decimals: always with a point, so a value is never read as an integer.
std::string decimal (float value)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.6g", (double) value);
    std::string s (text);
    if (s.find_first_of (".e") == std::string::npos)
        s += ".0";
    return s;
}

// LV2's minor and micro versions from the project's MAJOR.MINOR[.PATCH]. LV2 takes an
// odd number in either for a development release, which hosts may hide, and has no
// major version (a new major version is a new URI). So both are doubled, and the
// major version counts a hundred minor ones: 0.1 -> 2, 0; 0.2.1 -> 4, 2; 1.0 -> 200, 0.
std::pair<int, int> lv2Versions (const std::string& version)
{
    int major = 0, minor = 0, patch = 0;
    std::sscanf (version.c_str(), "%d.%d.%d", &major, &minor, &patch);
    return {2 * (100 * major + minor), 2 * patch};
}

// A preset's URI fragment: its name in lower case, a dash for every space.
std::string presetUri (const std::string& uri, const Preset& preset)
{
    std::string name = preset.name;
    for (auto& c : name)
        c = c == ' ' ? '-' : (char) std::tolower ((unsigned char) c);
    return uri + Lv2Ports::presetSuffix + name;
}

// A preset's first lines, the same in the manifest and in presets.ttl: what it is, what
// it applies to and its label; the caller ends the statement.
void writePresetHead (std::ostream& out, const std::string& uri, const Preset& preset)
{
    out << "\n<" << presetUri (uri, preset) << ">\n"
        << "    a pset:Preset ;\n"
        << "    lv2:appliesTo <" << uri << "> ;\n"
        << "    rdfs:label \"" << preset.name << "\" ;\n";
}

void writeManifest (std::ostream& out, const std::string& uri, const std::string& binary, const std::string& uiBinary)
{
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << uri << ">\n"
        << "    a lv2:Plugin ;\n"
        << "    lv2:binary <" << binary << "> ;\n"
        << "    rdfs:seeAlso <Pivor.ttl> .\n\n"
        << "<" << uri << Lv2Ports::uiSuffix << ">\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:binary <" << uiBinary << "> ;\n"
        << "    rdfs:seeAlso <Pivor.ttl> .\n";
    // The factory presets, which hosts list without loading presets.ttl first.
    for (const auto& preset : PresetList::factory)
    {
        writePresetHead (out, uri, preset);
        out << "    rdfs:seeAlso <presets.ttl> .\n";
    }
}

// Each audio port of one side: the left and right channels of a stereo group.
struct AudioSide
{
    const char *portClass, *symbol, *name;
    std::uint32_t firstIndex;
};
constexpr AudioSide audioSides[] = {{"Input", "in", "In", Lv2Ports::firstAudioInput},
                                    {"Output", "out", "Out", Lv2Ports::firstAudioOutput}};

void writeAudioPorts (std::ostream& out, const std::string& uri, const AudioSide& side)
{
    const char* channels[] = {"left", "right"};
    const char* channelNames[] = {"Left", "Right"};
    for (std::uint32_t c = 0; c < Lv2Ports::numAudioChannels; ++c)
        out << "        a lv2:AudioPort , lv2:" << side.portClass << "Port ;\n"
            << "        lv2:index " << side.firstIndex + c << " ;\n"
            << "        lv2:symbol \"" << side.symbol << "_" << channels[c] << "\" ;\n"
            << "        lv2:name \"" << side.name << " " << channelNames[c] << "\" ;\n"
            << "        lv2:designation pg:" << channels[c] << " ;\n"
            << "        pg:group <" << uri << "#" << side.symbol << "> ;\n"
            << "    ] , [\n";
}

void writeControlPort (std::ostream& out, std::size_t parameter)
{
    const auto& p = parameterTable[parameter];
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << Lv2Ports::controlPort (parameter) << " ;\n"
        << "        lv2:symbol \"" << p.id << "\" ;\n"
        << "        lv2:name \"" << p.name << "\" ;\n"
        << "        lv2:default " << decimal (p.defaultValue) << " ;\n"
        << "        lv2:minimum " << decimal (p.minimum) << " ;\n"
        << "        lv2:maximum " << decimal (p.maximum);
    // Algo is a choice of two, shown by name; Bypass a button; the knobs move in the
    // parameters' 0.01 steps, Input and Output being gains.
    const std::string id = p.id;
    if (id == ParameterIds::algo)
        out << " ;\n        lv2:portProperty lv2:enumeration ;\n"
            << "        lv2:scalePoint [ rdfs:label \"Algorithm 1\" ; rdf:value 0.0 ] ,\n"
            << "            [ rdfs:label \"Algorithm 2\" ; rdf:value 1.0 ]";
    else if (p.isSwitch)
        out << " ;\n        lv2:portProperty lv2:toggled";
    else
        out << " ;\n        pprop:rangeSteps " << (int) ((p.maximum - p.minimum) / parameterStep + 1.5f);
    if (id == ParameterIds::input || id == ParameterIds::output)
        out << " ;\n        units:unit units:coef";
}

void writePresets (std::ostream& out, const std::string& uri)
{
    out << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    for (const auto& preset : PresetList::factory)
    {
        writePresetHead (out, uri, preset);
        out << "    lv2:port ";
        for (std::size_t i = 0; i < numParameters; ++i)
            out << (i > 0 ? " ,\n        " : "") << "[ lv2:symbol \"" << parameterTable[i].id << "\" ; pset:value "
                << decimal (preset.values[i]) << " ]";
        out << " ;\n"
            << "    state:state [\n"
            << "        <" << uri << Lv2Ports::oversamplingKeySuffix << "> " << preset.oversampling << " ;\n"
            << "        <" << uri << Lv2Ports::filtersKeySuffix << "> "
            << (preset.filters == Oversampling::FilterKind::lowLatency ? Lv2Ports::lowLatencyFilters : 0) << "\n"
            << "    ] .\n";
    }
}

// The settings that no port holds, as LV2 parameters: each an integer with its choices
// named, as the editor's menu names them.
struct Choice
{
    int value;
    const char* label;
};
struct SettingRow
{
    Lv2Ports::Setting setting;
    const char *symbol, *label;
    int defaultValue;
    std::vector<Choice> choices;
};

std::vector<SettingRow> settingRows()
{
    std::vector<Choice> factors, rendering {{1, "Same as playback"}};
    for (int factor : Oversampling::factors)
        factors.push_back ({factor, nullptr});
    for (int factor : Oversampling::renderingFactors)
        rendering.push_back ({factor, nullptr});
    return {{Lv2Ports::oversamplingSetting, "oversampling", "Oversampling", 1, factors},
            {Lv2Ports::filtersSetting,
             "filters",
             "Filters",
             0,
             {{0, "Linear phase"}, {Lv2Ports::lowLatencyFilters, "Low latency"}}},
            {Lv2Ports::renderingSetting, "rendering", "When rendering", 1, rendering}};
}

void writeSettings (std::ostream& out, const std::string& uri)
{
    for (const auto& row : settingRows())
    {
        const auto [lowest, highest] =
            std::minmax_element (row.choices.begin(),
                                 row.choices.end(),
                                 [] (const Choice& a, const Choice& b) { return a.value < b.value; });
        out << "<" << uri << Lv2Ports::settingSuffixes[row.setting] << ">\n"
            << "    a lv2:Parameter ;\n"
            << "    lv2:symbol \"" << row.symbol << "\" ;\n"
            << "    rdfs:label \"" << row.label << "\" ;\n"
            << "    rdfs:range atom:Int ;\n"
            << "    lv2:default " << row.defaultValue << " ;\n"
            << "    lv2:minimum " << lowest->value << " ;\n"
            << "    lv2:maximum " << highest->value << " ;\n"
            << "    lv2:scalePoint ";
        for (std::size_t i = 0; i < row.choices.size(); ++i)
        {
            const auto& choice = row.choices[i];
            const auto label = choice.label != nullptr ? std::string (choice.label)
                               : choice.value == 1     ? std::string ("Off")
                                                       : std::to_string (choice.value) + "x";
            out << (i > 0 ? " ,\n        " : "") << "[ rdfs:label \"" << label << "\" ; rdf:value " << choice.value
                << " ]";
        }
        out << " .\n\n";
    }
}

void writePlugin (std::ostream& out,
                  const std::string& uri,
                  const std::string& binary,
                  const std::string& version,
                  const std::string& maker,
                  const std::string& makerUrl)
{
    const auto [minor, micro] = lv2Versions (version);

    out << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
           "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
           "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n"
        << "<" << uri
        << "#in>\n    a pg:StereoGroup , pg:InputGroup ;\n    lv2:symbol \"in\" ;\n    rdfs:label \"Input\" .\n\n"
        << "<" << uri
        << "#out>\n    a pg:StereoGroup , pg:OutputGroup ;\n    lv2:symbol \"out\" ;\n    rdfs:label \"Output\" .\n\n"
        << "<" << uri << ">\n"
        << "    a lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n"
        << "    doap:name \"Pivor\" ;\n"
        << "    rdfs:comment \"A stereo waveshaping distortion: a sine fold and a tanh drive, in either order.\" ;\n"
        << "    doap:license <http://usefulinc.com/doap/licenses/gpl> ;\n"
        << "    doap:maintainer [\n        foaf:name \"" << maker << "\" ;\n        foaf:homepage <" << makerUrl
        << ">\n    ] ;\n"
        << "    lv2:minorVersion " << minor << " ;\n"
        << "    lv2:microVersion " << micro << " ;\n"
        << "    lv2:binary <" << binary << "> ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    patch:writable <" << uri << Lv2Ports::oversamplingKeySuffix << "> , <" << uri
        << Lv2Ports::filtersKeySuffix << "> , <" << uri << Lv2Ports::renderingKeySuffix << "> ;\n"
        << "    ui:ui <" << uri << Lv2Ports::uiSuffix << "> ;\n"
        << "    pg:mainInput <" << uri << "#in> ;\n"
        << "    pg:mainOutput <" << uri << "#out> ;\n"
        << "    lv2:port [\n";

    for (const auto& side : audioSides)
        writeAudioPorts (out, uri, side);
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        writeControlPort (out, i);
        out << "\n    ] , [\n";
    }
    // The delay that oversampling adds, which hosts make up for.
    out << "        a lv2:OutputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << Lv2Ports::latency << " ;\n"
        << "        lv2:symbol \"latency\" ;\n"
        << "        lv2:name \"Latency\" ;\n"
        << "        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:reportsLatency , lv2:integer , pprop:notOnGUI ;\n"
        << "        lv2:minimum 0 ;\n"
        << "        lv2:maximum " << Oversampling::longestLatency() << " ;\n"
        << "        units:unit units:frame\n"
        << "    ] , [\n"
        // Reports the settings' values (patch:Set), and tells the host that the
        // session changed when one changes; hosts that do not connect it lose only that.
        << "        a lv2:OutputPort , atom:AtomPort ;\n"
        << "        lv2:index " << Lv2Ports::notify << " ;\n"
        << "        lv2:symbol \"notify\" ;\n"
        << "        lv2:name \"Notify\" ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports patch:Message , state:StateChanged ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        rsz:minimumSize 1024 ;\n"
        << "        lv2:portProperty lv2:connectionOptional\n"
        << "    ] , [\n"
        // The host sets it while it renders faster than real time (an export), when
        // Pivor takes the factor chosen for rendering; unconnected, it plays in real time.
        << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << Lv2Ports::freeWheeling << " ;\n"
        << "        lv2:symbol \"freewheel\" ;\n"
        << "        lv2:name \"Free-wheeling\" ;\n"
        << "        lv2:designation lv2:freeWheeling ;\n"
        << "        lv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
        << "        lv2:default 0 ;\n"
        << "        lv2:minimum 0 ;\n"
        << "        lv2:maximum 1\n"
        << "    ] , [\n"
        // The host's own bypass (0), which crossfades to the input held back by the
        // latency; hosts without it bypass by no longer running the plug-in.
        << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << Lv2Ports::enabled << " ;\n"
        << "        lv2:symbol \"enabled\" ;\n"
        << "        lv2:name \"Enabled\" ;\n"
        << "        lv2:designation lv2:enabled ;\n"
        << "        lv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
        << "        lv2:default 1 ;\n"
        << "        lv2:minimum 0 ;\n"
        << "        lv2:maximum 1\n"
        << "    ] , [\n"
        // Where hosts and the UI set the settings (patch:Set) and ask for them
        // (patch:Get).
        << "        a lv2:InputPort , atom:AtomPort ;\n"
        << "        lv2:index " << Lv2Ports::control << " ;\n"
        << "        lv2:symbol \"control\" ;\n"
        << "        lv2:name \"Control\" ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports patch:Message ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        lv2:portProperty lv2:connectionOptional\n"
        << "    ] .\n\n";

    writeSettings (out, uri);

    out << "<" << uri << Lv2Ports::uiSuffix
        << ">\n"
        // The panel learns the controls from the host's port events and the settings
        // from the plug-in's reports, and needs nothing of the plug-in's own memory.
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:idleInterface , ui:parent ;\n"
        << "    lv2:optionalFeature ui:resize , ui:noUserResize , ui:touch , opts:options , urid:map ;\n"
        << "    opts:supportedOption ui:scaleFactor ;\n"
        << "    lv2:extensionData ui:idleInterface , opts:interface ;\n"
        << "    ui:portNotification [\n"
        << "        ui:plugin <" << uri << "> ;\n"
        << "        lv2:symbol \"notify\" ;\n"
        << "        ui:protocol atom:eventTransfer\n"
        << "    ] , [\n"
        << "        ui:plugin <" << uri << "> ;\n"
        << "        lv2:symbol \"latency\" ;\n"
        << "        ui:protocol ui:floatProtocol\n"
        << "    ] .\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 8)
    {
        std::cerr << "usage: pivor-lv2-turtle BUNDLE_FOLDER URI BINARY UI_BINARY VERSION MAKER MAKER_URL\n";
        return 2;
    }
    const std::string folder = argv[1], uri = argv[2], binary = argv[3], uiBinary = argv[4];

    std::ofstream manifest (folder + "/manifest.ttl"), plugin (folder + "/Pivor.ttl"),
        presets (folder + "/presets.ttl");
    writeManifest (manifest, uri, binary, uiBinary);
    writePlugin (plugin, uri, binary, argv[5], argv[6], argv[7]);
    writePresets (presets, uri);

    manifest.close();
    plugin.close();
    presets.close();
    if (!manifest || !plugin || !presets)
    {
        std::cerr << "pivor-lv2-turtle: cannot write into " << folder << "\n";
        return 1;
    }
    return 0;
}
