#pragma once
// Builds .hy3 fare data bytes for the tests.
#include "platform/cp932.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <functional>

namespace kztest {

inline void putI16(QByteArray &b, int v)
{
    char raw[2];
    qToLittleEndian<qint16>(static_cast<qint16>(v), raw);
    b.append(raw, 2);
}

// Little-endian 16-bit value, written by hand so that expected bytes do not come from the code
// under test.
inline QByteArray le16(int v)
{
    const auto u = static_cast<quint16>(static_cast<qint16>(v));
    QByteArray b(2, '\0');
    b[0] = char(u & 0xFF);
    b[1] = char(u >> 8);
    return b;
}

// One raw .hy3 record: name bytes, ticket, the given leading columns, the rest 0.
inline QByteArray rawRecord(const QByteArray &name, int ticket, const QList<int> &columns)
{
    QByteArray r = le16(int(name.size())) + name + le16(ticket);
    for (int k = 0; k < 150; ++k) r += le16(k < columns.size() ? columns.at(k) : 0);
    return r;
}

struct Hy3Stop {
    QString name;
    int ticket = 0;
    std::function<int(int column)> column = [](int) { return 0; };
};

inline QByteArray hy3Record(const Hy3Stop &s)
{
    QByteArray b;
    const QByteArray name = kz::cp932::encode(s.name);
    char raw[2];
    qToLittleEndian<quint16>(static_cast<quint16>(name.size()), raw);
    b.append(raw, 2);
    b += name;
    putI16(b, s.ticket);
    for (int k = 1; k <= 150; ++k) putI16(b, s.column(k));
    return b;
}

inline QByteArray hy3(const QList<Hy3Stop> &stops, int count = -100000)
{
    QByteArray b;
    putI16(b, count == -100000 ? static_cast<int>(stops.size()) : count);
    for (const auto &s : stops) b += hy3Record(s);
    return b;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// A route of n stops named 停留所1.., ticket k at stop k, column c of stop s = 100 * s + c.
inline QList<Hy3Stop> route(int n, const QString &prefix = QStringLiteral("停留所"))
{
    QList<Hy3Stop> stops;
    for (int s = 1; s <= n; ++s)
        stops.append({prefix + QString::number(s), s, [s](int c) { return 100 * s + c; }});
    return stops;
}

} // namespace kztest
