#include "Features.h"
#include "Lv2Messages.h"
#include "Lv2Ports.h"
#include "hosting/EmbeddedPanel.h"
#include "hosting/MessageLoop.h"
#include "processor/TonvakAudioProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace
{
// The editor as an X11 UI inside the host's window, in a binary of its own: it never
// touches the plug-in's memory. It keeps a processor of its own that plays nothing, a
// model of the plug-in for the editor to show and change: the host's port events set
// its parameters, and the plug-in's reports on its notification port (patch:Set) its
// oversampling settings. What the user does on the editor goes back to the host: a
// parameter as a port write, inside touch gestures where the host offers them, and a
// setting as patch:Set on the plug-in's control port, which the plug-in then reports
// back. So the editor shows what the host holds even for an instance the host never
// runs, and the host's controls, automation and session keep up with the editor.
class Lv2Ui : private juce::AudioProcessorParameter::Listener, private juce::AudioProcessorListener
{
public:
    Lv2Ui (LV2UI_Write_Function writeToUse,
           LV2UI_Controller controllerToUse,
           void* parentWindow,
           const LV2UI_Resize* resizeToUse,
           const LV2UI_Touch* touchToUse,
           const LV2_URID_Map* map)
        : write (writeToUse),
          controller (controllerToUse),
          resize (resizeToUse),
          touch (touchToUse),
          messages (map),
          scaleFactorKey (map != nullptr ? map->map (map->handle, LV2_UI__scaleFactor) : 0),
          sampleRateKey (map != nullptr ? map->map (map->handle, LV2_PARAMETERS__sampleRate) : 0),
          floatType (map != nullptr ? map->map (map->handle, LV2_ATOM__Float) : 0)
    {
        messageLoop->hostTakesOver();
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
        model = std::make_unique<TonvakAudioProcessor>();
        for (int s = 0; s < Lv2Ports::numSettings; ++s)
            known[(std::size_t) s] = settingOf (*model, (Lv2Ports::Setting) s);

        // The editor inside a window of the host's size for it, at the host's scale.
        panel = std::make_unique<EmbeddedPanel> (*model);
        panel->embedIn (parentWindow);
        scaleTo (1.0f);

        for (auto* parameter : model->getParameters())
            parameter->addListener (this);
        model->addListener (this);

        // The plug-in reports its settings when asked.
        alignas (8) std::uint8_t get[64];
        if (const auto size = messages.writeGet (get, sizeof get))
            write (controller, Lv2Ports::control, size, messages.eventTransfer(), get);
    }

    ~Lv2Ui() override
    {
        model->removeListener (this);
        for (auto* parameter : model->getParameters())
            parameter->removeListener (this);
        panel.reset();
        model.reset();
    }

    LV2UI_Widget getWidget() const { return reinterpret_cast<LV2UI_Widget> (panel->window().getWindowHandle()); }

    // The host's options: its scale factor for the UI (ui:scaleFactor, a float) and its
    // sample rate (param:sampleRate), at instantiation and whenever the host changes
    // them.
    std::uint32_t setOptions (const LV2_Options_Option* options)
    {
        for (auto* option = options; option != nullptr && (option->key != 0 || option->value != nullptr); ++option)
        {
            if (option->type != floatType || option->size != sizeof (float) || option->value == nullptr)
                continue;
            const float value = *static_cast<const float*> (option->value);
            if (scaleFactorKey != 0 && option->key == scaleFactorKey)
                scaleTo (value);
            else if (sampleRateKey != 0 && option->key == sampleRateKey)
                takeSampleRate (value);
        }
        return LV2_OPTIONS_SUCCESS;
    }

    // The host reports a port's value: for control ports a float (format 0), for the
    // notification port the plug-in's events (atom:eventTransfer).
    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        using namespace Lv2Ports;
        if (buffer == nullptr)
            return;
        if (format == 0 && size == sizeof (float) && port >= firstControl && port < firstControl + numParameters)
            followHost (port - firstControl, *static_cast<const float*> (buffer));
        else if (port == notify && format != 0 && format == messages.eventTransfer())
            followPlugin (messages.read (static_cast<const LV2_Atom*> (buffer), size));
    }

    void idle()
    {
        messageLoop->dispatchPending();
        panel->paintWhatTheScreenNowShows();
    }

private:
    static int settingOf (const TonvakAudioProcessor& p, Lv2Ports::Setting s)
    {
        switch (s)
        {
            case Lv2Ports::oversamplingSetting: return p.getOversampling();
            case Lv2Ports::filtersSetting:
                return p.getOversamplingFilters() == Oversampling::FilterKind::lowLatency ? Lv2Ports::lowLatencyFilters
                                                                                          : 0;
            case Lv2Ports::renderingSetting:
            case Lv2Ports::numSettings: break;
        }
        return p.getRenderingOversampling();
    }

    // A value the host holds on a control port: the model's parameter takes it, unless
    // the user holds that control (the host then only echoes what the editor wrote).
    void followHost (std::size_t index, float value)
    {
        if (!std::isfinite (value) || userHolds[index])
            return;
        auto& parameter = *model->getParameters()[(int) index];
        const juce::ScopedValueSetter<bool> following (followingTheHost, true);
        parameter.setValueNotifyingHost (static_cast<juce::RangedAudioParameter&> (parameter).convertTo0to1 (value));
    }

    // The plug-in's report of a setting, or of its sample rate: the model takes it
    // without telling anyone, as a host's restore.
    void followPlugin (const Lv2Messages::Message& message)
    {
        if (message.kind == Lv2Messages::Message::sampleRate)
        {
            takeSampleRate (message.value);
            return;
        }
        if (message.kind != Lv2Messages::Message::set || !message.setting)
            return;
        known[(std::size_t) *message.setting] = (int) message.value;
        model->restoreOversampling (known[Lv2Ports::oversamplingSetting],
                                    known[Lv2Ports::filtersSetting] == Lv2Ports::lowLatencyFilters
                                        ? Oversampling::FilterKind::lowLatency
                                        : Oversampling::FilterKind::linearPhase,
                                    known[Lv2Ports::renderingSetting]);
        panel->editor().repaint();
    }

    // The editor gives latencies in milliseconds too.
    void takeSampleRate (double rate)
    {
        if (rate > 0.0 && rate <= 10.0e6 && rate != model->getSampleRate())
            model->setRateAndBufferSizeDetails (rate, model->getBlockSize());
    }

    // Draws the editor at `scale` device pixels per editor pixel (a scale that is not a
    // sensible number means 1) and asks the host for a window of that size.
    void scaleTo (float scale)
    {
        panel->scaleTo (EmbeddedPanel::isSensibleScale (scale) ? scale : 1.0f);
        auto& window = panel->window();
        if (resize != nullptr)
            resize->ui_resize (resize->handle, window.getWidth(), window.getHeight());
    }

    // The editor changed a parameter (on the message thread): the host must hear of it,
    // unless it is following the host's own ports.
    void parameterValueChanged (int index, float) override
    {
        if (index < 0 || (std::size_t) index >= numParameters || followingTheHost)
            return;
        const auto& parameter = static_cast<juce::RangedAudioParameter&> (*model->getParameters()[index]);
        const float value = parameter.convertFrom0to1 (parameter.getValue());
        write (controller, Lv2Ports::controlPort ((std::size_t) index), sizeof (float), 0, &value);
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        if (index < 0 || (std::size_t) index >= numParameters)
            return;

        userHolds[(std::size_t) index] = starting;
        if (touch != nullptr)
            touch->touch (touch->handle, Lv2Ports::controlPort ((std::size_t) index), starting);
    }

    // The editor chose a setting (the model tells its host so): the plug-in is told of
    // each setting that differs from what it last reported.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (!details.nonParameterStateChanged)
            return;
        for (int s = 0; s < Lv2Ports::numSettings; ++s)
        {
            const auto setting = (Lv2Ports::Setting) s;
            const int value = settingOf (*model, setting);
            if (value == known[(std::size_t) s])
                continue;
            alignas (8) std::uint8_t set[128];
            if (const auto size = messages.writeSet (set, sizeof set, setting, value))
            {
                write (controller, Lv2Ports::control, size, messages.eventTransfer(), set);
                known[(std::size_t) s] = value;
            }
        }
    }

    juce::SharedResourcePointer<MessageLoop> messageLoop;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Resize* const resize;
    const LV2UI_Touch* const touch;
    const Lv2Messages messages;
    const LV2_URID scaleFactorKey, sampleRateKey, floatType;
    std::unique_ptr<TonvakAudioProcessor> model;
    // The settings as the plug-in last reported them (or as the editor last chose them).
    std::array<int, Lv2Ports::numSettings> known {};
    std::unique_ptr<EmbeddedPanel> panel;
    std::array<bool, numParameters> userHolds {};
    bool followingTheHost = false;
};

Lv2Ui& ui (LV2UI_Handle handle) { return *static_cast<Lv2Ui*> (handle); }

const LV2UI_Idle_Interface idleInterface {[] (LV2UI_Handle h)
                                          {
                                              guarded ([&] { ui (h).idle(); });
                                              return 0;
                                          }};

const LV2_Options_Interface optionsInterface {
    [] (LV2UI_Handle, LV2_Options_Option*) -> std::uint32_t { return LV2_OPTIONS_ERR_UNKNOWN; },
    [] (LV2UI_Handle h, const LV2_Options_Option* options)
    { return guarded<std::uint32_t> (LV2_OPTIONS_ERR_UNKNOWN, [&] { return ui (h).setOptions (options); }); }};

const std::string uiUri = std::string (PIVOR_LV2_URI) + Lv2Ports::uiSuffix;

const LV2UI_Descriptor descriptor {
    uiUri.c_str(),
    [] (const LV2UI_Descriptor*,
        const char*,
        const char*,
        LV2UI_Write_Function write,
        LV2UI_Controller controller,
        LV2UI_Widget* widget,
        const LV2_Feature* const* features) -> LV2UI_Handle
    {
        return guarded<LV2UI_Handle> (
            nullptr,
            [&]() -> LV2UI_Handle
            {
                // A window to live in is required; the rest is optional.
                auto* parent = findFeature (features, LV2_UI__parent);
                if (parent == nullptr || write == nullptr || widget == nullptr)
                    return nullptr;

                auto* created = new Lv2Ui (write,
                                           controller,
                                           parent,
                                           static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize)),
                                           static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch)),
                                           static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map)));
                created->setOptions (
                    static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options)));
                *widget = created->getWidget();
                return created;
            });
    },
    [] (LV2UI_Handle h) { guarded ([&] { delete &ui (h); }); },
    [] (LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    { guarded ([&] { ui (h).portEvent (port, size, format, buffer); }); },
    [] (const char* uri) -> const void*
    {
        if (uri == nullptr)
            return nullptr;
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;
        return std::strcmp (uri, LV2_OPTIONS__interface) == 0 ? &optionsInterface : nullptr;
    },
};
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
