#pragma once
// The LED board's zoom and full screen as the boards offer them: the zoom saved in the boards'
// file (section "led", key "zoom"), the right-click menu's 「拡大」 and 「全画面表示」, and F11 and
// --fullscreen through the boards.
namespace kz {

class Boards;
class Form1;

// Applies the saved zoom and adds the menu items; the menu's zoom is saved, the command line's not.
void attachLedZoom(Boards &boards, Form1 &panel);

} // namespace kz
