// The Japanese voice: what Open JTalk is given, which engine speaks and why, the settings file, the
// speech made ahead of time.
#include "sound/audiooutput.h"
#include "sound/japanesevoice.h"
#include "sound/jtalktext.h"
#include "sound/mixer.h"
#include "sound/openjtalk.h"
#include "sound/speechcache.h"
#include "sound/voicesettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace kz::sound;

// Tests the Japanese voice from the text handed to Open JTalk down to samples waiting in the
// mixer. The first tests call plain functions with rows of text or built bytes and need nothing
// installed. The next ones choose an engine under a changed environment and write settings files
// in temporary folders. The last ones run the real program and are skipped where it or its
// dictionary is missing. The declaration below lets a test row carry a list of words through Qt's
// variant type, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(std::vector<JTalkWord>)

namespace {

// Starts without opening a device and takes no samples, so what a voice renders stays in the
// mixer's track, where bufferedFrames() can count it.
class QuietOutput final : public AudioOutput {
public:
    bool start() override { return true; }
    QString name() const override { return QStringLiteral("test"); }
};

// PATH for the time of a test.
class PathSet {
public:
    // The old PATH is read in the initialiser, before the body replaces it. The destructor puts it
    // back even when a failed check returns early from the block.
    explicit PathSet(const QByteArray &path) : m_old(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathSet() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

// A file that cannot be opened gives empty bytes, so a comparison with expected text fails instead
// of stopping the test.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly empties a file that is there already. The file is closed when f goes out of scope, so
// the bytes are on disk for whoever reads next.
bool write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Asks choose() itself with default settings, so a test is skipped by the same rule that picks the
// engine.
bool jtalkReady() { return OpenJTalk::choose({}, false).engine == VoiceEngine::OpenJTalk; }

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the rows
// for the test named before that ending. Q_OBJECT in a .cpp file is why tst_voice.moc is included
// at the end.
class TestVoice : public QObject {
    Q_OBJECT
private slots:
    void mixedText_data();
    void mixedText();
    void alignKey_data();
    void alignKey();
    void sentences_data();
    void sentences();
    void wavParsed();
    void speechStartSkipsTheLeadIn();

    void engineChosen();
    void userVoiceMissing();
    void argumentsCarryTheControls();

    void settingsRoundTrip();
    void oldFileReadsAsBefore();
    void userLinesKept_data();
    void userLinesKept();
    void failedWriteIsTold();

    void cacheKeys();

    void dictionaryWordsAsOpenJTalk();
    void preparedAheadAndDropped();
    void stopEndsTheProcess();
};

// Each row gives the dictionary's words with their readings, our kana reading of the whole text,
// and the text that should result. A word whose reading agrees with ours keeps its spelling; one
// that differs is replaced by our kana.
void TestVoice::mixedText_data()
{
    QTest::addColumn<std::vector<JTalkWord>>("words");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("expected");
    // Builds an ordinary word from its spelling and its dictionary reading; the third member keeps
    // its default.
    auto w = [](const char *s, const char *r) { return JTalkWord{QString::fromUtf8(s), QString::fromUtf8(r)}; };
    QTest::newRow("all agree") << std::vector{w("次", "ツギ"), w("は", "ワ"), w("、", "、")} << "ツギワ、" << "次は、";
    // Only 本町 changes, since ホンチョー is not ホンマチ. です stays although its reading carries the extra
    // mark ’ that ours lacks.
    QTest::newRow("one word differs")
        << std::vector{w("次", "ツギ"), w("は", "ワ"), w("、", "、"), w("本町", "ホンチョー"), w("です", "デス’")}
        << "ツギワ、ホンマチデス" << "次は、ホンマチです";
    QTest::newRow("long vowels spelt either way") << std::vector{w("東京", "トーキョー"), w("へ", "エ")} << "トウキョウエ"
                                                  << "東京へ";
    // The dictionary writes ヲ and ツヅキ where our reading has オ and ツズキ. These sound alike, so
    // neither word is replaced.
    QTest::newRow("を and ヅ") << std::vector{w("席", "セキ"), w("を", "ヲ"), w("続き", "ツヅキ")} << "セキオツズキ"
                               << "席を続き";
    // A number comes with an empty reading. Ours is ニ, the plain way to say 2, so the digit stays.
    QTest::newRow("a number said as a plain number is Open JTalk's")
        << std::vector{w("2", ""), w("丁目", "チョーメ")} << "ニチョーメ" << "2丁目";
    // イッ is not the plain イチ, so the digit goes into kana together with its counter; leaving 1 in
    // place would lose the sound change.
    QTest::newRow("a number said with a sound change is ours")
        << std::vector{w("1", ""), w("本", "ホン")} << "イッポン" << "イッポン";
    // サン is the plain reading of 3, so the digit stays. ボン differs from the dictionary's ホン, so
    // only the counter is replaced.
    QTest::newRow("a counter's sound change only") << std::vector{w("3", ""), w("本", "ホン")} << "サンボン" << "3ボン";
    QTest::newRow("our pauses where the words have none")
        << std::vector{w("次", "ツギ"), w("は", "ワ"), w("本町", "ホンチョー")} << "ツギワ、ホンマチ" << "次は、ホンマチ";
    // An empty reading does not have to be a number: デ is matched to で, and what is left of our
    // reading, スイカ, stands for the word.
    QTest::newRow("letters said as a word") << std::vector{w("Suica", ""), w("で", "デ")} << "スイカデ" << "スイカで";
    QTest::newRow("a pause after a replaced word stays after it")
        << std::vector{w("本町", "ホンチョー"), w("、", "、"), w("次", "ツギ")} << "ホンマチツギ" << "ホンマチ、次";
    auto prefix = [](const char *s, const char *r) { return JTalkWord{QString::fromUtf8(s), QString::fromUtf8(r), true}; };
    // お alone would match our first オ, but 降り is フリ in the dictionary and オリ in ours. The prefix
    // therefore goes into kana with it, giving オオリ, while の is kept and 方 becomes カタ.
    QTest::newRow("a prefix goes with the word after it when that is ours")
        << std::vector{prefix("お", "オ"), w("降り", "フリ"), w("の", "ノ"), w("方", "ホー")} << "オオリノカタ" << "オオリのカタ";
    QTest::newRow("a prefix stays before a word kept")
        << std::vector{prefix("ご", "ゴ"), w("注意", "チューイ"), w("を", "ヲ")} << "ゴチューイオ" << "ご注意を";
    // No word follows the prefix to decide for it, so it keeps its own spelling even after a
    // replaced word.
    QTest::newRow("a prefix last")
        << std::vector{w("本町", "ホンチョー"), prefix("お", "オ")} << "ホンマチオ" << "ホンマチお";
    // With no reading to compare, the words are joined as they were; replacing them would leave
    // nothing to say.
    QTest::newRow("our reading gives nothing: the text as it is")
        << std::vector{w("本町", "ホンチョー")} << "" << "本町";
    QTest::newRow("no words: our reading") << std::vector<JTalkWord>{} << "ハイ" << "ハイ";
    // The brackets have empty readings as Suica does, but here nothing of our reading is left over
    // for them, so they vanish from the result.
    QTest::newRow("a word we do not say is left out")
        << std::vector{w("本町", "ホンチョー"), w("《", ""), w("ほんまち", "ホンマチ"), w("》", "")} << "ホンマチ"
        << "《ほんまち》";
}

void TestVoice::mixedText()
{
    QFETCH(std::vector<JTalkWord>, words);
    QFETCH(QString, ours);
    QFETCH(QString, expected);
    // The qualified name is needed: inside the class, mixedText alone means this test slot and
    // hides the function under test.
    QCOMPARE(kz::sound::mixedText(words, ours), expected);
}

// Two spellings should share a key when they sound the same, and must not when the words differ.
void TestVoice::alignKey_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("ー and ウ after o") << "トーキョー" << "トウキョウ" << true;
    QTest::newRow("ー and イ after e") << "テーネー" << "テイネイ" << true;
    QTest::newRow("ヲ and オ") << "ヲ" << "オ" << true;
    QTest::newRow("ヂ and ジ") << "ハナヂ" << "ハナジ" << true;
    // The small ョ ends in o, so the ー after it counts as a long o, the same as ウ in キョウ.
    QTest::newRow("a small ョ gives its vowel") << "キョー" << "キョウ" << true;
    QTest::newRow("different words") << "ホンチョー" << "ホンマチ" << false;
    QTest::newRow("ウ after a is no long vowel") << "カウ" << "カア" << false;
}

// Besides comparing the pair, this holds the key to the length of its reading, so a position found
// in a key is the same position in the reading.
void TestVoice::alignKey()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(kz::sound::alignKey(a) == kz::sound::alignKey(b), same);
    QCOMPARE(kz::sound::alignKey(a).size(), a.size()); // one for one
}

// A sentence keeps its closing mark, and a comma does not end it. Pieces that hold only marks or
// nothing are dropped, so there is no speech to make for them.
void TestVoice::sentences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two sentences") << "次は、本町です。お降りの方は？" << QStringList{"次は、本町です。", "お降りの方は？"};
    QTest::newRow("line ends split, blanks and marks alone dropped")
        << "はい\n\n。、\r\nいいえ" << QStringList{"はい", "いいえ"};
    QTest::newRow("nothing to say") << "。、！" << QStringList{};
    // 200 characters, a comma and 200 more make 401 without a sentence end. The cut falls after
    // the comma, so the first piece has 201 characters and the second 200.
    const QString longOne = QString(200, QChar(0x3042)) + QStringLiteral("、") + QString(200, QChar(0x3044));
    QTest::newRow("a long one cut at its comma")
        << longOne << QStringList{QString(200, QChar(0x3042)) + QStringLiteral("、"), QString(200, QChar(0x3044))};
}

void TestVoice::sentences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(OpenJTalk::sentences(text), expected);
}

void TestVoice::wavParsed()
{
    // The length 48 is given because the literal holds zero bytes, at the first of which a plain C
    // string would end. It is 44 bytes of header and two 16-bit samples, low byte first: 01 00 is
    // 1 and ff ff is -1. The RIFF size is zero, so the parser must not depend on it.
    QByteArray wav("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0data\x04\0\0\0\x01\0\xff\xff", 48);
    std::vector<std::int16_t> s;
    int rate = 0;
    QVERIFY(OpenJTalk::parseWav(wav, s, rate));
    QCOMPARE(rate, 48000);
    QCOMPARE(s, (std::vector<std::int16_t>{1, -1}));
    // Stereo, 8-bit, cut before its format, or not a WAV at all: refused.
    QByteArray stereo = wav;
    // Byte 22 is the low byte of the channel count in this header, so one channel becomes two.
    stereo[22] = 2;
    QVERIFY(!OpenJTalk::parseWav(stereo, s, rate));
    // 30 bytes end inside the format chunk, before its last fields.
    QVERIFY(!OpenJTalk::parseWav(wav.left(30), s, rate));
    QVERIFY(!OpenJTalk::parseWav(QByteArray("Error: Dictionary or HTS voice cannot be loaded."), s, rate));
    // A data size past the end reads what is there.
    QByteArray longer = wav;
    // Byte 40 begins the data size, which now says 64 while 4 bytes follow. The result is the two
    // samples that exist, with no read past the end.
    longer[40] = char(0x40);
    QVERIFY(OpenJTalk::parseWav(longer, s, rate));
    QCOMPARE(s.size(), std::size_t(2));
}

void TestVoice::speechStartSkipsTheLeadIn()
{
    std::vector<std::int16_t> s(48000, 30); // faint noise
    s[30000] = 5000;
    // At 48000 samples a second, 20 ms are 960 samples, so the start is 29040. The noise at level
    // 30 does not count as speech.
    QCOMPARE(OpenJTalk::speechStart(s, 48000), std::size_t(30000 - 960)); // 20 ms kept before it
    // A loud negative sample counts as well, so the size of the swing matters, not its sign. 500
    // less 960 would be below zero, and the start is held at 0.
    s[500] = -4000;
    QCOMPARE(OpenJTalk::speechStart(s, 48000), std::size_t(0));
    // With nothing loud enough the answer is the full length, 100, so the whole buffer counts as
    // lead-in.
    QCOMPARE(OpenJTalk::speechStart(std::vector<std::int16_t>(100, 10), 48000), std::size_t(100));
}

void TestVoice::engineChosen()
{
    // Asking for espeak-ng and getting it is no fallback; the flag is for an engine taken in place
    // of the one wanted.
    VoiceSettings espeak;
    espeak.engine = VoiceEngine::Espeak;
    VoiceChoice c = OpenJTalk::choose(espeak, true);
    QCOMPARE(c.engine, VoiceEngine::Espeak);
    QVERIFY(!c.fallback);
    QVERIFY(c.description.contains(QStringLiteral("espeak-ng")));
    {
        // open_jtalk hidden: espeak-ng speaks, and says why.
        PathSet path("/nonexistent");
        // PATH is changed only within this block. It has to be back before the last part of the
        // test, which looks for the real program.
        c = OpenJTalk::choose({}, true);
        QCOMPARE(c.engine, VoiceEngine::Espeak);
        QVERIFY(c.fallback);
        QVERIFY2(c.description.contains(QStringLiteral("open_jtalk が見つからない")), qPrintable(c.description));
        QVERIFY(c.description.contains(QStringLiteral("espeak-ng")));
        // The same case with false as the second argument: the description then says that the
        // voice cannot be used.
        c = OpenJTalk::choose({}, false);
        QVERIFY2(c.description.contains(QStringLiteral("使えません")), qPrintable(c.description));
    }
    {
        // A dictionary that is not there.
        qputenv("KZ_JTALK_DICTIONARY", "/nonexistent");
        c = OpenJTalk::choose({}, true);
        // Unset before the first comparison, since a failed QCOMPARE returns at once and would
        // leave the bad path to the tests that follow.
        qunsetenv("KZ_JTALK_DICTIONARY");
        QCOMPARE(c.engine, VoiceEngine::Espeak);
        QVERIFY2(c.description.contains(QStringLiteral("辞書")), qPrintable(c.description));
    }
    // What comes before runs on a machine without Open JTalk; the rest needs the program, its
    // dictionary and the default voice.
    if (!jtalkReady()) QSKIP("Open JTalk or its voice is not installed here (scripts/setup fetches the voice)");
    c = OpenJTalk::choose({}, true);
    QCOMPARE(c.engine, VoiceEngine::OpenJTalk);
    QVERIFY(c.jtalk.usable());
    QVERIFY2(c.description.contains(QStringLiteral("nitech_jp_atr503_m001")), qPrintable(c.description));
}

void TestVoice::userVoiceMissing()
{
    // The default voice is not asked for here, because the test names its own voice files.
    if (OpenJTalk::program().isEmpty() || OpenJTalk::dictionary().isEmpty()) QSKIP("open_jtalk is not installed here");
    VoiceSettings v;
    v.htsVoice = QStringLiteral("/nonexistent/mine.htsvoice");
    const VoiceChoice c = OpenJTalk::choose(v, true);
    QCOMPARE(c.engine, VoiceEngine::Espeak);
    QVERIFY2(c.description.contains(QStringLiteral("/nonexistent/mine.htsvoice")), qPrintable(c.description));
    // A file that is no HTS voice: told, not handed to open_jtalk to fail at every speech.
    QTemporaryDir dir;
    v.htsVoice = dir.filePath(QStringLiteral("junk.htsvoice"));
    QVERIFY(write(v.htsVoice, "RIFF not a voice"));
    const VoiceChoice junk = OpenJTalk::choose(v, true);
    QCOMPARE(junk.engine, VoiceEngine::Espeak);
    QVERIFY2(junk.description.contains(QStringLiteral("HTS の声のファイル")), qPrintable(junk.description));
    // One that begins as a voice does is taken.
    QVERIFY(write(v.htsVoice, "[GLOBAL]\nHTS_VOICE_VERSION:1.0\n"));
    // Two lines are enough to be accepted, so choose() goes by how the file begins and does not
    // prove that the voice can be loaded.
    QCOMPARE(OpenJTalk::choose(v, true).engine, VoiceEngine::OpenJTalk);
}

void TestVoice::argumentsCarryTheControls()
{
    VoiceSettings v;
    v.jtalkSpeed = 150;
    v.jtalkPitch = -3;
    v.jtalkVolume = 6;
    const QStringList a = OpenJTalk::arguments({QStringLiteral("open_jtalk"), QStringLiteral("/d"), QStringLiteral("/v.htsvoice")}, v);
    // Returns the argument that follows an option. If the option is missing, indexOf gives -1 and
    // the first argument comes back, which fails the comparison without reading outside the list.
    auto after = [&](const char *opt) { return a.value(a.indexOf(QLatin1String(opt)) + 1); };
    QCOMPARE(after("-x"), QStringLiteral("/d"));
    QCOMPARE(after("-m"), QStringLiteral("/v.htsvoice"));
    // The speed is kept in percent and passed as a factor with two decimals: 150 becomes 1.50.
    QCOMPARE(after("-r"), QStringLiteral("1.50"));
    QCOMPARE(after("-fm"), QStringLiteral("-3"));
    QCOMPARE(after("-g"), QStringLiteral("6"));
    QCOMPARE(after("-ow"), QStringLiteral("/dev/stdout"));
    // Out of range: clamped.
    v.jtalkSpeed = 1000;
    // No paths are needed to look at -r, so the first argument is empty. 1000 percent would be
    // 10.00 and is held at 2.00.
    QCOMPARE(OpenJTalk::arguments({}, v).value(OpenJTalk::arguments({}, v).indexOf(QStringLiteral("-r")) + 1), QStringLiteral("2.00"));
}

void TestVoice::settingsRoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kazami.voice.ini"));
    VoiceSettings v;
    v.rate = 300;
    v.engine = VoiceEngine::Espeak;
    // The name has Japanese characters, a comma and a space, which a settings reader could split
    // or trim; the whole path must come back.
    v.htsVoice = dir.filePath(QStringLiteral("私の声, 2.htsvoice"));
    v.jtalkSpeed = 120;
    v.jtalkPitch = -4;
    v.jtalkVolume = 3;
    QVERIFY(saveVoiceSettings(file, v));
    QCOMPARE(loadVoiceSettings(file), v);
    // Back to the defaults: the keys the file now has are kept, with their default values.
    QVERIFY(saveVoiceSettings(file, VoiceSettings{}));
    QCOMPARE(loadVoiceSettings(file), VoiceSettings{});
    // engine stays in the file although it is back at its default, because the file already had
    // that key.
    QVERIFY(readAll(file).contains("engine=open-jtalk\n"));
}

void TestVoice::oldFileReadsAsBefore()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kazami.voice.ini"));
    QVERIFY(write(file, "[voice]\npitch=70\nrate=300\nvolume=150\n"));
    const VoiceSettings v = loadVoiceSettings(file);
    QCOMPARE(v.rate, 300);
    QCOMPARE(v.pitch, 70);
    QCOMPARE(v.volume, 150);
    QCOMPARE(v.engine, VoiceEngine::OpenJTalk); // the new keys at their defaults
    QCOMPARE(v.jtalkSpeed, 100);
    // Written again with nothing new: byte for byte the file of before.
    QVERIFY(saveVoiceSettings(file, v));
    // Settings at their defaults whose keys the file lacks are not added, so saving without a
    // change leaves an old file alone.
    QCOMPARE(readAll(file), QByteArray("[voice]\npitch=70\nrate=300\nvolume=150\n"));
    // Junk values are the defaults, out of range ones clamped.
    QVERIFY(write(file, "[voice]\npitch=abc\nrate=9999\njtalk_pitch=-99\nengine=nonsense\n"));
    // abc and nonsense give the defaults, 50 and Open JTalk, while 9999 comes down to 450 and -99
    // comes up to -12. One bad line does not spoil the others.
    const VoiceSettings j = loadVoiceSettings(file);
    QCOMPARE(j.pitch, 50);
    QCOMPARE(j.rate, 450);
    QCOMPARE(j.jtalkPitch, -12);
    QCOMPARE(j.engine, VoiceEngine::OpenJTalk);
}

// userLinesKept() writes rate 200 and espeak-ng over each old text. pitch, rate and volume are
// added where missing even at their defaults, while the other keys appear only when they differ or
// are there already.
void TestVoice::userLinesKept_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("expected");
    // rate is changed where it stands, between the user's own lines, and the missing engine goes
    // to the end of the group.
    QTest::newRow("comments and a key of the user's")
        << QByteArray("; my voice\n[voice]\n# slower for the night run\nrate=150\nmine=1\npitch=50\nvolume=100\n")
        << QByteArray("; my voice\n[voice]\n# slower for the night run\nrate=200\nmine=1\npitch=50\nvolume=100\nengine=espeak-ng\n");
    // New keys go before the blank line that ends the group, so the gap to [more] stays and the
    // keys do not fall into that group.
    QTest::newRow("other groups stay where they are")
        << QByteArray("[other]\na=1\n\n[voice]\npitch=50\n\n[more]\nb=2\n")
        << QByteArray("[other]\na=1\n\n[voice]\npitch=50\nrate=200\nvolume=100\nengine=espeak-ng\n\n[more]\nb=2\n");
    QTest::newRow("no voice group") << QByteArray("; only a comment\n")
                                    << QByteArray("; only a comment\n\n[voice]\npitch=50\nrate=200\nvolume=100\nengine=espeak-ng\n");
    // Added lines end in CR LF like the rest of the file.
    QTest::newRow("CR LF kept") << QByteArray("[voice]\r\n; note\r\nrate=100\r\n")
                                << QByteArray("[voice]\r\n; note\r\nrate=200\r\npitch=50\r\nvolume=100\r\nengine=espeak-ng\r\n");
    QTest::newRow("mixed line ends kept as they are")
        << QByteArray("[voice]\r\n; a\r\r\nrate=100\n")
        << QByteArray("[voice]\r\n; a\r\r\nrate=200\npitch=50\nvolume=100\nengine=espeak-ng\n");
    // The second [voice] keeps its 120. The first one is both written and read, so the file still
    // gives 200.
    QTest::newRow("only the first voice group")
        << QByteArray("[voice]\nrate=100\n[voice]\nrate=120\n")
        << QByteArray("[voice]\nrate=200\npitch=50\nvolume=100\nengine=espeak-ng\n[voice]\nrate=120\n");
    // The second rate line is taken out, which leaves a single value for the key.
    QTest::newRow("a repeated key once") << QByteArray("[voice]\nrate=100\nrate=120\n")
                                         << QByteArray("[voice]\nrate=200\npitch=50\nvolume=100\nengine=espeak-ng\n");
    QTest::newRow("none yet") << QByteArray() << QByteArray("[voice]\npitch=50\nrate=200\nvolume=100\nengine=espeak-ng\n");
}

void TestVoice::userLinesKept()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, expected);
    VoiceSettings v;
    v.rate = 200;
    v.engine = VoiceEngine::Espeak;
    QCOMPARE(voiceSettingsText(old, v), expected);
    // Read back, the values written; written again, the same bytes.
    QCOMPARE(parseVoiceSettings(expected), v);
    // A second save must change nothing; otherwise the file would grow or shift at every save.
    QCOMPARE(voiceSettingsText(expected, v), expected);
}

void TestVoice::failedWriteIsTold()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ro/kazami.voice.ini"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("ro"))));
    QVERIFY(write(file, "; keep me\n[voice]\nrate=100\n"));
    // The folder loses its write permission, not the file. Opening the old file for writing would
    // still work, so the refusal shows that the new text needs a place of its own in the folder.
    QVERIFY(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("ro"))).constData(), 0555) == 0);
    if (::geteuid() == 0) {
        // Root writes anywhere: a folder that is not there stands for the refusal.
        const kz::WriteResult r = saveVoiceSettings(dir.filePath(QStringLiteral("none/kazami.voice.ini")), {});
        QVERIFY(!r);
        QVERIFY2(r.message.contains(QStringLiteral("kazami.voice.ini")), qPrintable(r.message));
    } else {
        const kz::WriteResult r = saveVoiceSettings(file, {});
        QVERIFY(!r);
        QVERIFY2(r.message.contains(QStringLiteral("kazami.voice.ini")), qPrintable(r.message));
        // The old settings are whole after the failure, neither emptied nor half written.
        QCOMPARE(readAll(file), QByteArray("; keep me\n[voice]\nrate=100\n"));
    }
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("ro"))).constData(), 0755);
    // An empty file name counts as a failure too, so the caller is told that nothing was saved.
    QVERIFY(!saveVoiceSettings(QString(), {}));
}

void TestVoice::cacheKeys()
{
    // Room for three texts, few enough for the end of the test to push one out.
    SpeechCache cache(3);
    auto r = std::make_shared<Rendering>();
    r->samples = {1, 2, 3};
    const VoiceSettings v;
    cache.put(QStringLiteral("次は"), QStringLiteral("ツギワ"), v, r);
    // Compares pointers: the cache hands back the very rendering it was given.
    QCOMPARE(cache.find(QStringLiteral("次は"), QStringLiteral("ツギワ"), v), std::shared_ptr<const Rendering>(r));
    // Another text, another reading of it (a new yomi.csv), other settings: not the same speech.
    QVERIFY(!cache.find(QStringLiteral("次は。"), QStringLiteral("ツギワ"), v));
    QVERIFY(!cache.find(QStringLiteral("次は"), QStringLiteral("ツギハ"), v));
    VoiceSettings faster = v;
    faster.jtalkSpeed = 130;
    QVERIFY(!cache.find(QStringLiteral("次は"), QStringLiteral("ツギワ"), faster));
    VoiceSettings other = v;
    other.htsVoice = QStringLiteral("/x.htsvoice");
    QVERIFY(!cache.find(QStringLiteral("次は"), QStringLiteral("ツギワ"), other));
    // A new rendering of the same text replaces the old one.
    cache.put(QStringLiteral("次は"), QStringLiteral("ツギワ"), faster, r);
    // A text has one entry, whatever the settings. The put for the faster speech took the place of
    // the first, so the size stays 1.
    QVERIFY(!cache.find(QStringLiteral("次は"), QStringLiteral("ツギワ"), v));
    QCOMPARE(cache.size(), std::size_t(1));
    // The least recently used goes first.
    cache.put(QStringLiteral("a"), QStringLiteral("ア"), v, r);
    cache.put(QStringLiteral("b"), QStringLiteral("ビー"), v, r);
    // This lookup counts as a use. The order from oldest was 次は, a, b and becomes a, b, 次は, so
    // adding c pushes out a.
    QVERIFY(cache.find(QStringLiteral("次は"), QStringLiteral("ツギワ"), faster));
    cache.put(QStringLiteral("c"), QStringLiteral("シー"), v, r);
    QCOMPARE(cache.size(), std::size_t(3));
    QVERIFY(!cache.find(QStringLiteral("a"), QStringLiteral("ア"), v));
    QVERIFY(cache.find(QStringLiteral("次は"), QStringLiteral("ツギワ"), faster));
}

void TestVoice::dictionaryWordsAsOpenJTalk()
{
    if (OpenJTalk::dictionary().isEmpty()) QSKIP("Open JTalk's dictionary is not installed here");
    auto words = JTalkWords::create(OpenJTalk::dictionary());
    QVERIFY(words);
    const std::vector<JTalkWord> w = words->words(QStringLiteral("次は 本町2丁目"));
    QStringList surfaces, readings;
    // Both lists grow together, so the position of a spelling is also the position of its reading.
    for (const JTalkWord &x : w) {
        surfaces << x.surface;
        readings << x.reading;
    }
    // Every character of the text is in some word, spaces too.
    QCOMPARE(surfaces.join(QString()), QStringLiteral("次は 本町2丁目"));
    QVERIFY2(readings.contains(QStringLiteral("ホンチョー")), qPrintable(readings.join(QLatin1Char('|'))));
    QCOMPARE(readings.at(surfaces.indexOf(QStringLiteral("2"))), QString()); // a number: Open JTalk's own
}

void TestVoice::preparedAheadAndDropped()
{
    if (!jtalkReady()) QSKIP("Open JTalk or its voice is not installed here (scripts/setup fetches the voice)");
    // The mixer and the output are declared before the voice and so are destroyed after it.
    Mixer mixer;
    QuietOutput output;
    auto voice = JapaneseVoice::create(mixer, output, QString(), nullptr);
    QVERIFY(voice);
    const QString text = QStringLiteral("次は、市役所前です。");
    QVERIFY(!voice->isPrepared(text));
    voice->prepare(text);
    // prepare() returns before the speech is made. The macro keeps the event loop turning and
    // tries again for up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(voice->isPrepared(text), 60000);
    // Made ahead, it is not "speaking".
    qint32 status = -2;
    // status starts at -2, so reading 0 shows that the call did set it.
    voice->status(status);
    QCOMPARE(status, 0);
    // Our reading is what is given: 本町 as the bus says it, not as Open JTalk's dictionary has it.
    QCOMPARE(voice->jtalkText(QStringLiteral("次は、本町2丁目です。")), QStringLiteral("次は、ホンマチ2丁目です。"));
    // Other settings: not made for them.
    VoiceSettings v = voice->settings();
    v.jtalkSpeed = 130;
    voice->setSettings(v);
    QVERIFY(!voice->isPrepared(text));
    // Heard from what was made: the speech sounds.
    QCOMPARE(voice->speak(text), 0);
    // The track is tested first because the mixer may not have one yet. The output takes nothing
    // away, so buffered frames do not drain before the check sees them.
    QTRY_VERIFY_WITH_TIMEOUT(mixer.voiceTrack() && mixer.voiceTrack()->bufferedFrames() > 0, 60000);
    QVERIFY(voice->isPrepared(text)); // made for the new settings by the speech itself
}

void TestVoice::stopEndsTheProcess()
{
    if (!jtalkReady()) QSKIP("Open JTalk or its voice is not installed here (scripts/setup fetches the voice)");
    Mixer mixer;
    QuietOutput output;
    auto voice = JapaneseVoice::create(mixer, output, QString(), nullptr);
    QVERIFY(voice);
    // One long sentence: its process runs a while.
    QString text;
    // Twenty times 15 characters make 300, joined by commas so that no sentence end comes in
    // between.
    for (int i = 0; i < 20; ++i) text += QStringLiteral("お降りの方はお知らせください、");
    voice->speak(text);
    qint32 status = 0;
    voice->status(status);
    // The status is 1 as soon as speak() returns, before the event loop has run.
    QCOMPARE(status, 1);
    voice->stop();
    voice->status(status);
    QCOMPARE(status, 0);
    // Nothing of it sounds later, and a new speech after it is heard.
    voice->speak(QStringLiteral("はい。"));
    QTRY_VERIFY_WITH_TIMEOUT(mixer.voiceTrack() && mixer.voiceTrack()->bufferedFrames() > 0, 60000);
    // Three seconds at 48000 frames are 144000. はい is far shorter, so more than that would mean
    // the stopped speech had come through after all.
    QVERIFY(mixer.voiceTrack()->bufferedFrames() < 48000 * 3); // はい, not the long one
}

int main(int argc, char **argv)
{
    // Waiting in the tests needs an application object for its event loop; no window is involved.
    // qExec returns the number of failures, which makes 0 the exit code of a clean run.
    QCoreApplication app(argc, argv);
    TestVoice t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_voice.moc"
