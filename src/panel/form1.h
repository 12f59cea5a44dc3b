#pragma once
// The display panel: the board picture, forty fare cells in five rows of eight under their
// ticket-number labels, the stop-name strip and a hidden two-cell clock. It is the LED board the
// fare operation drives through BoardDisplay.
#include "board/boarddisplay.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QLabel;
class QTimer;

namespace kz {

class ChimeiCtl_B;
class Clock;
class Desktop;
class M_Degit;
class MessageBoxes;
namespace companion { class Dialogs; }

class Form1 : public QWidget, public BoardDisplay {
    Q_OBJECT
public:
    // The panel reaches message boxes, the cell dialog, the window system and the time (its clock)
    // through these ports.
    Form1(MessageBoxes &boxes, companion::Dialogs &dialogs, Desktop &desktop, const Clock &clock,
          QWidget *parent = nullptr);

    // BoardDisplay
    void setFare(int cell, qint16 value) override;
    void setCellText(int cell, const QString &text) override;
    void resetCells(bool lit) override;
    void setStopName(const QString &name) override;
    // Running again only when the panel shows its clock.
    void setClockRunning(bool on) override;

    // Control arrays; an index outside the array raises KzError 9.
    M_Degit *Degit(int i) const;        // 0..40 (0 hidden, unused)
    M_Degit *TimeDegit(int i) const;    // 0 hours, 1 minutes; hidden
    QLabel *lblSeiriNum(int i) const;   // 0..40 (0 hidden, unused)
    ChimeiCtl_B *ChimeiCtl() const;
    QTimer *Timer1() const;

    // Panel picture (drawn from the top-left at its own size; the rest is the window's grey).
    QPixmap Picture() const;
    void setPicture(const QPixmap &p);
    QPixmap imgRes(int i) const;        // 0..2
    void setImgRes(int i, const QPixmap &p);
    static QPixmap builtInPicture();    // the built-in 634 x 235 board
    static QImage paintBuiltInPicture(); // the same, painted now

    void SeirikenNumSet(qint16 mode, qint16 pad);
    // Text colour (0x00BBGGRR) of the forty ticket-number labels.
    void setLabelColour(quint32 colour);
    // Colours of the forty fare cells and the two clock cells, in the order back, unlit, lit.
    void setCellColours(quint32 back, quint32 unlit, quint32 lit);
    void ResetFareCells();
    void DeleteRgn();
    void applyRoundedShape();           // the rounded region of the start-up

    // The console window, disabled while a cell's settings dialog is open.
    void setConsole(QWidget *console);

    // n in full-width digits; with pad, one-digit numbers get a leading zero (０１).
    static QString fullWidthNumber(int n, bool pad);

    // The board at a whole-number zoom, 1 (635 x 236) to 4, every pixel a square of zoom x zoom.
    int zoom() const { return m_zoom; }
    void setZoom(int zoom);
    // Full screen on screen n (0 the first), the board centred on black at the largest whole zoom
    // that fits (up to 4); -1 back to the window at its zoom. F11 switches, Esc leaves.
    void setFullScreenOn(int n);
    int fullScreenIndex() const;
    // The zoom the board is drawn at now (the full screen's, or the chosen one).
    int shownZoom() const { return m_shownZoom; }
    // Where the board's top-left corner is in the window.
    QPoint boardOrigin() const { return m_origin; }
    static constexpr int kMaxZoom = 4;

signals:
    void zoomChanged(int zoom);
    void fullScreenChanged(int screen);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void onDegitDblClick(int k);
    void onTimer();
    // Places the controls at the zoom and origin the window's state gives.
    void layoutBoard();
    void setLabelFont(int i, const QFont &atOne);

    std::array<M_Degit *, 41> m_degit{};
    std::array<M_Degit *, 2> m_timeDegit{};
    std::array<QLabel *, 41> m_label{};
    ChimeiCtl_B *m_chimei = nullptr;
    QTimer *m_timer1 = nullptr;
    QPixmap m_picture;
    std::array<QPixmap, 3> m_imgRes;
    QPointer<QWidget> m_console;
    MessageBoxes &m_boxes;
    companion::Dialogs &m_dialogs;
    Desktop &m_desktop;
    const Clock &m_clock;
    // Each control's place on the board at zoom 1; a label's font size at zoom 1.
    std::vector<std::pair<QWidget *, QRect>> m_placed;
    std::array<qreal, 41> m_labelPoints{};
    std::optional<QColor> m_labelColour; // the ticket-number labels' colour, once given
    int m_zoom = 1;
    int m_shownZoom = 1;
    QPoint m_origin;
    bool m_fullScreen = false;
    QRect m_normal;
};

} // namespace kz
