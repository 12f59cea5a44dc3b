#pragma once
// The display panel: the board picture, forty fare cells in five rows of eight under their
// ticket-number labels, the stop-name strip and a hidden two-cell clock. It is the LED board the
// fare operation drives through BoardDisplay.
#include "board/boarddisplay.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>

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

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    void onDegitDblClick(int k);
    void onTimer();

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
};

} // namespace kz
