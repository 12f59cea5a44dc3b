#pragma once
// Applying the options to the panel (SetProp), the start-up defaults, and the records of the
// settings file copied from and to the options: the options dialog's public work, on the options
// model and the panel, so that it runs without the dialog's window.
#include "settings/optionrecords.h"

#include <QString>

namespace kz {

class BacklightPort;
class Form1;
class OptionValues;

// The preview page that describes the chosen ticket plug-in (the options dialog).
class PluginPage {
public:
    virtual ~PluginPage() = default;
    // Loads the description of a ticket plug-in; false when the path is no plug-in.
    virtual bool SetPlgin(const QString &path) = 0;
};

class OptionApplier {
public:
    // Without a backlight or a plug-in page the steps that need them are skipped.
    OptionApplier(OptionValues &values, Form1 &panel, BacklightPort *backlight = nullptr,
                  PluginPage *pluginPage = nullptr);

    OptionInfo GetOptionInfo() const;
    // Sets the options from the records, then describes the saved plug-in (its result ignored).
    void SetOptionInfo(const OptionInfo &info);
    // Applies the panel's options to the panel window (labels, numbering, colours, strip, backlight).
    void SetProp();
    // The option defaults of the panel's start-up: labels on, their three colours, the built-in
    // picture for every state, then SetProp.
    void SetPanelDefaults();

private:
    OptionValues &m_values;
    Form1 &m_panel;
    BacklightPort *m_backlight = nullptr;
    PluginPage *m_pluginPage = nullptr;
};

// The panel's position in twips.
FormInfo GetFormInfo(const Form1 &panel);
void SetFormInfo(Form1 &panel, const FormInfo &info);

} // namespace kz
