#pragma once
// Feeds for the import tests: the basic feed copied to a temporary folder, with files replaced.
#include "faretool.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTest>

namespace kztest {

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool putFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Copies feeds/<name> into dir and returns the copy's path.
inline QString copyFeed(const QString &dir, const QString &name = QStringLiteral("basic"))
{
    const QDir from(QStringLiteral(KZ_GTFS_FEEDS "/") + name);
    const QString to = QDir(dir).filePath(name);
    QDir().mkpath(to);
    for (const QString &f : from.entryList(QDir::Files)) QFile::copy(from.filePath(f), QDir(to).filePath(f));
    return to;
}

struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

inline ToolRun runFareTool(const QStringList &args)
{
    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    ToolRun r;
    r.status = kz::faretool::run(args, out, err);
    r.out = QString::fromUtf8(out.data());
    r.err = QString::fromUtf8(err.data());
    return r;
}

} // namespace kztest
