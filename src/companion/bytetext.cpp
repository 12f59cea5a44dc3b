/*
 * Measures and cuts texts by their code-page-932 bytes, splits file chooser filters and names the
 * running system.
 */
#include "companion/companion.h"

#include "platform/cp932.h"

#include <QSysInfo>


namespace kz::companion {

qint32 LenB_ASCII(const QString &text)
{
    return static_cast<qint32>(cp932::byteLength(text));
}

QString MidB_ASCII(const QString &text, qint32 start, qint32 count)
{
    const QByteArray bytes = cp932::encode(text);
    if (start < 1 || count <= 0 || start > bytes.size()) return QString();
    // The position counts from 1: start 3 with count 2 takes the bytes at offsets 2 and 3.
    return cp932::decode(bytes.mid(start - 1, count));
}

QList<QPair<QString, QString>> parseFilter(const QString &filter)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList parts = filter.split(QChar(0));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // The closing NULs split into empty parts, and the first pair that is empty on both sides
        // ends the list.
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;
        pairs.append({parts[i], parts[i + 1]});
    }
    return pairs;
}

QString GetOsInfo()
{
    return QSysInfo::prettyProductName();
}

} // namespace kz::companion
