#include "Features.h"
#include "Lv2Plugin.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace
{
// The editor as an X11 UI inside the host's window. It reaches the processor
// directly (instance access) and so follows the parameters as the plug-in takes its
// control ports; what the user does on it goes back to the host as port writes,
// inside touch gestures where the host offers them, so the host's controls,
// automation and session keep up with the editor.
class Lv2Ui : private juce::AudioProcessorListener
{
public:
    Lv2Ui (Lv2Plugin& pluginToUse,
           LV2UI_Write_Function writeToUse,
           LV2UI_Controller controllerToUse,
           void* parentWindow,
           const LV2UI_Resize* resizeToUse,
           const LV2UI_Touch* touchToUse)
        : plugin (pluginToUse),
          write (writeToUse),
          controller (controllerToUse),
          touch (touchToUse)
    {
        messageLoop->hostTakesOver();

        editor.reset (plugin.getProcessor().createEditorIfNeeded());
        editor->setOpaque (true);
        editor->addToDesktop (0, parentWindow);
        editor->setVisible (true);

        if (resizeToUse != nullptr)
            resizeToUse->ui_resize (resizeToUse->handle, editor->getWidth(), editor->getHeight());

        plugin.getProcessor().addListener (this);
    }

    ~Lv2Ui() override
    {
        plugin.getProcessor().removeListener (this);
        plugin.getProcessor().editorBeingDeleted (editor.get());
        editor.reset();
        messageLoop->hostHandsBack();
    }

    LV2UI_Widget getWidget() const { return reinterpret_cast<LV2UI_Widget> (editor->getWindowHandle()); }

    void idle() { messageLoop->dispatchPending(); }

private:
    // Called from whichever thread changed the parameter. The plug-in's run, on the
    // audio thread, changes parameters to follow the host's ports: those are not
    // the user's doing and must not be written back. Changes on the message thread
    // come from the editor or from a restored state, and the host must hear of them.
    static bool fromTheUser() { return juce::MessageManager::existsAndIsCurrentThread(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (!fromTheUser() || index < 0 || (std::size_t) index >= numParameters)
            return;

        const auto& parameter = plugin.getParameter ((std::size_t) index);
        const float value = parameter.convertFrom0to1 (parameter.getValue());
        write (controller, Lv2Ports::controlPort ((std::size_t) index), sizeof (float), 0, &value);
    }

    void gesture (int index, bool grabbed)
    {
        if (touch != nullptr && fromTheUser() && index >= 0 && (std::size_t) index < numParameters)
            touch->touch (touch->handle, Lv2Ports::controlPort ((std::size_t) index), grabbed);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gesture (index, true);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gesture (index, false); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::SharedResourcePointer<MessageLoop> messageLoop;
    Lv2Plugin& plugin;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touch;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

Lv2Ui& ui (LV2UI_Handle handle) { return *static_cast<Lv2Ui*> (handle); }

const LV2UI_Idle_Interface idleInterface {[] (LV2UI_Handle h)
                                          {
                                              ui (h).idle();
                                              return 0;
                                          }};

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
        // Both are required features: the editor needs the plug-in's processor and a
        // window to live in.
        auto* instance = findFeature (features, LV2_INSTANCE_ACCESS_URI);
        auto* parent = findFeature (features, LV2_UI__parent);
        if (instance == nullptr || parent == nullptr)
            return nullptr;

        auto* created = new Lv2Ui (*static_cast<Lv2Plugin*> (instance),
                                   write,
                                   controller,
                                   parent,
                                   static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize)),
                                   static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch)));
        *widget = created->getWidget();
        return created;
    },
    [] (LV2UI_Handle h) { delete &ui (h); },
    // The editor follows the processor itself; the host's echo of a port adds nothing.
    [] (LV2UI_Handle, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {},
    [] (const char* uri) -> const void*
    { return std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr; },
};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
