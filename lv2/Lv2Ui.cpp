#include "Features.h"
#include "Lv2Plugin.h"
#include "editor/NativeWindow.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace
{
// The editor as an X11 UI inside the host's window. It reaches the processor
// directly (instance access) and so follows the parameters as the plug-in takes its
// control ports; the values the host reports through port_event reach the
// parameters too, so the editor shows what the host holds even for an instance the
// host never runs. What the user does on it goes back to the host as port writes,
// inside touch gestures where the host offers them, so the host's controls,
// automation and session keep up with the editor.
//
// It listens to each parameter, whose listener list JUCE guards with a lock, so
// opening and closing it is safe while another thread changes parameters.
class Lv2Ui : private juce::AudioProcessorParameter::Listener
{
public:
    Lv2Ui (Lv2Plugin& pluginToUse,
           LV2UI_Write_Function writeToUse,
           LV2UI_Controller controllerToUse,
           void* parentWindow,
           const LV2UI_Resize* resizeToUse,
           const LV2UI_Touch* touchToUse,
           const LV2_URID_Map* map)
        : plugin (pluginToUse),
          write (writeToUse),
          controller (controllerToUse),
          resize (resizeToUse),
          touch (touchToUse),
          scaleFactorKey (map != nullptr ? map->map (map->handle, LV2_UI__scaleFactor) : 0),
          floatType (map != nullptr ? map->map (map->handle, LV2_ATOM__Float) : 0)
    {
        messageLoop->hostTakesOver();

        // The editor inside a window of the host's size for it, scaled as a whole to
        // the host's scale factor; its layout stays in editor pixels.
        editor.reset (plugin.getProcessor().createEditorIfNeeded());
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0, parentWindow);
        window.setVisible (true);
        scaleTo (1.0f);

        for (std::size_t i = 0; i < numParameters; ++i)
            plugin.getParameter (i).addListener (this);
    }

    ~Lv2Ui() override
    {
        for (std::size_t i = 0; i < numParameters; ++i)
            plugin.getParameter (i).removeListener (this);
        plugin.getProcessor().editorBeingDeleted (editor.get());
        editor.reset();
        // The window leaves the screen while this thread still serves JUCE's messages:
        // after the hand-back its repaints would run on JUCE's own thread.
        window.removeFromDesktop();
        messageLoop->hostHandsBack();
    }

    LV2UI_Widget getWidget() const { return reinterpret_cast<LV2UI_Widget> (window.getWindowHandle()); }

    // The host's options: its scale factor for the UI (ui:scaleFactor, a float), at
    // instantiation and whenever the host changes it.
    std::uint32_t setOptions (const LV2_Options_Option* options)
    {
        for (auto* option = options; option != nullptr && (option->key != 0 || option->value != nullptr); ++option)
            if (scaleFactorKey != 0 && option->key == scaleFactorKey && option->type == floatType &&
                option->size == sizeof (float) && option->value != nullptr)
                scaleTo (*static_cast<const float*> (option->value));
        return LV2_OPTIONS_SUCCESS;
    }

    // The host reports a port's value: for control ports, a float (format 0).
    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        using namespace Lv2Ports;
        if (format == 0 && size == sizeof (float) && port >= firstControl && port < numPorts)
            plugin.hostHolds (port - firstControl, *static_cast<const float*> (buffer));
    }

    void idle()
    {
        messageLoop->dispatchPending();
        plugin.announceHostChanges();
        paintWhatTheScreenNowShows();

        for (std::size_t i = 0; i < numParameters; ++i)
            if (changedElsewhere[i].exchange (false))
                writeToHost (i);
    }

private:
    // The whole panel is painted afresh whenever what the screen shows of the window
    // changes: once it is mapped, at its full size, and whenever the host's window
    // around it grows. X keeps nothing of what is drawn into a window before then, and
    // the expose event that asks for the rest can wait in Xlib's queue until some
    // other event comes, which a host that only calls idle may never cause.
    void paintWhatTheScreenNowShows()
    {
        const auto now = NativeWindow::shown (window.getWindowHandle());
        if (now == lastShown)
            return;
        lastShown = now;
        if (now.viewable)
            window.repaint();
    }

    // Draws the editor at `scale` device pixels per editor pixel (a scale that is not a
    // sensible number means 1) and asks the host for a window of that size.
    void scaleTo (float scale)
    {
        constexpr float smallest = 0.25f, largest = 8.0f;
        if (!(scale >= smallest && scale <= largest))
            scale = 1.0f;

        editor->setScaleFactor (scale);
        const auto size = editor->getBounds().toFloat().getBottomRight() * scale;
        window.setSize (juce::roundToInt (size.x), juce::roundToInt (size.y));
        if (resize != nullptr)
            resize->ui_resize (resize->handle, window.getWidth(), window.getHeight());
        lastShown = {};
    }

    void writeToHost (std::size_t index)
    {
        const auto& parameter = plugin.getParameter (index);
        const float value = parameter.convertFrom0to1 (parameter.getValue());
        write (controller, Lv2Ports::controlPort (index), sizeof (float), 0, &value);
    }

    // Called from whichever thread changed the parameter. On the message thread the
    // change is the user's (the editor) or a restored state's, and the host must hear
    // of it, unless the parameter is following the host's own ports. A host may
    // restore a state from another thread, where the host must not be called: the
    // next idle call writes such changes.
    void parameterValueChanged (int index, float) override
    {
        if (index < 0 || (std::size_t) index >= numParameters)
            return;

        if (!juce::MessageManager::existsAndIsCurrentThread())
            changedElsewhere[(std::size_t) index] = true;
        else if (!plugin.isFollowingTheHost())
            writeToHost ((std::size_t) index);
    }

    // Gestures come from the editor, on the message thread.
    void parameterGestureChanged (int index, bool starting) override
    {
        if (index < 0 || (std::size_t) index >= numParameters || !juce::MessageManager::existsAndIsCurrentThread())
            return;

        plugin.setUserHolds ((std::size_t) index, starting);
        if (touch != nullptr)
            touch->touch (touch->handle, Lv2Ports::controlPort ((std::size_t) index), starting);
    }

    juce::SharedResourcePointer<MessageLoop> messageLoop;
    Lv2Plugin& plugin;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Resize* const resize;
    const LV2UI_Touch* const touch;
    const LV2_URID scaleFactorKey, floatType;
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    NativeWindow::Shown lastShown;
    std::array<std::atomic<bool>, numParameters> changedElsewhere {};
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

const juce::String uiUri = juce::String (PIVOR_LV2_URI) + Lv2Ports::uiSuffix;

const LV2UI_Descriptor descriptor {
    uiUri.toRawUTF8(),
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
                // Both are required features: the editor needs the plug-in's processor and a
                // window to live in.
                auto* instance = static_cast<Lv2Plugin*> (findFeature (features, LV2_INSTANCE_ACCESS_URI));
                auto* parent = findFeature (features, LV2_UI__parent);
                if (instance == nullptr || parent == nullptr)
                    return nullptr;

                // One editor per instance: JUCE's processor keeps one active editor, so a second
                // UI on the same instance is refused.
                if (instance->getProcessor().getActiveEditor() != nullptr)
                    return nullptr;

                auto* created = new Lv2Ui (*instance,
                                           write,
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
