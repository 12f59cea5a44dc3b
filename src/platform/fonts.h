#pragma once
#include <QString>

namespace kz {

// The windows name their fonts as the board's makers did ("ＭＳ ゴシック" and so on); these
// substitutions map the names to the IPA fonts installed with the program.
void installFontSubstitutions();

// Family names used across the program.
inline const QString kFontGothic = QStringLiteral("ＭＳ ゴシック");
inline const QString kFontMincho = QStringLiteral("ＭＳ 明朝");
inline const QString kFontPGothic = QStringLiteral("ＭＳ Ｐゴシック");

} // namespace kz
