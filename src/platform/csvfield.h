#pragma once
// One field of the CSV files the program writes: quoted (its quotes doubled) when it holds a comma,
// a quote, a line break or spaces at its ends, so that it reads back as it was.
#include <QString>

namespace kz {

inline QString csvField(const QString &f)
{
    if (!f.contains(QLatin1Char(',')) && !f.contains(QLatin1Char('"')) && !f.contains(QLatin1Char('\n')) &&
        !f.contains(QLatin1Char('\r')) && f.trimmed() == f)
        return f;
    QString q = f;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace kz
