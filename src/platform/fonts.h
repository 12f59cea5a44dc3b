#pragma once
#include <QFont>
#include <QString>

namespace kz {

// The windows name their fonts as the board's makers did ("ＭＳ ゴシック" and so on); these
// substitutions map the names to the IPA fonts installed with the program.
void installFontSubstitutions();

// The installed family that stands for `family` (its first installed substitute, as found by
// installFontSubstitutions), else `family`.
// Fonts made with it skip the font database's search for a family it does not have, and the
// fallback list it would build for that name (a few milliseconds each at start).
QString installedFamily(const QString &family);
QFont installedFont(const QString &family);

// Family names used across the program.
inline const QString kFontGothic = QStringLiteral("ＭＳ ゴシック");
inline const QString kFontMincho = QStringLiteral("ＭＳ 明朝");
inline const QString kFontPGothic = QStringLiteral("ＭＳ Ｐゴシック");

} // namespace kz
