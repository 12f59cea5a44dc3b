#pragma once
// The fare operation on a recording board: no panel, no widget. The board keeps what it was last
// told for each cell and the stop name, and the order of its context calls.
#include "coreports.h"
#include "fakes.h"
#include "hy3.h"

#include "board/boarddisplay.h"
#include "console/fareoperation.h"
#include "fare/faretable.h"
#include "settings/optionvalues.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <array>

namespace kztest {

struct RecordingBoard : kz::BoardDisplay {
    std::array<kz::ShownCell, 41> cells{}; // 1..40
    QString stopName;
    bool clockRunning = true;
    QStringList calls; // the context calls, in order
    void setFare(int cell, qint16 value) override { cells.at(size_t(cell)) = {kz::ShownCell::Kind::Fare, value, {}}; }
    void setCellText(int cell, const QString &text) override { cells.at(size_t(cell)) = {kz::ShownCell::Kind::Text, 0, text}; }
    void resetCells(bool lit) override
    {
        for (int i = 1; i <= 40; ++i) cells[size_t(i)] = {lit ? kz::ShownCell::Kind::Lit : kz::ShownCell::Kind::Blank, 0, {}};
    }
    void setStopName(const QString &name) override { stopName = name; }
    void setClockRunning(bool on) override { clockRunning = on; }
    void lampTest(bool on, const kz::FareData &) override { calls << QStringLiteral("lamptest %1").arg(on); }
    void stopShown(int record, const kz::FareData &data, bool night) override
    {
        calls << QStringLiteral("stop %1 %2 %3").arg(record).arg(data.table.record(record).StopName).arg(night);
    }
    void displayCleared(bool on) override { calls << QStringLiteral("cleared %1").arg(on); }
};

struct Model {
    QTemporaryDir dir;
    EventLog log;
    RecordingBoxes boxes;
    InstantWaits waits;
    SetClock clock;
    RecordingTickets tickets;
    kz::FareData fares;
    kz::OptionValues options;
    RecordingBoard board;
    RecordingSound sound{log};
    RecordingTape tape{log};
    kz::FareOperation op{fares, options, board, sound, tape, boxes, waits, clock, tickets};

    Model()
    {
        options.setText2(0, dir.path());
        options.setText2(1, dir.path() + QStringLiteral("/tape"));
        options.setTxtSelectSound(0, QStringLiteral("route.wav"));
        options.setTxtSelectSound(1, QStringLiteral("key.wav"));
    }

    void writeRoute(int route, const QList<Hy3Stop> &stops, int count = -100000)
    {
        writeFile(dir.filePath(QStringLiteral("%1.hy3").arg(route)), hy3(stops, count));
    }

    // Types a route and a section on the keypad and presses "リセット".
    void setRoute(const QString &route, const QString &section) { QVERIFY(op.typeRoute(route, section)); }

    // What the board was last told for cell i.
    kz::ShownCell cell(int i) const { return board.cells.at(size_t(i)); }
    // The operation tells of each cell what the board was told.
    bool operationAgrees() const
    {
        for (int i = 1; i <= 40; ++i)
            if (!(op.cell(i) == board.cells[size_t(i)])) return false;
        return true;
    }
    int cellInt(int i) const { return cell(i).kind == kz::ShownCell::Kind::Fare ? cell(i).fare : 0; }
    bool lit(int i) const { return cell(i).kind == kz::ShownCell::Kind::Lit; }
    bool blank(int i) const { return cell(i).kind == kz::ShownCell::Kind::Blank; }
    QString text(int i) const { return cell(i).kind == kz::ShownCell::Kind::Text ? cell(i).text : QString(); }
    bool stripShows(const QString &text) const { return board.stopName == text; }
};

} // namespace kztest
