/*
 * Checks how announcement files are parsed, stepped through and spoken, how Japanese text becomes
 * kana, and how the synthesised voice sounds. The parsing tests feed fixture bytes or literal
 * lines to free functions and compare the records. The stepping tests build a rig in which a real
 * tape writes its route files to a temporary folder and drives a fake engine, whose calls land in
 * one shared log in call order. The reading tests share one MeCab reader made before them, so a
 * test that changes its name habits has to clear them again. The last group renders real speech
 * through a mixer that the test itself pulls, with no sound device.
 */
#include "tst_tape.h"

#include "sound/audiooutput.h"
#include "sound/japanesevoice.h"
#include "sound/mixer.h"
#include "sound/mecabreader.h"
#include "sound/readingrules.h"
#include "sound/tape.h"
#include "sound/tapefile.h"
#include "unreadable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <QThread>

#include <cmath>
#include <optional>

using namespace kz;
using namespace kz::sound;

namespace {

// With KZ_TEST_DATA unset this becomes "/tape/", so the fixtures are not found; tests that need
// one check for content first or fail on their counts.
QString dataDir() { return qEnvironmentVariable("KZ_TEST_DATA") + QStringLiteral("/tape/"); }

// A file that cannot be opened gives the same empty array as an empty file, so a caller that must
// tell them apart has to check the result itself.
QByteArray fixture(const QString &name)
{
    QFile f(dataDir() + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Shared by reference between the starter and the engines it makes, so calls from both end up in
// one sequence. It has to outlive them, because an engine still writes here from its destructor.
struct Log {
    QStringList entries;
};

// Stands in for the speech engine: calls that would make sound or open a dialog add a line to the
// log instead, and return 0. The texts of these lines are compared literally by the tests, and
// spoken() depends on the "speak " prefix.
struct FakeEngine final : SpeechEngine {
    Log &log;
    // What status() reports, whatever was spoken before. A test sets it to -1 to see how the tape
    // reacts to that answer.
    qint32 statusValue = 1;
    NameHabits habits;
    // Counts the calls rather than the changes, so that handing over the same habits twice would
    // show.
    int habitsGiven = 0;
    void setNameHabits(const NameHabits &h) override
    {
        habits = h;
        ++habitsGiven;
    }
    explicit FakeEngine(Log &l) : log(l) {}
    // Makes the end of the engine visible in the log, after whatever was asked of it last; a stop
    // before the release would stand ahead of this line.
    ~FakeEngine() override { log.entries << QStringLiteral("engine gone"); }
    int speak(const QString &text) override
    {
        log.entries << QStringLiteral("speak ") + text;
        return 0;
    }
    int stop() override
    {
        log.entries << QStringLiteral("stop");
        return 0;
    }
    int status(qint32 &out) override
    {
        out = statusValue;
        return 0;
    }
    int adjust(QObject *, const QString &title) override
    {
        log.entries << QStringLiteral("adjust ") + title;
        return 0;
    }
};

// Hands out fake engines in place of real ones. The quick check and the making are answered
// separately, so a test can let available() say yes and still deliver no engine. With defer set,
// start() keeps the callback until answerNow() is called, which opens a gap in which the tape has
// asked for an engine and has none.
struct FakeStarter final : EngineStarter {
    Log &log;
    bool canStart = true; // what the quick check answers
    bool gives = true;    // whether making the engine then succeeds
    bool defer = false;
    int starts = 0;
    Done pending;
    // Not owned: the engine belongs to whoever received it through the callback. It is null before
    // the first answer and after an answer without an engine, and it dangles once the owner drops
    // the engine.
    FakeEngine *made = nullptr;
    explicit FakeStarter(Log &l) : log(l) {}
    bool available() override { return canStart; }
    void start(Done done) override
    {
        ++starts;
        if (defer) pending = std::move(done);
        else answer(std::move(done));
    }
    void answer(Done done)
    {
        std::unique_ptr<FakeEngine> e;
        if (gives) e = std::make_unique<FakeEngine>(log);
        // Has to be taken before the move below, which leaves e empty.
        made = e.get();
        done(std::move(e));
    }
    // Needs a start() with defer set before it, since otherwise there is no callback to run.
    void answerNow() { answer(std::move(pending)); }
};

// Records the last state the tape gave its controls. The frame and the buttons are kept apart
// because a failed load disables the frame and leaves the buttons as they were.
struct Group final : TapeGroup {
    bool frame = false;
    bool buttons = false;
    QString caption = QStringLiteral("音合使用不可");
    void tapeGroupEnable(bool on) override { frame = on; }
    void tapeButtonsEnable(bool on) override { buttons = on; }
    void tapeCaption(const QString &c) override { caption = c; }
};

struct Sounds final : SoundPort {
    QStringList played;
    void SndPlay(const QString &file, const QString &slot, bool sync, int wait) override
    {
        // Gives entries such as "S3 box4.wav async 0": slot, file, mode, wait. The first arg()
        // fills three places in one pass and the second puts the number in the place that is left.
        played << QStringLiteral("%1 %2 %3 %4").arg(slot, file, sync ? QStringLiteral("sync") : QStringLiteral("async")).arg(wait);
    }
    void SndCloseAll() override {}
};

// A tape with a fake engine, a folder for its files and sounds 3..6 named after their boxes.
struct Rig {
    // Members are destroyed in reverse order, so the tape goes first while the log, the sounds,
    // the starter and the group it refers to still exist. Moving the tape further up would let an
    // engine log into a dead list.
    Log log;
    Sounds sounds;
    // Row flag 1 stands for box4.wav and flag 3 for box6.wav. The first file, box3.wav, is played
    // when alwaysFirst is on; both switches start off.
    AnnouncementSounds before{QStringLiteral("box3.wav"), false,
                              {QStringLiteral("box4.wav"), QStringLiteral("box5.wav"), QStringLiteral("box6.wav")}, false};
    FakeStarter starter{log};
    Group group;
    QTemporaryDir dir;
    std::unique_ptr<Tape> tape;
    // Leaves TapeInit() to the test, because the starter's switches have to be set before the tape
    // asks whether an engine is available.
    explicit Rig(const QString &os = QStringLiteral("Debian GNU/Linux 12 (bookworm)"))
    {
        tape = std::make_unique<Tape>(sounds, starter, os);
        tape->setSounds(before);
        tape->setGroup(&group);
    }
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    // Route "1" becomes "1tp.csv" in the temporary folder. The file is closed on return, so a load
    // that follows sees all its bytes. A failed QVERIFY leaves this helper alone: the test is
    // marked as failed but its next lines still run.
    void write(const QString &route, const QByteArray &bytes)
    {
        QFile f(folder() + route + QStringLiteral("tp.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void load(const QString &route) { tape->TapeLoad(folder(), route); }
    // Rows "行1".."行n" with the given data and sound flags.
    static QByteArray rows(const QList<QPair<int, int>> &flags)
    {
        // Flags {1,0} and {2,0} give the two lines "行1,1,0" and "行2,2,0", each ended by CR LF and
        // encoded as UTF-8. The number in the text makes it plain which row was spoken.
        QByteArray b;
        for (int i = 0; i < flags.size(); ++i)
            b += QStringLiteral("行%1,%2,%3\r\n").arg(i + 1).arg(flags[i].first).arg(flags[i].second).toUtf8();
        return b;
    }
    // Picks the spoken texts out of the log in order, cutting the six characters of "speak ".
    // Stops and other calls are passed over, so tests that care about them compare the log itself.
    QStringList spoken() const
    {
        QStringList s;
        for (const QString &e : log.entries)
            if (e.startsWith(QStringLiteral("speak "))) s << e.mid(6);
        return s;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

void TestTapeFile::rows_data()
{
    // The flags are one flat list with two numbers a row: row n has its data flag at 2(n-1) and
    // its sound flag right after it. For {1,1,0,2} row 2 has data 0 and sound 2.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("flags"); // data, sound per row
    QTest::addColumn<int>("badRow");       // first row that cannot be read, 0 for none

    QTest::newRow("code page 932, quotes") << QStringLiteral("1tp.csv")
        << QStringList{QStringLiteral("次は、本町2丁目です。"), QStringLiteral("発車します、ご注意ください。"),
                       QStringLiteral("彼は\"急行\"です"), QStringLiteral("～終点～")}
        << QList<int>{1, 1, 0, 2, 2, 3, 1, 0} << 0;
    QTest::newRow("UTF-8 with BOM, LF") << QStringLiteral("2tp.csv")
        << QStringList{QStringLiteral("東町《ひがしまち》です"), QStringLiteral("A,B線")} << QList<int>{1, 0, 0, 1} << 0;
    // A row whose flags are missing is expected to read as 0 and 0, and an empty line still counts
    // as a row with an empty text.
    QTest::newRow("odd lines") << QStringLiteral("3tp.csv")
        << QStringList{QStringLiteral("ただの文"), QString(), QStringLiteral("多い"), QStringLiteral("空白")}
        << QList<int>{0, 0, 0, 0, 1, 2, 1, 2} << 0;
    // Only the rows before the bad one need texts and flags, since the test ends as soon as it
    // reaches the bad row.
    QTest::newRow("flag no number") << QStringLiteral("4tp.csv") << QStringList{QStringLiteral("一行目")} << QList<int>{0, 0} << 2;
    QTest::newRow("unclosed quote") << QStringLiteral("5tp.csv") << QStringList{QStringLiteral("一行目")} << QList<int>{0, 0} << 2;
    QTest::newRow("undecodable byte") << QStringLiteral("6tp.csv") << QStringList{QStringLiteral("一行目")} << QList<int>{0, 0} << 2;
    QTest::newRow("flag beyond 16 bits") << QStringLiteral("9tp.csv") << QStringList{} << QList<int>{} << 1;
    // ﾃｽ in code page 932 is C3 BD, which UTF-8 would read as ý.
    QTest::newRow("half-width katakana, code page 932") << QStringLiteral("12tp.csv")
        << QStringList{QStringLiteral("ﾃｽ"), QStringLiteral("ﾄｳﾎｰ")} << QList<int>{1, 0, 0, 2} << 0;
    // The empty text in third place is a blank line between two CRs: it keeps its place, so the
    // rows after it keep their numbers.
    QTest::newRow("lone CR line ends") << QStringLiteral("13tp.csv")
        << QStringList{QStringLiteral("一行目"), QStringLiteral("二行目"), QString(), QStringLiteral("三行目")}
        << QList<int>{1, 0, 0, 1, 0, 0, 1, 2} << 0;
}

// Splits the bytes into lines, parses each and compares it with its expected record. Both the line
// and its record are optional, and a row counts as unreadable when either is missing.
void TestTapeFile::rows()
{
    QFETCH(QString, file);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, flags);
    QFETCH(int, badRow);
    const QByteArray bytes = fixture(file);
    // Without this a missing fixture would only show up later as a wrong row count.
    QVERIFY(!bytes.isEmpty());
    const auto lines = tapeLines(bytes);
    int row = 0;
    for (const auto &line : lines) {
        ++row;
        const auto rec = line ? parseTapeLine(*line) : std::nullopt;
        if (row == badRow) {
            QVERIFY(!rec);
            // Rows after the bad one are not looked at, so the row count below is not checked for
            // these files.
            return;
        }
        QVERIFY2(rec, qPrintable(QStringLiteral("row %1").arg(row)));
        QCOMPARE(rec->Text, texts[row - 1]);
        QCOMPARE(int(rec->DataFlag), flags[2 * (row - 1)]);
        QCOMPARE(int(rec->SndFlag), flags[2 * (row - 1) + 1]);
    }
    // Reached when no row was the bad one. A bad row expected beyond the end of the file fails
    // here, and so does a file with fewer rows than texts on the next line.
    QCOMPARE(badRow, 0);
    QCOMPARE(row, int(texts.size()));
}

// For lines that cannot be read the last three columns are placeholders, because the test stops
// after comparing readable.
void TestTapeFile::lineFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("sound");
    QTest::newRow("plain") << "abc,1,2" << true << "abc" << 1 << 2;
    QTest::newRow("text only") << "abc" << true << "abc" << 0 << 0;
    QTest::newRow("two fields") << "abc,1" << true << "abc" << 1 << 0;
    QTest::newRow("empty flags") << "abc,," << true << "abc" << 0 << 0;
    // -32768 is the lowest value a signed 16-bit flag can hold, so it has to pass, while 32768 in
    // the overflow row is one above the highest, 32767.
    QTest::newRow("negative") << "abc,-1,-32768" << true << "abc" << -1 << -32768;
    QTest::newRow("quoted comma") << "\"a,b\",1,3" << true << "a,b" << 1 << 3;
    // Without the C++ escapes the line is "say ""hi""",0,1: the outer quotes enclose the field and
    // each doubled quote inside stands for one.
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",0,1" << true << "say \"hi\"" << 0 << 1;
    // What follows the closing quote up to the next comma is dropped, and the flags after it still
    // count.
    QTest::newRow("junk after quote") << "\"a\" x,1,1" << true << "a" << 1 << 1;
    QTest::newRow("empty line") << "" << true << "" << 0 << 0;
    QTest::newRow("overflow") << "a,32768,0" << false << "" << 0 << 0;
    QTest::newRow("float") << "a,1.5,0" << false << "" << 0 << 0;
    // The quote swallows the commas as well, so there is no end to the text and the line is
    // refused rather than guessed at.
    QTest::newRow("unclosed") << "\"a,1,1" << false << "" << 0 << 0;
}

void TestTapeFile::lineFields()
{
    QFETCH(QString, line);
    QFETCH(bool, readable);
    const auto rec = parseTapeLine(line);
    QCOMPARE(bool(rec), readable);
    if (!rec) return;
    QTEST(rec->Text, "text");
    QTEST(int(rec->DataFlag), "data");
    QTEST(int(rec->SndFlag), "sound");
}

// The path comes back with the spelling found in the folder, such as 7Tp.CSV, not the one asked
// for. The route has to match as a whole: 77 does not settle for the file of route 7, and no match
// gives an empty string.
void TestTapeFile::nameRegardlessOfCase()
{
    QCOMPARE(findTapeFile(dataDir(), QStringLiteral("1")), dataDir() + QStringLiteral("1tp.csv"));
    QCOMPARE(findTapeFile(dataDir(), QStringLiteral("7")), dataDir() + QStringLiteral("7Tp.CSV"));
    QCOMPARE(findTapeFile(dataDir(), QStringLiteral("77")), QString());
}

void TestTapeFile::dictionary()
{
    const auto d = parseReadingDictionary(fixture(QStringLiteral("yomi.csv")));
    QCOMPARE(d.size(), 3);
    QCOMPARE(d[0].first, QStringLiteral("東町"));
    QCOMPARE(d[0].second, QStringLiteral("ひがしまち"));
    QCOMPARE(d[2].first, QStringLiteral("本町通"));
}

void TestTapeFile::dictionaryLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries"); // "word=reading"
    // Entries are written as "word=reading" so that one list comparison covers words, readings,
    // order and count.
    QTest::newRow("comments and blank lines") << QByteArray("# note\n\n東町,ひがしまち\n") << QStringList{"東町=ひがしまち"};
    QTest::newRow("one field or an empty one") << QByteArray("東町\n西町,\n,にし\n港,みなと\n") << QStringList{"港=みなと"};
    QTest::newRow("more fields: the first two") << QByteArray(" 港 , みなと ,x\n") << QStringList{"港=みなと"};
    // The limit itself is still allowed: 65 letters drop the entry, 64 keep it.
    QTest::newRow("word over 64 characters") << QByteArray(QByteArray(65, 'a') + ",あ\n" + QByteArray(64, 'b') + ",い\n")
                                             << QStringList{QString(64, QLatin1Char('b')) + "=い"};
    // One character over the limit drops this entry, and the next line is read as usual.
    QTest::newRow("reading over 256 characters") << QByteArray("a," + QByteArray(257, 'x') + "\nb,y\n") << QStringList{"b=y"};
    // Not UTF-8 as a whole: code page 932, and the line that does not decode is dropped.
    QTest::newRow("undecodable line") << QByteArray("\x93\x8c,\x82\xd0\n\x85\xff,x\n\x90\xbc,\x82\xc9\n")
                                      << QStringList{"東=ひ", "西=に"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // A copy broken off inside the last character: the entries before it are kept.
    QTest::newRow("cut in the last character") << QByteArray("東町,ひがしまち\n港,みな" + QByteArray("と").left(2))
                                               << QStringList{"東町=ひがしまち"};
    // A first byte of a three-byte character is left after the line end. It must not make the
    // whole file count as something other than UTF-8, which would garble the good entry before it.
    QTest::newRow("cut after a whole line") << QByteArray("東町,ひがしまち\n" + QByteArray("港").left(1))
                                            << QStringList{"東町=ひがしまち"};
    // The long line holds 1,048,576 letters before its comma, far over the 64 a word may have. It
    // is dropped alone, and the entry after it has to be found again.
    QTest::newRow("a long line among entries") << QByteArray("東町,ひがしまち\n" + QByteArray(1 << 20, 'x') + ",y\n港,みなと\n")
                                               << QStringList{"東町=ひがしまち", "港=みなと"};
}

void TestTapeFile::dictionaryLines()
{
    QFETCH(QByteArray, bytes);
    QStringList entries;
    for (const auto &[word, reading] : parseReadingDictionary(bytes)) entries << word + QLatin1Char('=') + reading;
    QTEST(entries, "entries");
}

// ---------------------------------------------------------------------------------------------

void TestTape::unusableDictionary_data()
{
    QTest::addColumn<QString>("kind");
    // The names double as switches in the test body, so renaming one here without changing the
    // comparisons there would silently leave out its setup.
    for (const char *k : {"missing", "a folder", "empty", "unreadable", "over 4 MiB"}) QTest::newRow(k) << QString::fromLatin1(k);
}

// A dictionary that cannot be read is no dictionary: the one of the last load is dropped, the
// announcements load and are spoken as written.
void TestTape::unusableDictionary()
{
    QFETCH(QString, kind);
    Rig r;
    r.tape->TapeInit();
    const QString dict = r.folder() + QStringLiteral("yomi.csv");
    QVERIFY(QFile::copy(dataDir() + QStringLiteral("yomi.csv"), dict));
    r.write(QStringLiteral("1"), QStringLiteral("東町です,0,0\r\n").toUtf8());
    r.load(QStringLiteral("1"));
    // Proves that there was a dictionary to lose; otherwise the empty one expected after the
    // second load would show nothing.
    QCOMPARE(r.tape->dictionary().size(), 3);
    // For the kind "missing" this is the whole setup. The other kinds put something else under the
    // same name.
    QVERIFY(QFile::remove(dict));
    if (kind == QStringLiteral("a folder")) QVERIFY(QDir().mkdir(dict));
    if (kind == QStringLiteral("empty")) QVERIFY(QFile(dict).open(QIODevice::WriteOnly));
    if (kind == QStringLiteral("unreadable")) {
        QVERIFY(QFile::copy(dataDir() + QStringLiteral("yomi.csv"), dict));
        QVERIFY(kztest::makeUnreadable(dict));
    }
    if (kind == QStringLiteral("over 4 MiB")) {
        QFile f(dict);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray line = QStringLiteral("東町,ひがしまち\n").toUtf8();
        // Dividing rounds down, so one more copy always goes over the limit. A line is 23 bytes
        // here; with 4,194,304 bytes allowed, 182,361 copies make 4,194,303 and the extra one
        // makes 4,194,326.
        f.write(line.repeated(int(kTapeFileMaxBytes / line.size()) + 1));
    }
    // Created after the good load, so it counts what the second load reports and nothing before
    // it.
    QSignalSpy refused(r.tape.get(), &Tape::dictionaryRefused);
    {
        // Root reads files whatever their permission bits say, so the load has to run as another
        // user for this kind. The block ends that change of user before the checks go on.
        std::optional<kztest::NotRoot> user;
        if (kind == QStringLiteral("unreadable")) user.emplace();
        QVERIFY(!user || user->ok());
        r.load(QStringLiteral("1"));
    }
    QVERIFY(r.tape->dictionary().isEmpty());
    // What cannot be read for what it is is told, naming the file; a missing or empty one is no
    // dictionary, and nothing to tell.
    if (kind == QStringLiteral("over 4 MiB") || kind == QStringLiteral("unreadable")) {
        QVERIFY2(r.tape->dictionaryProblem().contains(dict), qPrintable(r.tape->dictionaryProblem()));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), r.tape->dictionaryProblem());
        if (kind == QStringLiteral("over 4 MiB")) QVERIFY(r.tape->dictionaryProblem().contains(QStringLiteral("4 MiB")));
    } else {
        QVERIFY(r.tape->dictionaryProblem().isEmpty());
        QCOMPARE(refused.size(), 0);
    }
    QVERIFY(r.group.frame && r.group.buttons);
    QCOMPARE(r.tape->TapeGetCount(), 1);
    r.tape->TapeNext();
    // The text has no ruby marks: with the dictionary still in force 東町 would have been passed on
    // with its reading attached.
    QCOMPARE(r.spoken(), QStringList{QStringLiteral("東町です")});
}

// Walks the group through unavailable, available, ready and blocked. The first state gets a rig of
// its own because the starter is asked during TapeInit(); the other three follow from one another
// on a second rig.
void TestTape::fourStates()
{
    // Unavailable: the engine cannot start.
    {
        Rig r;
        r.starter.canStart = false;
        r.tape->TapeInit();
        QVERIFY(!r.tape->TapeReady());
        QVERIFY(!r.group.frame);
        QCOMPARE(r.group.caption, QStringLiteral("音合使用不可"));
        r.write(QStringLiteral("1"), Rig::rows({{0, 0}}));
        r.load(QStringLiteral("1"));
        QCOMPARE(r.tape->TapeGetCount(), 1); // still read, but nothing can speak it
        QVERIFY(!r.group.frame && !r.group.buttons);
        // Although announcements were loaded, no engine is asked for once the quick check has said
        // no.
        QCOMPARE(r.starter.starts, 0);
    }
    Rig r;
    r.tape->TapeInit();
    // Available, nothing loaded.
    QVERIFY(r.tape->TapeReady());
    QVERIFY(r.group.frame);
    QVERIFY(!r.group.buttons);
    QCOMPARE(r.group.caption, QStringLiteral("音合使用可"));
    // Ready.
    r.write(QStringLiteral("1"), Rig::rows({{0, 0}, {0, 0}}));
    r.load(QStringLiteral("1"));
    QVERIFY(r.group.frame && r.group.buttons);
    // Blocked: the buttons keep their state, the frame is disabled.
    r.load(QStringLiteral("2"));
    // Route 2 has no file, and that alone is enough to disable the frame.
    QVERIFY(!r.group.frame);
    QVERIFY(r.group.buttons);
    // The next good load re-enables it.
    r.load(QStringLiteral("1"));
    QVERIFY(r.group.frame && r.group.buttons);
}

void TestTape::engineMadeWithTheFirstAnnouncements_data()
{
    QTest::addColumn<bool>("gives");
    QTest::newRow("made") << true;
    QTest::newRow("cannot be made after all") << false;
}

// The engine is made when the first announcement file is loaded, once, and on its own time.
void TestTape::engineMadeWithTheFirstAnnouncements()
{
    QFETCH(bool, gives);
    Rig r;
    // Holds the engine back after it is asked for, which gives the test time to load and step
    // while the tape is still waiting.
    r.starter.defer = true;
    r.starter.gives = gives;
    QSignalSpy answered(r.tape.get(), &Tape::engineAnswered);
    r.tape->TapeInit();
    // The quick check is already reported as an answer, before any engine exists. This is why the
    // counts below start from one.
    QCOMPARE(answered.count(), 1);
    QVERIFY(r.tape->TapeReady());
    QCOMPARE(r.group.caption, QStringLiteral("音合使用可"));
    QVERIFY(r.group.frame && !r.group.buttons);
    // A load that finds no file must not cause an engine to be made.
    r.load(QStringLiteral("2")); // no announcements for route 2
    QCOMPARE(r.starter.starts, 0);
    r.write(QStringLiteral("1"), Rig::rows({{0, 0}, {0, 0}, {0, 0}}));
    r.load(QStringLiteral("1"));
    QCOMPARE(r.starter.starts, 1);
    QVERIFY(r.tape->engineStarting());
    QVERIFY(r.group.frame && r.group.buttons);
    r.tape->TapeNext(); // before the engine is there: the row moves on, nothing is spoken
    QCOMPARE(r.tape->TapeGetIndex(), 1);
    QVERIFY(r.spoken().isEmpty());
    // Loads again while the first request is still open, and also sets the index back to 0. That
    // is why the step after the answer speaks 行1 and not 行2.
    r.load(QStringLiteral("1"));
    QCOMPARE(r.starter.starts, 1); // never a second engine
    r.starter.answerNow();
    QVERIFY(!r.tape->engineStarting());
    r.tape->TapeNext();
    if (gives) {
        QCOMPARE(r.spoken(), QStringList{QStringLiteral("行1")});
        QVERIFY(r.tape->TapeReady());
        QCOMPARE(r.group.caption, QStringLiteral("音合使用可"));
        // An engine that arrives as promised changes nothing in what was told, so there is no
        // second signal. One that fails to arrive takes the promise back, and the signal comes
        // again with false.
        QCOMPARE(answered.count(), 1);
    } else {
        // Told as at the start: the group is disabled and says so.
        QVERIFY(r.spoken().isEmpty());
        QVERIFY(!r.tape->TapeReady());
        QCOMPARE(r.group.caption, QStringLiteral("音合使用不可"));
        QVERIFY(!r.group.frame);
        QCOMPARE(answered.count(), 2);
        QCOMPARE(answered.last().first().toBool(), false);
    }
}

// The starter would say yes here, so the refusal comes from the system name alone. It goes further
// than an engine that cannot start, where the rows are still read and counted.
void TestTape::vistaAnswer()
{
    Rig r(QStringLiteral("Windows Vista"));
    r.tape->TapeInit();
    QVERIFY(!r.tape->TapeReady());
    QVERIFY(!r.starter.made); // no engine is even tried
    r.write(QStringLiteral("1"), Rig::rows({{0, 0}}));
    r.load(QStringLiteral("1"));
    QCOMPARE(r.tape->TapeGetCount(), 0); // nothing is read
}

// The index is 0 after a load. Going back moves it to 1 without speaking, the next step goes to 2
// and speaks 行2, and going back from there speaks 行1.
void TestTape::backRightAfterLoad()
{
    Rig r;
    r.tape->TapeInit();
    r.write(QStringLiteral("1"), Rig::rows({{0, 0}, {0, 0}, {0, 0}}));
    r.load(QStringLiteral("1"));
    r.tape->TapeBack();
    QCOMPARE(r.tape->TapeGetIndex(), 1);
    QVERIFY(r.spoken().isEmpty());
    r.tape->TapeNext();
    QCOMPARE(r.spoken(), QStringList{QStringLiteral("行2")});
    r.tape->TapeBack();
    QCOMPARE(r.spoken(), (QStringList{QStringLiteral("行2"), QStringLiteral("行1")}));
}

// Rows are numbered from 1, and 0 means before the first. Stepping stops at the last row, and a
// flag asked for outside 1 to 3 is answered with 0 instead of reading past the table.
void TestTape::lastRowAndDataFlag()
{
    Rig r;
    r.tape->TapeInit();
    r.write(QStringLiteral("1"), Rig::rows({{1, 0}, {2, 0}, {1, 0}}));
    r.load(QStringLiteral("1"));
    for (int i = 0; i < 3; ++i) r.tape->TapeNext();
    QCOMPARE(r.tape->TapeGetIndex(), 3);
    QCOMPARE(r.spoken().size(), 3);
    r.tape->TapeNext();
    r.tape->TapeNext();
    QCOMPARE(r.tape->TapeGetIndex(), 3);
    QCOMPARE(r.spoken().size(), 3); // nothing more is spoken
    QCOMPARE(r.tape->TapeGetDataFlag(3), qint16(1)); // so every press still asks for a data step
    QCOMPARE(r.tape->TapeGetDataFlag(2), qint16(2));
    QCOMPARE(r.tape->TapeGetDataFlag(0), qint16(0));
    QCOMPARE(r.tape->TapeGetDataFlag(4), qint16(0));
    QCOMPARE(r.tape->TapeGetSndFlag(-1), qint16(0));
}

// Stepping forward plays in slot S3 and stepping back in S2. Forward over flags 1, 0, 3, 4 gives
// box4 and box6, since 0 and 4 name no sound; back from row 4 the flags are 3, 0, 1, so box6 comes
// before box4.
void TestTape::soundsForwardAndBack_data()
{
    QTest::addColumn<bool>("always");      // Option2(2)
    QTest::addColumn<bool>("sync");        // Option7(0)
    QTest::addColumn<QStringList>("next"); // rows 1..4 forward
    QTest::addColumn<QStringList>("back"); // rows 3..1 back
    // Rows' sound flags: 1, 0, 3, 4.
    QTest::newRow("flags, async") << false << false
        << QStringList{"S3 box4.wav async 0", "S3 box6.wav async 0"}
        << QStringList{"S2 box6.wav async 0", "S2 box4.wav async 0"};
    QTest::newRow("always box 3, sync") << true << true
        << QStringList{"S3 box3.wav sync 0", "S3 box3.wav sync 0", "S3 box3.wav sync 0", "S3 box3.wav sync 0"}
        << QStringList{"S2 box6.wav sync 0", "S2 box4.wav sync 0"};
}

void TestTape::soundsForwardAndBack()
{
    QFETCH(bool, always);
    QFETCH(bool, sync);
    Rig r;
    r.before.alwaysFirst = always;
    r.before.wait = sync;
    // The rig handed its sounds over when it was built, so the changed switches are given to the
    // tape once more.
    r.tape->setSounds(r.before);
    r.tape->TapeInit();
    r.write(QStringLiteral("1"), Rig::rows({{0, 1}, {0, 0}, {0, 3}, {0, 4}}));
    r.load(QStringLiteral("1"));
    for (int i = 0; i < 4; ++i) r.tape->TapeNext();
    QTEST(r.sounds.played, "next");
    QCOMPARE(r.spoken().size(), 4); // a row without sound is spoken all the same
    // Keeps the sounds of the two directions apart, so that each is compared with its own column.
    r.sounds.played.clear();
    for (int i = 0; i < 3; ++i) r.tape->TapeBack();
    QTEST(r.sounds.played, "back");
}

// Failures come in two sorts. A file that cannot be had at all leaves the old rows and index
// alone. One that is read but breaks off in a row has already replaced the table: the rows before
// the bad one are new and those from it on are blank.
void TestTape::failedLoads_data()
{
    QTest::addColumn<QString>("file");     // fixture copied to route 2, empty for none
    QTest::addColumn<int>("count");        // after the failed load
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("texts");
    // Before: route 1 with three rows, stepped to row 2.
    const QStringList old{QStringLiteral("行1"), QStringLiteral("行2"), QStringLiteral("行3")};
    QTest::newRow("missing file") << QString() << 3 << 2 << old;
    // No rows: nothing of route 1 is left to speak.
    QTest::newRow("empty file") << QStringLiteral("8tp.csv") << 0 << 0 << QStringList{};
    // The file's three rows are counted before they are parsed, so the count is 3 although only
    // the first has a text. The index stays at 2, which still lies within the table.
    QTest::newRow("bad flag in row 2") << QStringLiteral("4tp.csv") << 3 << 2
                                       << QStringList{QStringLiteral("一行目"), QString(), QString()};
    QTest::newRow("bad byte in row 2") << QStringLiteral("6tp.csv") << 3 << 2
                                       << QStringList{QStringLiteral("一行目"), QString(), QString()};
    QTest::newRow("unclosed quote in row 2") << QStringLiteral("5tp.csv") << 2 << 2
                                             << QStringList{QStringLiteral("一行目"), QString()};
    // The table shrinks to one row, so the index comes down from 2 to 1 and keeps pointing at a
    // row that exists.
    QTest::newRow("flag beyond 16 bits in row 1") << QStringLiteral("9tp.csv") << 1 << 1 << QStringList{QString()};
    QTest::newRow("cut inside a character") << QStringLiteral("11tp.csv") << 2 << 2
                                            << QStringList{QStringLiteral("一行目"), QString()};
    QTest::newRow("blank lines only") << QStringLiteral("10tp.csv") << 0 << 0 << QStringList{};
    // Names starting with "/" are made by the test.
    QTest::newRow("a folder") << QStringLiteral("/folder") << 3 << 2 << old;
    QTest::newRow("unreadable") << QStringLiteral("/unreadable") << 3 << 2 << old;
    QTest::newRow("over 4 MiB") << QStringLiteral("/huge") << 3 << 2 << old;
    // Refused at once, never waited on for a writer.
    QTest::newRow("a FIFO") << QStringLiteral("/fifo") << 3 << 2 << old;
}

void TestTape::failedLoads()
{
    QFETCH(QString, file);
    Rig r;
    r.tape->TapeInit();
    r.write(QStringLiteral("1"), Rig::rows({{0, 0}, {0, 0}, {0, 0}}));
    r.load(QStringLiteral("1"));
    // Two steps bring the index to 2, the starting point for the index column of the data.
    r.tape->TapeNext();
    r.tape->TapeNext();
    const QString path2 = r.folder() + QStringLiteral("2tp.csv");
    if (file == QStringLiteral("/folder")) {
        QVERIFY(QDir().mkdir(path2));
    } else if (file == QStringLiteral("/unreadable")) {
        r.write(QStringLiteral("2"), Rig::rows({{0, 0}}));
        QVERIFY(kztest::makeUnreadable(path2));
    } else if (file == QStringLiteral("/fifo")) {
        // Nobody opens the other end, so a plain blocking open for reading would hang the test
        // here rather than fail it.
        QCOMPARE(::mkfifo(QFile::encodeName(path2).constData(), 0644), 0);
    } else if (file == QStringLiteral("/huge")) {
        const QByteArray row = QStringLiteral("行,0,0\r\n").toUtf8();
        // A row is 9 bytes, so with 4,194,304 bytes allowed this writes 466,034 rows or 4,194,306
        // bytes, just over the limit.
        r.write(QStringLiteral("2"), row.repeated(int(kTapeFileMaxBytes / row.size()) + 1));
    } else if (!file.isEmpty()) {
        r.write(QStringLiteral("2"), fixture(file));
    }
    {
        // Only the unreadable file is read as another user: the others stay in a folder of root's.
        std::optional<kztest::NotRoot> user;
        if (file == QStringLiteral("/unreadable")) user.emplace();
        QVERIFY(!user || user->ok());
        // Runs inside the block so that the change of user ends before the good load further down.
        r.load(QStringLiteral("2"));
    }
    QVERIFY(!r.group.frame);
    QVERIFY(r.group.buttons);
    QTEST(r.tape->TapeGetCount(), "count");
    QTEST(r.tape->TapeGetIndex(), "index");
    QStringList texts;
    // Looks at the whole table, because blank rows left by a broken load do not show in the count.
    for (const TapeRecord &rec : r.tape->table()) texts << rec.Text;
    QTEST(texts, "texts");
    // The next good load re-enables the group and starts again from row 1.
    r.load(QStringLiteral("1"));
    QVERIFY(r.group.frame);
    QCOMPARE(r.tape->TapeGetIndex(), 0);
}

// Route 1 has flag 1 in all of its four rows, so a row left over from it would show. Row 3 has to
// answer 0 after the shorter file is loaded, and the index starts from 0 again.
void TestTape::shorterReload()
{
    Rig r;
    r.tape->TapeInit();
    r.write(QStringLiteral("1"), Rig::rows({{1, 1}, {1, 1}, {1, 1}, {1, 1}}));
    r.write(QStringLiteral("2"), Rig::rows({{0, 2}, {2, 0}}));
    r.load(QStringLiteral("1"));
    r.tape->TapeNext();
    r.load(QStringLiteral("2"));
    QCOMPARE(r.tape->TapeGetCount(), 2);
    QCOMPARE(r.tape->table().size(), 2);
    QCOMPARE(r.tape->TapeGetIndex(), 0);
    QCOMPARE(r.tape->TapeGetSndFlag(1), qint16(2));
    QCOMPARE(r.tape->TapeGetDataFlag(2), qint16(2));
    QCOMPARE(r.tape->TapeGetDataFlag(3), qint16(0));
}

// Each announcement cuts off the one before it, so a stop precedes the speech. When the engine
// reports status -1, another stop follows it. The log is compared whole because the order is the
// point.
void TestTape::speakStopsFirstAndOnMinusOne()
{
    Rig r;
    r.tape->TapeInit();
    r.write(QStringLiteral("1"), Rig::rows({{0, 0}}));
    r.load(QStringLiteral("1"));
    // Drops whatever the load itself may have logged, so that the comparison starts with the call
    // under test.
    r.log.entries.clear();
    r.tape->TapeSpeak(1);
    QCOMPARE(r.log.entries, (QStringList{QStringLiteral("stop"), QStringLiteral("speak 行1")}));
    r.starter.made->statusValue = -1;
    r.log.entries.clear();
    r.tape->TapeSpeak(1);
    QCOMPARE(r.log.entries, (QStringList{QStringLiteral("stop"), QStringLiteral("speak 行1"), QStringLiteral("stop")}));
    r.log.entries.clear();
    r.tape->TapeStop();
    QCOMPARE(r.log.entries, QStringList{QStringLiteral("stop")});
}

void TestTape::habitsOfTheFolder()
{
    // How the folder's names read 町 is learnt from the readings its lines give as ruby; yomi.csv
    // sets 東 by a rule line, which is no word of the text.
    Rig r;
    r.tape->TapeInit();
    QFile dict(r.folder() + QStringLiteral("yomi.csv"));
    QVERIFY(dict.open(QIODevice::WriteOnly));
    dict.write(QStringLiteral("*東,ひがし\n").toUtf8());
    // Writes are buffered, so without closing first the load could find an empty file.
    dict.close();
    r.write(QStringLiteral("1"), QStringLiteral("次は、栄町《さかえちょう》です。,0,0\r\n次は、錦町《にしきちょう》です。,0,0\r\n"
                                                "次は、旭町です。,0,0\r\n*東の方へ,0,0\r\n")
                                     .toUtf8());
    // Two lines give 町 as ちょう in their ruby and the rule line gives 東 as ひがし, which makes the two
    // habits expected below, in katakana. 旭町 has no ruby and adds nothing.
    r.load(QStringLiteral("1"));
    QCOMPARE(r.tape->nameHabits().readings,
             (QHash<QString, QString>{{QStringLiteral("町"), QStringLiteral("チョウ")}, {QStringLiteral("東"), QStringLiteral("ヒガシ")}}));
    QVERIFY(r.tape->engine());
    r.tape->TapeSpeak(3);
    // Sound because the rig's starter makes nothing but FakeEngine objects; the tape itself knows
    // just the interface.
    auto *engine = static_cast<FakeEngine *>(r.tape->engine());
    QCOMPARE(engine->habits, r.tape->nameHabits());
    r.tape->TapeSpeak(4);
    QCOMPARE(engine->habitsGiven, 1); // given once, not with every line
    // The leading star belongs to the rule line in yomi.csv. Text that happens to start the same
    // way is spoken unchanged instead of having its 東 replaced.
    QVERIFY(r.spoken().contains(QStringLiteral("*東の方へ")));
}

void TestTape::dictionaryAndAdjust()
{
    Rig r;
    r.tape->TapeInit();
    // Copied under another case, so the size check after the load also shows that the dictionary
    // is found whatever the case of its name.
    QFile::copy(dataDir() + QStringLiteral("yomi.csv"), r.folder() + QStringLiteral("YOMI.csv"));
    r.write(QStringLiteral("1"), QStringLiteral("東町と本町通,0,0\r\n").toUtf8());
    r.load(QStringLiteral("1"));
    QCOMPARE(r.tape->dictionary().size(), 3);
    r.tape->TapeNext();
    // Each dictionary word is passed on as ruby, with a bar before the word to mark where it
    // starts. Without the bar it would be unclear how much of the text before 《 the reading
    // covers.
    QCOMPARE(r.spoken(), QStringList{QStringLiteral("｜東町《ひがしまち》と｜本町通《ほんまちどおり》")});
    r.tape->TapeAdjust(nullptr);
    QVERIFY(r.log.entries.contains(QStringLiteral("adjust 音声の調節")));
}

// Dropping the engine is the whole release: the log holds its end and no stop before it. The tape
// has no engine afterwards, so pointers taken from engine() or the starter are no longer valid.
void TestTape::releaseDropsEngineWithoutStop()
{
    Rig r;
    r.tape->TapeInit();
    r.write(QStringLiteral("1"), Rig::rows({{0, 0}}));
    r.load(QStringLiteral("1")); // the engine is made with the first announcements
    QVERIFY(r.tape->engine());
    r.log.entries.clear();
    r.tape->TapeRelease();
    QCOMPARE(r.log.entries, QStringList{QStringLiteral("engine gone")});
    QVERIFY(!r.tape->engine());
}

// ---------------------------------------------------------------------------------------------

namespace {
// Made once in initTestCase() and shared by the tests of TestReading. Name habits set on it stay
// until they are cleared, so a test that sets them has to reset them before it can fail and
// return.
std::unique_ptr<MecabReader> g_reader;
}

// Qt Test runs this before the other functions of the class and skips them when it fails, so they
// can use the reader without a null check.
void TestReading::initTestCase()
{
    QString error;
    g_reader = MecabReader::create(&error);
    QVERIFY2(g_reader, qPrintable(error));
}

// Pins the exact kana handed to the voice, long marks included. The rows are grouped by what makes
// them hard: counters that change their sound, letters, particles, ruby and symbols.
void TestReading::phrases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");
    auto row = [](const char *name, const char *text, const char *reading) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(reading);
    };
    // numbers with counters
    row("2丁目", "2丁目", "ニチョーメ"); // a long o the voice says long
    row("1丁目", "1丁目", "イッチョーメ");
    row("8丁目", "8丁目", "ハッチョーメ");
    row("3番線", "3番線", "サンバンセン");
    row("time", "14時30分", "ジュウヨジサンジュップン");
    // The minutes lose their leading zero, so 05 is ゴ, whereas the digits of 0120 below are read
    // one by one.
    row("time colon", "9:05", "クジゴフン");
    // A comma between digits groups them and does not split the number into 1 and 200.
    row("yen", "1,200円", "センニヒャクエン");
    row("4 yen", "4円", "ヨエン");
    row("full-width", "２丁目", "ニチョーメ");
    row("full-width big", "３０００円", "サンゼンエン");
    // The same counter changes with the number before it: ボン after 3, ポン after 6 and ホン after 4.
    // Japanese commas stay in the reading as pauses.
    row("本", "3本、6本、4本", "サンボン、ロッポン、ヨンホン");
    row("分", "1分、4分、8分、7分", "イップン、ヨンプン、ハップン、ナナフン");
    row("people", "1人、2人、4人", "ヒトリ、フタリ、ヨニン");
    row("floors", "3階、1回", "サンガイ、イッカイ");
    row("days", "4日、20日、15日", "ヨッカ、ハツカ、ジュウゴニチ");
    row("plain", "3600", "サンゼンロッピャク");
    row("ten thousands", "12万", "ジュウニマン");
    row("big plain", "10000000", "イッセンマン");
    row("oku man", "1億2000万円", "イチオクニセンマンエン");
    row("decimal", "3.5km", "サンテンゴキロメートル");
    row("leading zero", "0120", "ゼロイチニゼロ");
    row("address", "2-3", "ニノサン");
    // Latin letters
    row("JR", "JR", "ジェイアール");
    row("NHK", "NHK", "エヌエイチケー");
    row("full-width JR", "ＪＲ線", "ジェイアールセン");
    // particles
    row("wa", "次は", "ツギワ");
    row("e", "駅へ", "エキエ");
    row("o", "切符を", "キップオ");
    // a sentence
    row("sentence", "次は、本町2丁目です。", "ツギワ、ホンマチニチョーメデス。");
    // ruby
    row("ruby", "東町《ひがしまち》です", "ヒガシマチデス");
    row("ruby bar", "｜本町通《ほんまちどおり》", "ホンマチドオリ");
    row("ruby katakana", "金沢《カナザワ》", "カナザワ");
    // With no closing mark there is no ruby: the mark is dropped, and the word and the kana after
    // it are both read, which gives エキ twice.
    row("unclosed ruby", "駅《えき", "エキエキ");
    // symbols
    row("nakaguro", "市役所・病院前", "シヤクショ、ビョーインマエ");
    row("wave dash", "10〜20分", "ジュウカラニジュップン");
    row("fullwidth tilde", "東京～大阪", "トーキョーカラオーサカ");
    row("brackets", "「急行」", "キューコー");
    // unknown words: the known characters one by one, never skipped wholesale
    row("unknown", "犇鴎町", "カモメマチ");
    row("kana unknown", "ぽよぽよ", "ポヨポヨ");
    // the voice is given katakana only: marks that stand alone are not passed on
    row("lone sound mark", "ｶﾟ", "カ");
    row("spacing sound marks", "か゛き゜", "カキ");
}

void TestReading::phrases()
{
    QFETCH(QString, text);
    QTEST(g_reader->read(text), "reading");
}

// Turns each line of a tab-separated table into a data row named after its text. Blank lines and
// lines starting with # are passed over, and any other line must have exactly two fields.
void TestReading::announcements_data()
{
    // Everyday announcements of every kind, none of them in the bus dictionary's own words alone.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reading");
    QFile f(qEnvironmentVariable("KZ_TEST_DATA") + QStringLiteral("/reading/announcements.tsv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    int rows = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> fields = line.split('\t');
        QCOMPARE(fields.size(), 2);
        const QString text = QString::fromUtf8(fields[0]);
        QTest::newRow(qPrintable(text)) << text << QString::fromUtf8(fields[1].trimmed());
        ++rows;
    }
    // Guards against a table that was emptied or cut short, with which the test would pass without
    // testing much.
    QVERIFY(rows >= 150);
}

void TestReading::announcements()
{
    QFETCH(QString, text);
    QFETCH(QString, reading);
    // soundKey() brings spellings that sound alike together, so a table may write トウ where the
    // reader gives トー. Comparing the raw strings would fail on spelling alone.
    QCOMPARE(reading::soundKey(g_reader->read(text)), reading::soundKey(reading));
}

void TestReading::stopNames()
{
    // Stop names of every common kind (stops.tsv) and of many places (places.tsv), read without a
    // feed's readings. Place names are often read more than one way, so the tables hold those too,
    // and the share is what counts.
    for (const char *table : {"stops.tsv", "places.tsv"}) {
        QFile f(qEnvironmentVariable("KZ_TEST_DATA") + QStringLiteral("/reading/") + QLatin1String(table));
        QVERIFY(f.open(QIODevice::ReadOnly));
        int all = 0, right = 0;
        QStringList wrong;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            // Less strict than the announcements table: a line without exactly two fields is
            // skipped, which is why the count is checked afterwards.
            if (line.startsWith('#') || fields.size() != 2) continue;
            ++all;
            const QString got = g_reader->read(QString::fromUtf8(fields[0]));
            if (reading::soundKey(got) == reading::soundKey(QString::fromUtf8(fields[1].trimmed()))) ++right;
            else wrong << QString::fromUtf8(fields[0]) + QLatin1Char(' ') + got;
        }
        QVERIFY(all >= 100);
        // Whole numbers avoid rounding: with 200 names, 150 right gives 15000 against 15000 and
        // passes, 149 gives 14900 and fails. The message lists the wrong ones with what was read.
        QVERIFY2(right * 100 >= all * 75, qPrintable(QStringLiteral("%1: %2 of %3 right; wrong: %4")
                                                         .arg(QLatin1String(table)).arg(right).arg(all)
                                                         .arg(wrong.join(QStringLiteral(", ")))));
    }
}

void TestReading::spelledReadings_data()
{
    // A board's kana: the words as spelled, never ー for a Japanese long vowel; katakana words
    // keep the ー they are written with.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spelled");
    auto row = [](const char *name, const char *spelled) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(spelled);
    };
    row("本町2丁目", "ホンマチニチョウメ");
    row("本町一丁目", "ホンマチイッチョウメ");
    row("大坪", "オオツボ");
    row("市民病院前", "シミンビョウインマエ");
    row("東京駅", "トウキョウエキ");
    row("中央公園", "チュウオウコウエン");
    row("フェリーターミナル", "フェリーターミナル");
    row("バスセンター前", "バスセンターマエ");
    row("大通《おおどおり》", "オオドオリ");
    row("5号線", "ゴゴウセン");
}

void TestReading::spelledReadings()
{
    QFETCH(QString, name);
    // Compared exactly, because here the spelling itself matters: チョウ and チョー sound alike but only
    // the first belongs on a board.
    QTEST(g_reader->spelledReading(name), "spelled");
    // The voice's reading of the same name sounds the same.
    QCOMPARE(reading::soundKey(g_reader->read(name)), reading::soundKey(g_reader->spelledReading(name)));
}

// The readings are all taken before anything is compared. Setting habits replaces the earlier
// ones, so the same name 錦町 is read as チョウ under the first set and as マチ under the second.
void TestReading::readerFollowsHabits()
{
    // A feed whose names read 町 チョウ: its names without readings follow it, for the voice and
    // the board.
    NameHabits cho;
    cho.readings.insert(QStringLiteral("町"), QStringLiteral("チョウ"));
    cho.readings.insert(QStringLiteral("東"), QStringLiteral("ヒガシ"));
    NameHabits machi;
    machi.readings.insert(QStringLiteral("町"), QStringLiteral("マチ"));
    g_reader->setNameHabits(cho);
    const QString kinCho = g_reader->read(QStringLiteral("次は、錦町です。"));
    const QString kinChoSpelled = g_reader->spelledReading(QStringLiteral("錦町"));
    const QString higashi = g_reader->spelledReading(QStringLiteral("東新町"));
    const QString tokyo = g_reader->spelledReading(QStringLiteral("東京駅"));
    g_reader->setNameHabits(machi);
    const QString kinMachi = g_reader->spelledReading(QStringLiteral("錦町"));
    // Cleared before the first comparison, since a failing QCOMPARE returns at once and would
    // leave the habits in the shared reader for the tests that follow.
    g_reader->setNameHabits({});
    QCOMPARE(reading::soundKey(kinCho), reading::soundKey(QStringLiteral("ツギワニシキチョウデス")));
    QCOMPARE(kinChoSpelled, QStringLiteral("ニシキチョウ"));
    // Both habits apply in one name: 東 as ヒガシ and 町 as チョウ. The next line shows the limit, because
    // 東京 is a word of its own and keeps its reading.
    QCOMPARE(higashi, QStringLiteral("ヒガシシンチョウ"));
    QCOMPARE(tokyo, QStringLiteral("トウキョウエキ"));
    QCOMPARE(kinMachi, QStringLiteral("ニシキマチ"));
}

void TestReading::habitsOfAFeed()
{
    // Half a feed's stops with readings: the other half, read without theirs, follow how the
    // feed reads 町 and 新田, where MeCab alone reads most of them マチ.
    QFile f(qEnvironmentVariable("KZ_TEST_DATA") + QStringLiteral("/reading/feed.tsv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QList<QPair<QString, QString>> rows;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (!line.startsWith('#') && fields.size() == 2) rows.append({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1].trimmed())});
    }
    QVERIFY(rows.size() >= 20);
    ReadingDictionary known;
    // Rows 0, 2, 4 and so on are learnt from, and the odd ones are kept for the check, so no
    // tested stop has given its own reading away.
    for (qsizetype i = 0; i < rows.size(); i += 2) known.append(rows[i]);
    const NameHabits habits = learnNameHabits(known);
    QCOMPARE(habits.readings.value(QStringLiteral("町")), QStringLiteral("チョウ"));
    int alone = 0, learnt = 0, all = 0;
    QStringList wrong;
    for (qsizetype i = 1; i < rows.size(); i += 2) {
        ++all;
        g_reader->setNameHabits({});
        // The comparison counts as 1 or 0. Each name is read first without habits and then with
        // them, so both totals cover the same stops.
        alone += reading::soundKey(g_reader->read(rows[i].first)) == reading::soundKey(rows[i].second);
        g_reader->setNameHabits(habits);
        const QString got = g_reader->read(rows[i].first);
        if (reading::soundKey(got) == reading::soundKey(rows[i].second)) ++learnt;
        else wrong << rows[i].first + QLatin1Char(' ') + got;
    }
    g_reader->setNameHabits({});
    // Nine in ten must be right: of 10 names 9 pass with 90 against 90, and 8 do not. The second
    // check asks that the habits help at all, which a feed MeCab already reads well would not
    // show.
    QVERIFY2(learnt * 10 >= all * 9, qPrintable(wrong.join(QStringLiteral(", "))));
    QVERIFY2(alone < learnt, qPrintable(QStringLiteral("%1 right without the habits, %2 with").arg(alone).arg(learnt)));
}

void TestReading::busDictionaryThatCannotOpen_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("junk") << QStringLiteral("junk");
    QTest::newRow("cut") << QStringLiteral("cut");
    QTest::newRow("for another system dictionary") << QStringLiteral("contexts");
    QTest::newRow("another version") << QStringLiteral("version");
}

void TestReading::busDictionaryThatCannotOpen()
{
    // A cut or foreign bus dictionary is done without: the system dictionary alone still reads.
    QFETCH(QString, damage);
    const QString built = MecabReader::busDictionary();
    QVERIFY(!built.isEmpty());
    const QString system = MecabReader::readingDictionary() + QStringLiteral("/sys.dic");
    // The undamaged file has to pass first. Otherwise the refusal further down could have some
    // other cause than the damage.
    QVERIFY(MecabReader::fitsSystemDictionary(built, system));
    QFile in(built);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // Two kinds spoil the file as a whole, by filling it with one value or by cutting its end. The
    // other two keep the length and raise a single byte near the start, so they pass any check
    // that looks at the size alone.
    if (damage == QStringLiteral("junk")) bytes = QByteArray(4096, '\x5a');
    else if (damage == QStringLiteral("cut")) bytes.chop(100);
    else if (damage == QStringLiteral("contexts")) bytes[16] = char(bytes[16] + 1); // the left context count
    else bytes[4] = char(bytes[4] + 1);                                             // the version
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("bus.dic"));
    QFile out(broken);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    // Flushes the buffer, so that the check and the reader see the complete damaged file.
    out.close();
    QVERIFY(!MecabReader::fitsSystemDictionary(broken, system));

    qputenv("KZ_BUS_DICTIONARY", QFile::encodeName(broken));
    auto reader = MecabReader::create();
    // Unset straight after the reader is made and before the next check can return, so that
    // readers made later do not pick up the broken dictionary.
    qunsetenv("KZ_BUS_DICTIONARY");
    QVERIFY(reader);
    QCOMPARE(reader->read(QStringLiteral("東京です")), QStringLiteral("トーキョーデス"));
    // The bus words are the bus dictionary's: without it 停まります is misread, with it not.
    QVERIFY(reader->read(QStringLiteral("停まります")) != QStringLiteral("トマリマス"));
    QCOMPARE(g_reader->read(QStringLiteral("停まります")), QStringLiteral("トマリマス"));
}

void TestReading::dictionaryLongestFirst()
{
    // 本町 stands before 本町通 on purpose: taking the first match would read 本町通 as ホンマチ with
    // something after it. The longer word wins wherever it stands in the list.
    const ReadingDictionary d{{QStringLiteral("本町"), QStringLiteral("ほんまち")},
                              {QStringLiteral("本町通"), QStringLiteral("ほんちょうどおり")},
                              {QStringLiteral("ＪＲ"), QStringLiteral("じぇーあーる")}};
    QCOMPARE(g_reader->read(applyDictionary(QStringLiteral("本町通と本町"), d)), QStringLiteral("ホンチョードオリトホンマチ"));
    // ruby in the text wins over the dictionary
    QCOMPARE(g_reader->read(applyDictionary(QStringLiteral("本町《もとまち》"), d)), QStringLiteral("モトマチ"));
    // dictionary words match after width folding
    QCOMPARE(g_reader->read(applyDictionary(QStringLiteral("JRです"), d)), QStringLiteral("ジェーアールデス"));
}

void TestReading::junkIsBounded()
{
    QString junk;
    // Steps through the characters from 0x20 to 0xD01F in a fixed scattered order, the same in
    // each run. The range ends below the surrogates at 0xD800, so no half pairs arise. The largest
    // product, about 158 million, fits an int.
    for (int i = 0; i < 20000; ++i) junk += QChar(ushort(0x20 + (i * 7919) % 0xD000));
    const QString r = g_reader->read(junk);
    QVERIFY(r.size() < 20 * 4096); // cut at a bounded length, and no crash
    // Marks with no word and no reading between them leave nothing to say, as does an empty text.
    QCOMPARE(g_reader->read(QStringLiteral("《》｜《")), QString());
    QCOMPARE(g_reader->read(QString()), QString());
}

// ---------------------------------------------------------------------------------------------

namespace {

// Pulls the mixer as the device would, collecting what it hands out.
struct Pull {
    // A reference, so the mixer has to outlive the puller. What was pulled piles up in out, with
    // the channels of a frame side by side.
    Mixer &mixer;
    std::vector<float> out;
    void frames(int n)
    {
        std::vector<float> buf(std::size_t(n) * kMixChannels);
        mixer.render(buf.data(), n);
        out.insert(out.end(), buf.begin(), buf.end());
    }
};

// Claims to have started but opens no device and pulls nothing, so the mixer moves on only when
// the test renders from it.
class QuietOutput final : public AudioOutput {
public:
    bool start() override { return true; }
    QString name() const override { return QStringLiteral("test"); }
};

} // namespace

void TestRealSpeech::kanjiLineSounds()
{
    Mixer mixer;
    QuietOutput output;
    auto voice = JapaneseVoice::create(mixer, output, QString(), nullptr);
    QVERIFY(voice);
    QCOMPARE(voice->speak(QStringLiteral("次は、本町二丁目です。")), 0);
    // A value the test does not expect from status(), so a call that left it untouched would be
    // noticed.
    qint32 status = -2;
    voice->status(status);
    QCOMPARE(status, 1); // under way is never -1
    Pull pull{mixer, {}};
    QElapsedTimer t;
    t.start();
    // Pulled at the pace a device pulls (480 frames are 10 ms), so that a loaded machine's slower
    // synthesis does not leave gaps a faster puller would see.
    qint64 pulledMs = 0;
    do {
        pull.frames(480);
        pulledMs += 10;
        while (pulledMs > t.elapsed()) QThread::msleep(1);
        voice->status(status);
    } while (status == 1 && t.elapsed() < 20000);
    QCOMPARE(status, 0);
    // The speech's own length: from its first sound to its last. The frames pulled while the
    // synthesis had not caught up (a loaded machine) are silence around it.
    std::ptrdiff_t first = -1, last = -1;
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(pull.out.size()); ++i)
        if (std::abs(pull.out[std::size_t(i)]) > 1e-4f) {
            if (first < 0) first = i;
            last = i;
        }
    // Must come before the sum: with both positions at -1 the loop below would read in front of
    // the buffer.
    QVERIFY(first >= 0);
    double energy = 0;
    for (std::ptrdiff_t i = first; i <= last; ++i) energy += double(pull.out[std::size_t(i)]) * pull.out[std::size_t(i)];
    // The positions count samples of all channels, so they are divided by the channel count first
    // and by the rate after that. At 480 frames to 10 ms, 96,000 frames make 2 seconds.
    const double seconds = double(last - first + 1) / kMixChannels / kMixRate;
    const double rms = std::sqrt(energy / double(last - first + 1));
    // About ten morae: a second or three of speech, clearly above silence.
    QVERIFY2(seconds > 0.8 && seconds < 6.0, qPrintable(QString::number(seconds)));
    QVERIFY2(rms > 0.01, qPrintable(QString::number(rms)));
}

void TestRealSpeech::stopCutsAtOnce()
{
    Mixer mixer;
    QuietOutput output;
    auto voice = JapaneseVoice::create(mixer, output, QString(), nullptr);
    QVERIFY(voice);
    voice->speak(QStringLiteral("これは長いお知らせです。終点までご乗車ください。お忘れ物のないようご注意ください。"));
    // Waits until speech is really queued in the mixer. Stopping earlier would cut nothing, and
    // the silence checked below would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(mixer.voicePlaying() && mixer.voiceTrack() && mixer.voiceTrack()->bufferedFrames() > 0, 5000);
    voice->stop();
    qint32 status = -2;
    voice->status(status);
    QCOMPARE(status, 0);
    QVERIFY(!mixer.voicePlaying());
    // Nothing of the cut speech comes back later.
    QThread::msleep(300);
    std::vector<float> buf(4800 * kMixChannels);
    mixer.render(buf.data(), 4800);
    // Exact comparison is right here: an idle voice should add nothing at all to the mix, not just
    // something quiet.
    for (float s : buf) QCOMPARE(s, 0.0f);
}

void TestRealSpeech::voiceSettingsFile()
{
    QTemporaryDir dir;
    // Qualified in full because inside this test the plain name means the test function itself,
    // which hides the free one.
    const QString file = kz::sound::voiceSettingsFile(dir.filePath(QStringLiteral("kazami.in4")));
    QCOMPARE(file, dir.filePath(QStringLiteral("kazami.voice.ini")));
    QCOMPARE(loadVoiceSettings(file), VoiceSettings{}); // none yet: the defaults
    QVERIFY(saveVoiceSettings(file, {300, 70, 150}));
    QCOMPARE(loadVoiceSettings(file), (VoiceSettings{300, 70, 150}));
    // Values out of range are drawn to the nearest limit and not refused: 9999 becomes 450, -5
    // becomes 0, and 150 stays. The file contents checked below show that this happens on saving
    // already.
    QVERIFY(saveVoiceSettings(file, {9999, -5, 150}));
    QCOMPARE(loadVoiceSettings(file), (VoiceSettings{450, 0, 150}));
    // The layout QSettings gave the file before: one group, the keys in name order.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[voice]\npitch=0\nrate=450\nvolume=150\n"));
    // A folder that is not there: refused, and nothing half-written is left to be read.
    QVERIFY(!saveVoiceSettings(dir.filePath(QStringLiteral("none/kazami.voice.ini")), {200, 50, 100}));
    // The save must not create the missing folder on the way either.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("none"))));
}
