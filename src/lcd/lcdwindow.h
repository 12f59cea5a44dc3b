#pragma once
// The LCD board's window 「液晶運賃表示器」: two 16:9 screens side by side (1280 x 360 at first),
// freely resizable, drawn at the window's own size; F11 full screen on the screen it stands on,
// Esc back. Made only when the LCD board is shown.
#include "lcd/lcdpainter.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace kz::lcd {

class LcdWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1280, 360};

    explicit LcdWindow(LcdBoard &board, QWidget *parent = nullptr);
    ~LcdWindow() override;

    void setTheme(const Theme &theme);
    const Theme &theme() const { return m_theme; }

    // Full screen on screen n (0 the first; a screen that is not there means the window's own);
    // -1 leaves full screen.
    void setFullScreenOn(int n);
    // The screen the window is full on, -1 when it is a window.
    int fullScreenIndex() const;
    // The place and size it has, or had before full screen.
    QRect normalPlace() const;

    // The picture the window shows now, at a size (the window's own when empty).
    QImage grabPicture(const QSize &size = {}) const;

signals:
    void menuRequested(const QPoint &globalPos);
    void fullScreenChanged(int screen);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void contextMenuEvent(QContextMenuEvent *) override;

private:
    LcdBoard &m_board;
    Theme m_theme = Theme::white();
    QRect m_normal;
    bool m_switching = false;
    QPair<int, QSize> m_drawnAhead{-1, {}}; // the stop and size whose next stop was drawn ahead
    void boardChanged();
    std::optional<View> m_shown; // as last painted
    QImage m_chrome;             // what stays while stops, pages and languages change
    QString m_chromeKey;
};

} // namespace kz::lcd
