// Writes the demo's settings file: the options of a fresh start, with the fare folder, the
// announcement folder, the sounds and the ticket plug-in pointing at the demo folder. Only the option records are
// written, so the windows take their start-up places; the program writes the whole file at its end.
#include "settings/optionrecords.h"
#include "settings/optionvalues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_demo_settings DEMO_FOLDER OUT.in4\n");
        return 2;
    }
    const QString demo = QDir(args[1]).absolutePath() + QLatin1Char('/');
    if (QFile::exists(args[2])) return 0; // the user's changes to the demo stay

    kz::OptionValues v;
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

    QSaveFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly) || out.write(kz::settingslayout::encodeOptions(kz::GetOptionInfo(v))) < 0 ||
        !out.commit()) {
        std::fprintf(stderr, "make_demo_settings: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
