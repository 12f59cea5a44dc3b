#include "platform/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace kz {
namespace {
// Each of the makers' names with the installed family it stands for, found once at start.
QHash<QString, QString> g_installed;
} // namespace

void installFontSubstitutions()
{
    const QList<QPair<QString, QStringList>> subs{
        {kFontGothic, {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")}},
        {kFontMincho, {QStringLiteral("IPAMincho"), QStringLiteral("IPA明朝")}},
        {kFontPGothic, {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")}},
    };
    // One list of the families (QFontDatabase::hasFamily asks fontconfig for aliases each time).
    const QStringList families = QFontDatabase::families();
    g_installed.clear();
    for (const auto &[name, substitutes] : subs) {
        QFont::insertSubstitutions(name, substitutes);
        for (const QString &s : substitutes)
            if (families.contains(s, Qt::CaseInsensitive)) {
                g_installed.insert(name, s);
                break;
            }
    }
}

QString installedFamily(const QString &family)
{
    return g_installed.value(family, family);
}

QFont installedFont(const QString &family)
{
    return QFont(installedFamily(family));
}

} // namespace kz
