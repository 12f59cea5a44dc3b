#include "platform/fonts.h"

#include <QFont>
#include <QStringList>

namespace kz {

void installFontSubstitutions()
{
    QFont::insertSubstitutions(kFontGothic, {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")});
    QFont::insertSubstitutions(kFontMincho, {QStringLiteral("IPAMincho"), QStringLiteral("IPA明朝")});
    QFont::insertSubstitutions(kFontPGothic, {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")});
}

} // namespace kz
