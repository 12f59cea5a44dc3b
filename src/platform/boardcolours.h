#pragma once
// The board's colours as the controls and the options start with them (0x00BBGGRR).
#include <QtGlobal>

namespace kz::boardcolours {

constexpr quint32 kCellBack = 0x808080;
constexpr quint32 kCellUnlit = 0x969696;
constexpr quint32 kCellLit = 0x72D2F8;
constexpr quint32 kStripBack = 0x808080;
constexpr quint32 kStripDots = 0x00BEFF;    // the control's own dot colour
constexpr quint32 kStripDotsOption = 0x00FFFF; // the options' dot colour (yellow)

} // namespace kz::boardcolours
