#pragma once
// The LED board's zoom and full screen as the boards offer them: the zoom saved in the boards'
// file (section "led", key "zoom"), the right-click menu's 「拡大」 and 「全画面表示」, and F11 and
// --fullscreen through the boards.
#include <QSize>

#include <functional>

namespace kz {

class Boards;
class Form1;

// The room the board's window has: its screen's available area.
using ScreenArea = std::function<QSize()>;

// The largest zoom up to `wanted` whose board fits in `area` (1 at least), as full screen chooses.
int zoomThatFits(int wanted, const QSize &area);

// Applies the saved zoom (at most what fits) and adds the menu items, only the zooms that fit;
// the menu's zoom is saved, the command line's not. `area` stands in for the screen in tests.
void attachLedZoom(Boards &boards, Form1 &panel, ScreenArea area = {});
// The screen's area for the panel as attachLedZoom reads it.
QSize panelScreenArea(const Form1 &panel);

} // namespace kz
