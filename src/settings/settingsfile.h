#pragma once
// The settings file: every option, the cells' zero rules, the custom colours, the console state and
// both window positions, written at the orderly end (SaveIni) and read at start (LoadIni).
//
// The file is the executable's base name with ".in4" in the executable's folder. When that folder
// holds no settings file and cannot be written, the file lives in the user's configuration folder
// instead ($XDG_CONFIG_HOME or ~/.config, then "kazami/"); path() tells which one is in use.
#include "settings/optionrecords.h"

#include <QByteArray>
#include <QString>

namespace kz {

class ConsoleState;
class Form1;
class MessageBoxes;
class OptionApplier;

// Where the orderly end writes the settings.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual void SaveIni() = 0;
};

class SettingsFile final : public SettingsStore {
public:
    SettingsFile(Form1 &panel, OptionApplier &options, ConsoleState &console, CustColors &custColors,
                 MessageBoxes &boxes);

    // Writes the file; a failure shows "エラー Code:" with the file's name and the system's reason and
    // leaves any old file as it was. When the last load stopped with an error, the file as that load
    // read it is first kept as "<name>.in4.bak".
    void SaveIni() override;
    // Reads and applies the file; silent when there is none. A failure shows its message and stops,
    // keeping what was applied before it.
    void LoadIni();

    // The settings file in use.
    QString path() const;

    // Where the file is looked for: the program's folder and base name, and the fallback folder.
    // By default the executable's folder and name and the user's configuration folder.
    void setLocation(const QString &exeFolder, const QString &baseName, const QString &configFolder);

    // One given file in place of the usual places (the program's --settings).
    void setFile(const QString &path) { m_fixedFile = path; }

    // The records as last saved or loaded.
    const SettingsRecords &records() const { return m_records; }

private:
    QString primaryPath() const;
    QString fallbackPath() const;
    void readCurrentState(SettingsRecords &r) const;

    Form1 &m_panel;
    OptionApplier &m_options;
    ConsoleState &m_console;
    CustColors &m_custColors;
    MessageBoxes &m_boxes;
    SettingsRecords m_records;
    QString m_exeFolder;
    QString m_baseName;
    QString m_configFolder;
    QString m_fixedFile;
    bool m_loadStopped = false;
    QByteArray m_unloaded; // the bytes of the last load, kept for the .bak should it stop
};

} // namespace kz
