/*
 * Pushes the option values onto the panel window and carries the settings records to and from the
 * options. SetProp reads everything from OptionValues, so values must be set there before it runs.
 * SetOptionInfo does not call SetProp itself.
 */
#include "settings/optionapplier.h"

#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "platform/twips.h"
#include "settings/consoleport.h"
#include "settings/optionvalues.h"

#include <QLabel>

namespace kz {

OptionApplier::OptionApplier(OptionValues &values, Form1 &panel, BacklightPort *backlight, PluginPage *pluginPage)
    : m_values(values), m_panel(panel), m_backlight(backlight), m_pluginPage(pluginPage)
{
}

OptionInfo OptionApplier::GetOptionInfo() const
{
    return kz::GetOptionInfo(m_values);
}

void OptionApplier::SetOptionInfo(const OptionInfo &info)
{
    kz::SetOptionInfo(m_values, info, m_backlight);
    // Runs after the copy because the path is read back from the options, not from info.
    if (m_pluginPage) m_pluginPage->SetPlgin(m_values.ticketPlugin());
}

void OptionApplier::SetProp()
{
    const OptionValues &v = m_values;
    const bool labelsShown = v.ticketNumbersShown();
    for (int i = 1; i <= 40; ++i) m_panel.lblSeiriNum(i)->setVisible(labelsShown);

    m_panel.SeirikenNumSet(static_cast<qint16>(v.ticketNumbering()), v.ticketNumberLeadingZero() ? 1 : 0);

    // Without a backlight there is no state to choose a colour by, so the labels turn black.
    m_panel.setLabelColour(m_backlight ? v.ticketNumberColour(m_backlight->backlightState()) : 0x000000);
    m_panel.setCellColours(v.cellBackColour(), v.cellUnlitColour(), v.cellLitColour());

    ChimeiCtl_B *strip = m_panel.ChimeiCtl();
    strip->setBackColor(v.stripBackColour());
    strip->setForeColor(v.stripDotColour());
    strip->setFontMode(static_cast<qint16>(v.stopNameFontRule()));
    strip->setFontBold(v.boldStopNames());

    if (m_backlight) m_backlight->reapply();
}

void OptionApplier::SetPanelDefaults()
{
    m_values.setCheck1(1);
    m_values.setCommand5(0, 0xFFFFFF);
    m_values.setCommand5(1, 0xC0FFC0);
    m_values.setCommand5(2, 0x80C0FF);
    // Picture 0 is the built-in one; states 1 and 2 get copies of it, replacing pictures set
    // earlier.
    const QPixmap builtIn = m_panel.imgRes(0);
    m_panel.setPicture(builtIn);
    m_panel.setImgRes(1, builtIn);
    m_panel.setImgRes(2, builtIn);
    SetProp();
}

FormInfo GetFormInfo(const Form1 &panel)
{
    // For a top-level window pos() and move() both count the frame, so a saved position restores
    // without drift.
    const QPoint p = panel.pos();
    return FormInfo{twips::fromPixels(p.x()), twips::fromPixels(p.y())};
}

void SetFormInfo(Form1 &panel, const FormInfo &info)
{
    panel.move(twips::toPixels(info.Left), twips::toPixels(info.Top));
}

} // namespace kz
