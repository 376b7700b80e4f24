// The LV2 UI's descriptor, its message dispatch on the host's UI thread, its port traffic and
// its sizing: see Lv2Ui.h.

#include "shell/Lv2Ui.h"
#include "framework/SystemMessageQueueTavrel.h"

#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>

#include <cstring>

namespace
{
// Each handle these callbacks receive is the Lv2Ui pointer that instantiate returned.
Lv2Ui& self (LV2UI_Handle handle) noexcept
{
    return *static_cast<Lv2Ui*> (handle);
}

/** The smallest difference between two normalised values that counts as a change. */
constexpr float valueTolerance = 1.0e-6f;
} // namespace

//==============================================================================
template <MainAudioProcessor::Edition edition>
const LV2UI_Descriptor& Lv2Ui::descriptorOf() noexcept
{
    // These locals are static inside a template, so each edition gets its own descriptor and
    // interfaces, built once and kept for the module's lifetime.
    static const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle handle)
                                                      { return self (handle).idle(); } };
    static const LV2UI_Resize resizeInterface { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height)
                                                { return self (handle).hostResized (width, height); } };

    // The URI string is kept static because the descriptor holds a pointer into its UTF-8 data.
    static const juce::String uri = Lv2Plugin::getUiUri (edition);

    static const LV2UI_Descriptor descriptor {
        uri.toRawUTF8(),
        [] (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write, LV2UI_Controller hostController,
            LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
        {
            // The UI drives the plug-in instance directly, so instantiation fails without instance
            // access, without a parent window, or when the host asks it to show a plug-in with
            // another edition's URI.
            auto* instance = static_cast<Lv2Plugin*> (lv2_features_data (features, LV2_INSTANCE_ACCESS_URI));
            auto* parent = lv2_features_data (features, LV2_UI__parent);

            if (instance == nullptr || parent == nullptr || pluginUri == nullptr || std::strcmp (pluginUri, Lv2Plugin::getUri (edition)) != 0)
                return nullptr;

            // The host owns the new UI and frees it through the cleanup callback below. The resize
            // feature may be null.
            auto* ui = new Lv2Ui (*instance, write, hostController, parent,
                                  static_cast<const LV2UI_Resize*> (lv2_features_data (features, LV2_UI__resize)));
            *widget = ui->getWidget();
            return ui;
        },
        [] (LV2UI_Handle handle)
        { delete static_cast<Lv2Ui*> (handle); },
        [] (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        { self (handle).portEvent (port, size, format, buffer); },
        [] (const char* extension) -> const void*
        {
            if (std::strcmp (extension, LV2_UI__idleInterface) == 0)
                return &idleInterface;

            if (std::strcmp (extension, LV2_UI__resize) == 0)
                return &resizeInterface;

            return nullptr;
        }
    };

    return descriptor;
}

const LV2UI_Descriptor& Lv2Ui::getDescriptor (Lv2Plugin::Edition edition) noexcept
{
    return edition == Lv2Plugin::Edition::channels ? descriptorOf<Lv2Plugin::Edition::channels>()
                                                   : descriptorOf<Lv2Plugin::Edition::stereo>();
}

//==============================================================================
Lv2Ui::Lv2Ui (Lv2Plugin& pluginToShow, LV2UI_Write_Function write, LV2UI_Controller hostController, void* parentWindow, const LV2UI_Resize* resize)
    : plugin (pluginToShow)
    , writeFunction (write)
    , controller (hostController)
    , resizeFeature (resize)
{
    // The constructor, destructor and idle each mark the calling thread as JUCE's message thread
    // before they touch any component.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // hostValues starts from the current parameter values in port units, in control-port order, so
    // the first idle writes nothing unless a parameter changes.
    for (const auto& control : plugin.getControlPorts())
        hostValues.push_back (control.toPortValue (control.parameter->getValue()));

    // The editor may be null, and the window then shows only the black fill.
    editor.reset (plugin.getProcessor().createEditorIfNeeded());

    if (editor != nullptr)
    {
        setSize (editor->getWidth(), editor->getHeight());
        addAndMakeVisible (*editor);
        // Listening to the editor lets its resizes be passed on to the host.
        editor->addComponentListener (this);
    }

    setOpaque (true);
    addToDesktop (0, parentWindow);
    setVisible (true);
    requestHostSize();
}

Lv2Ui::~Lv2Ui()
{
    // The teardown runs in this order: stop listening, tell the processor the editor is going,
    // delete the editor, then leave the host's window.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        plugin.getProcessor().editorBeingDeleted (editor.get());
        editor.reset();
    }

    removeFromDesktop();
}

LV2UI_Widget Lv2Ui::getWidget()
{
    return reinterpret_cast<LV2UI_Widget> (getWindowHandle());
}

//==============================================================================
void Lv2Ui::portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    // For ports below firstControlPort this subtraction wraps around, but the check below rejects
    // those ports. The enabled and latency ports fall at or past hostValues.size(), so they are
    // ignored as well.
    const auto index = (size_t) (port - Lv2Plugin::firstControlPort);

    if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr || port < Lv2Plugin::firstControlPort || index >= hostValues.size())
        return;

    float value = 0.0f;
    std::memcpy (&value, buffer, sizeof (float));
    // Recording the host's value first means sendParameterChanges will not echo this change back
    // to the host.
    hostValues[index] = value;

    const auto& control = plugin.getControlPorts()[index];
    const auto target = control.toParameterValue (value);

    // A value within the tolerance leaves the parameter alone, so the host is not notified of a
    // change that did not happen.
    if (std::abs (control.parameter->getValue() - target) > valueTolerance)
        control.parameter->setValueNotifyingHost (target);
}

// Writes to the host only the parameters the editor changed, measured against the last value known
// to the host. If hostValues[i] maps to 0.5 and the parameter reads 0.5000005, the difference is
// 5e-7, within 1e-6, so nothing is written.
void Lv2Ui::sendParameterChanges()
{
    const auto& controls = plugin.getControlPorts();

    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& control = controls[i];
        const auto value = control.parameter->getValue();

        if (std::abs (control.toParameterValue (hostValues[i]) - value) <= valueTolerance)
            continue;

        hostValues[i] = control.toPortValue (value);
        // Format 0 sends a single float port value. hostValues[i] holds the new value before it is
        // written, so the next comparison starts from it.
        writeFunction (controller, Lv2Plugin::firstControlPort + (uint32_t) i, sizeof (float), 0, &hostValues[i]);
    }
}

int Lv2Ui::idle()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    dispatchMessages();
    sendParameterChanges();
    // Returning 0 keeps the UI open under the idle interface.
    return 0;
}

void Lv2Ui::dispatchMessages()
{
    // Drains every pending message until the system queue is empty.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

//==============================================================================
int Lv2Ui::hostResized (int width, int height)
{
    // The flag stops componentMovedOrResized from sending the host's own size back to it.
    const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
    setSize (width, height);
    return 0;
}

void Lv2Ui::resized()
{
    if (editor != nullptr)
    {
        const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
        // setBoundsConstrained lets the editor's constraints apply. The resulting resize event is
        // suppressed by the flag.
        editor->setBoundsConstrained (getLocalBounds());
    }
}

void Lv2Ui::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void Lv2Ui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Only resizes the editor makes on its own are reported to the host.
    if (wasResized && ! resizingForHost)
        requestHostSize();
}

void Lv2Ui::requestHostSize()
{
    if (editor == nullptr)
        return;

    const auto width = editor->getWidth();
    const auto height = editor->getHeight();

    // The resize feature is optional. Without it, only this component follows the editor's size.
    if (resizeFeature != nullptr && resizeFeature->ui_resize != nullptr)
        resizeFeature->ui_resize (resizeFeature->handle, width, height);

    const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
    setSize (width, height);
}
