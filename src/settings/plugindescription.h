#pragma once
// The description of the chosen ticket plug-in: its property lines and comment for the options
// page, its preview size and companies for the console. Kept apart from the options dialog, which
// is built only when first opened, while a saved plug-in is described at start.
#include "settings/optionapplier.h"

#include <QObject>
#include <QStringList>

namespace kz {

class PreviewArea;
namespace preview { class TicketHost; }

class PluginDescription : public QObject, public PluginPage {
    Q_OBJECT
public:
    // Without a preview area only the page's part is described.
    explicit PluginDescription(preview::TicketHost &tickets, PreviewArea *area = nullptr, QObject *parent = nullptr);

    // Describes the plug-in: false when the path is no plug-in (then the description stays as it was).
    bool SetPlgin(const QString &path) override;
    // Nothing described ("クリア").
    void clear();

    const QStringList &propertyLines() const { return m_lines; }
    const QString &comment() const { return m_comment; }

signals:
    void changed();

private:
    preview::TicketHost &m_tickets;
    PreviewArea *m_area = nullptr;
    QStringList m_lines;
    QString m_comment;
};

} // namespace kz
