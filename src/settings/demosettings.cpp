#include "settings/demosettings.h"

#include "platform/inputfile.h"

#include "settings/optionrecords.h"
#include "settings/optionvalues.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kz::demo {

QByteArray settingsBytes(const QString &demoFolder)
{
    const QString demo = QDir(demoFolder).absolutePath() + QLatin1Char('/');
    OptionValues v;
    // What the panel's start-up and the dialog's load set before a settings file is read.
    v.setCheck1(1);
    v.setCombo1(0);
    v.setCombo2(0);
    for (int i = 0; i < 5; ++i) v.setCombo4(i, 0);
    // The demo's own.
    v.setText2(0, demo);
    v.setText2(1, demo);
    v.setTxtSelectSound(1, demo + QStringLiteral("click.wav"));     // keypad keys, route lists
    v.setTxtSelectSound(0, demo + QStringLiteral("route-set.mp3")); // "リセット", section lists
    v.setTxtSelectSound(7, demo + QStringLiteral("step.mid"));      // stepping
    v.setChkUseSeiriPrev(1);                                        // the ticket preview, with
    v.setTxtSeiriPlgDir(demo + QStringLiteral("kazami.4SP"));        // the demo's plug-in
    // Announcements (1tp.csv): the sound flags 1, 2, 3 choose boxes 4, 5, 6; box 3 is "always".
    v.setTxtSelectSound(3, demo + QStringLiteral("click.wav"));
    v.setTxtSelectSound(4, demo + QStringLiteral("route-set.mp3"));
    v.setTxtSelectSound(5, demo + QStringLiteral("click.wav"));
    v.setTxtSelectSound(6, demo + QStringLiteral("step.mid"));
    v.setOption2(3, -1); // the lines' own sounds, not box 3 before every line
    v.setOption7(0, -1); // the sound plays out before the line is spoken
    return settingslayout::encodeOptions(GetOptionInfo(v));
}

QString settingsPath(const QString &demoFolder, const QString &exeFolder, const QString &configFolder)
{
    const QString demo = QDir::cleanPath(QDir(demoFolder).absolutePath());
    const QString buildDemo = QDir::cleanPath(QDir(exeFolder).absoluteFilePath(QStringLiteral("demo")));
    const QString folder = demo == buildDemo ? demo : configFolder;
    return QDir(folder).absoluteFilePath(QStringLiteral("demo.in4"));
}

bool prepare(const QString &demoFolder, const QString &file, QString *error)
{
    QFile existing;
    if (openInputFile(file, existing).ok()) {
        SettingsRecords r;
        settingslayout::decode(existing.read(1024 * 1024), r);
        if (QFileInfo(r.option.path.Text2[0]).isDir()) return true;
    }
    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error) *error = QStringLiteral("デモの設定ファイル「%1」のフォルダ「%2」を作れません。").arg(file, info.absolutePath());
        return false;
    }
    if (const WriteResult w = writeFileSafely(file, settingsBytes(demoFolder)); !w) {
        if (error) *error = QStringLiteral("デモの設定ファイルを作れません: %1").arg(w.message);
        return false;
    }
    return true;
}

} // namespace kz::demo
