#include "settings/settingsfile.h"

#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "platform/appinfo.h"
#include "platform/inputfile.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"
#include "platform/safefile.h"
#include "settings/consoleport.h"
#include "settings/optionapplier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>

namespace kz {
namespace {

// No settings file written by the program is longer than this (17 texts of at most 32767 bytes).
constexpr qint64 kLongestFile = 2 * 1024 * 1024;
// A file that did not load is kept in its .bak up to this length.
constexpr qint64 kLongestBackup = 64 * 1024 * 1024;

// True when a file can really be created in the folder (permissions, read-only media, a folder
// that is not there or is a file).
bool folderWritable(const QString &folder)
{
    if (!QFileInfo(folder).isDir()) return false;
    QTemporaryFile probe(folder + QStringLiteral("/.kazami-probe-XXXXXX"));
    return probe.open();
}

} // namespace

SettingsFile::SettingsFile(Form1 &panel, OptionApplier &options, ConsoleState &console, CustColors &custColors,
                           MessageBoxes &boxes)
    : m_panel(panel), m_options(options), m_console(console), m_custColors(custColors), m_boxes(boxes),
      m_exeFolder(appinfo::exeFolder()), m_baseName(appinfo::exeBaseName()),
      m_configFolder(appinfo::configFolder())
{
}

void SettingsFile::setLocation(const QString &exeFolder, const QString &baseName, const QString &configFolder)
{
    m_exeFolder = exeFolder;
    m_baseName = baseName;
    m_configFolder = configFolder;
}

QString SettingsFile::primaryPath() const
{
    return appinfo::withTrailingSlash(m_exeFolder) + m_baseName + QStringLiteral(".in4");
}

QString SettingsFile::fallbackPath() const
{
    return appinfo::withTrailingSlash(m_configFolder) + m_baseName + QStringLiteral(".in4");
}

QString SettingsFile::path() const
{
    if (!m_fixedFile.isEmpty()) return m_fixedFile;
    const QString primary = primaryPath();
    if (QFileInfo::exists(primary) || folderWritable(m_exeFolder)) return primary;
    return fallbackPath();
}

void SettingsFile::readCurrentState(SettingsRecords &r) const
{
    for (int i = 1; i <= 40; ++i) {
        const M_Degit *cell = m_panel.Degit(i);
        r.cells[size_t(i - 1)] = DegitCellInfo{cell->Shift(), cell->ZeroMode(), cell->FillZero()};
    }
    r.option = m_options.GetOptionInfo();
    m_console.GetCtrlDataInfo(r.ctrl);
    r.form = GetFormInfo(m_panel);
    r.cust = m_custColors;
}

void SettingsFile::SaveIni()
{
    try {
        SettingsRecords r;
        readCurrentState(r);
        const QString file = path();
        const QFileInfo info(file);
        if (file == fallbackPath() || file == m_fixedFile) QDir().mkpath(info.absolutePath());
        if (!info.absoluteDir().exists()) throw KzError(err::PathNotFound);
        const QString shown = QDir::toNativeSeparators(file);
        if (info.exists() && !info.isFile())
            throw KzError(err::PathFileAccess,
                          QStringLiteral("「%1」に書き込めません（%2）。そのままにしています。")
                              .arg(shown, info.isDir() ? systemReason(EISDIR) : QStringLiteral("通常のファイルではありません")));
        if (info.exists() && !info.isWritable())
            throw KzError(err::PathFileAccess,
                          QStringLiteral("「%1」に書き込めません（%2）。元のファイルはそのままです。").arg(shown, systemReason(EACCES)));

        // A file whose load stopped at a bad field still holds the user's values after it: keep it
        // beside, made from the bytes that did not load, never from the file as it is now (another
        // copy of the program may have written its own over it since).
        if (m_loadStopped && !m_unloaded.isNull()) {
            if (const WriteResult w = writeFileSafely(file + QStringLiteral(".bak"), m_unloaded); !w)
                throw KzError(w.error == EACCES || w.error == EPERM ? err::PathFileAccess : err::DeviceIo, w.message);
        }

        // The old file is replaced only once every byte of the new one is on disk.
        if (const WriteResult w = writeFileSafely(file, settingslayout::encode(r)); !w)
            throw KzError(w.error == EACCES || w.error == EPERM ? err::PathFileAccess : err::DeviceIo, w.message);
        m_records = r;
        m_loadStopped = false;
        m_unloaded = QByteArray();
    } catch (const KzError &e) {
        m_boxes(errorText(e));
    }
}

void SettingsFile::LoadIni()
{
    m_unloaded = QByteArray();
    try {
        // Start from the values in force: whatever a short file does not hold keeps them.
        SettingsRecords r;
        readCurrentState(r);
        const QString file = path();
        // Read-only: a file on a read-only medium loads as well. Never waited on: a pipe or a device
        // in the file's place is refused.
        QFile in;
        const InputResult opened = openInputFile(file, in);
        if (opened.fault == InputFault::Missing) throw KzError(err::FileNotFound);
        if (!opened.ok())
            throw KzError(err::PathFileAccess,
                          QStringLiteral("設定ファイル「%1」を読めません（%2）。").arg(QDir::toNativeSeparators(file), opened.reason()));
        // Asked by the file's size (and a byte more, to see it grown): Qt makes room for twice what
        // is asked, and a settings file of a few hundred bytes took 4 MiB for a moment at each start.
        QByteArray bytes = in.read(qBound<qint64>(1, opened.size + 1, kLongestFile));
        if (bytes.size() < kLongestFile && !in.atEnd() && in.error() == QFileDevice::NoError)
            bytes += in.read(kLongestFile - bytes.size());
        if (in.error() != QFileDevice::NoError) throw KzError(err::DeviceIo);
        // What the backup is made of should this load stop: the user's whole file.
        m_unloaded = bytes;
        if (!in.atEnd()) m_unloaded += in.read(kLongestBackup - kLongestFile);
        in.close();
        // Another kind of file given as the settings (a text, a picture) is not read as settings:
        // the end keeps it as the .bak before it writes.
        if (settingslayout::isForeign(bytes))
            throw KzError(err::BadFileFormat,
                          QStringLiteral("「%1」は設定ファイルではありません。読み込まずに、終了時に「%2」として残します。")
                              .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(file + QStringLiteral(".bak"))));
        settingslayout::decode(bytes, r);
        m_records = r;
        m_custColors = r.cust;

        const DegitInfo &d = r.option.degit;
        for (int i = 1; i <= 40; ++i) {
            M_Degit *cell = m_panel.Degit(i);
            const DegitCellInfo &c = r.cells[size_t(i - 1)];
            cell->setZeroMode(c.ZeroMode);
            cell->setShift(c.Shift);
            cell->setFillZero(c.FillZero);
        }
        m_panel.setCellColours(static_cast<quint32>(d.Command8[0]), static_cast<quint32>(d.Command8[1]),
                               static_cast<quint32>(d.Command8[2]));
        for (int i = 1; i <= 40; ++i) m_panel.Degit(i)->setValue(QStringLiteral(" "));
        m_panel.ChimeiCtl()->setBackColor(static_cast<quint32>(r.option.chimei.Command9[0]));
        m_panel.ChimeiCtl()->setForeColor(static_cast<quint32>(r.option.chimei.Command9[1]));

        m_options.SetOptionInfo(r.option);
        m_console.SetCtrlDataInfo(r.ctrl);
        SetFormInfo(m_panel, r.form);
        m_options.SetProp();
        m_unloaded = QByteArray();
    } catch (const KzError &e) {
        if (e.number() == err::BadFileNameOrNumber || e.number() == err::FileNotFound) return;
        m_loadStopped = true;
        m_boxes(errorText(e, {QString(), QStringLiteral("mdlIniIo.LoadIni()"), false}));
    }
}

} // namespace kz
