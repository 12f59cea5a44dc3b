/*
 * Queries the ticket host about a plug-in, keeps the lines and comment for readers, and passes
 * preview size and companies to the preview area if there is one.
 */
#include "settings/plugindescription.h"

#include "preview/ticket.h"
#include "settings/consoleport.h"

namespace kz {

PluginDescription::PluginDescription(preview::TicketHost &tickets, PreviewArea *area, QObject *parent)
    : QObject(parent), m_tickets(tickets), m_area(area)
{
}

bool PluginDescription::SetPlgin(const QString &path)
{
    if (path.isEmpty()) return false;
    preview::PlgInfo info;
    // Members are written after this test, so a failed query leaves them untouched.
    if (m_tickets.KZ4_GetPlgInfo(path, info) == 0) return false;
    QString comment;
    m_tickets.KZ4_SetPlgComment(path, comment);
    m_comment = comment;
    m_lines = preview::propertyLines(info);
    if (m_area) {
        m_area->setPreviewSize(info.PrevWidth, info.PrevHeight);
        if (info.CorpCount >= 1) {
            QStringList names;
            m_tickets.KZ4_SetCorpAddList(path, names);
            m_area->addCompanies(names);
        }
    }
    emit changed();
    return true;
}

void PluginDescription::clear()
{
    // The preview area keeps its size and companies.
    m_lines.clear();
    m_comment.clear();
    emit changed();
}

} // namespace kz
