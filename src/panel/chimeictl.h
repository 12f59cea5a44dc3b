#pragma once
// The vertical dot-matrix strip that shows a stop's name; names of seven or more units scroll.
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

class QTimer;

#include "platform/boardcolours.h"

namespace kz {

class ChimeiCtl_B : public QWidget {
    Q_OBJECT
public:
    explicit ChimeiCtl_B(QWidget *parent = nullptr);

    // Shows a name; returns at once. A name of seven or more units scrolls, driven by a timer,
    // until the next SetChimei. The empty text clears the strip and ends a running scroll.
    void SetChimei(const QString &text);
    void DrawDot16(int x, int y, QString &unit);
    void Refresh();

    quint32 BackColor() const;
    void setBackColor(quint32 c);       // erases the strip's drawing
    quint32 ForeColor() const;
    void setForeColor(quint32 c);
    qint16 Speed() const;               // 1/200 pixel per pass
    void setSpeed(qint16 v);
    qint32 ScrollStartWait() const;     // ms before every pass
    void setScrollStartWait(qint32 v);
    qint16 Mode() const;
    void setMode(qint16 v);
    qint16 Appearance() const;
    void setAppearance(qint16 v);       // resizes the visible window: flat 35 x 185, 3-D 37 x 195
    qint16 FontMode() const;
    void setFontMode(qint16 v);
    bool FontBold() const;
    void setFontBold(bool v);

    // State for tests and the panel.
    bool isScrolling() const;
    // The strip's drawing (Picture1): the whole name, or for a very long name the band of it around
    // what the window shows, starting at stripBandTop() of a strip stripHeight() tall.
    const QImage &strip() const;
    int stripBandTop() const;
    int stripHeight() const;
    int stripTop() const;               // top of the strip inside the visible window
    int windowHeight() const;           // height of the visible window (Picture2)
    int windowWidth() const;
    // Whole-number zoom (1..4) on the panel: the strip keeps its dots and shows each as a square of
    // zoom x zoom; the panel sizes the control.
    int zoom() const { return m_zoom; }
    void setZoom(int zoom);

    // Advances a running scroll by the given time: the pause first, then two passes a
    // millisecond. The scroll timer calls it with the time measured since its last tick; tests
    // call it directly.
    void advanceScroll(double elapsedMs);

    // Units of a name: full-width characters one each, two half-width characters sharing one.
    static QStringList units(const QString &text);
    // Start c and pitch d of the units for b units.
    static QPair<int, int> placement(int b, qint16 mode);
    // Font family a unit is drawn in under the given FontMode.
    static QString fontFamilyFor(const QString &unit, qint16 fontMode);
    // The code-page-932 code of the unit's first character (single-byte codes are 0x00FF or below).
    static quint16 unitCode(const QString &unit);

    QList<QPair<QString, QVariant>> writeProperties() const;
    void readProperties(const QList<QPair<QString, QVariant>> &props);

signals:
    void propertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    enum class Phase { Pause, Moving };
    void stopScroll();
    void drawBand(int from);
    void ensureBand();
    void onTick();
    void setTop(int top);
    int msUntilNextChange() const;

    template <typename V> void properties(V &v);

    quint32 m_back = boardcolours::kStripBack;
    quint32 m_fore = boardcolours::kStripDots;
    qint16 m_speed = 5;
    qint32 m_scrollStartWait = 1500;
    qint16 m_mode = 2;
    qint16 m_appearance = 1;
    qint16 m_fontMode = 0;
    bool m_fontBold = false;

    QSize m_window{36, 192};            // Picture2
    int m_zoom = 1;
    QImage m_zoomedStrip; // the strip at the zoom, made again when the strip changes
    qint64 m_zoomedKey = 0;
    QImage m_strip;                     // Picture1, or the band of it that is drawn
    QStringList m_units;
    int m_stripHeight = 192;
    int m_bandTop = 0;
    int m_top = 0;
    double m_pos = 0;

    bool m_scrolling = false;
    Phase m_phase = Phase::Pause;
    double m_pauseLeft = 0;
    bool m_firstPass = true;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
};

} // namespace kz
