#pragma once
// Every option of the program, one value per control of the options dialog, held exactly as the
// settings file stores it: check 0/1 (2 greyed), option -1 selected / 0 not, list position or -1,
// colour 0x00BBGGRR. The dialog is a view of this model and every reader reads it when it needs a
// value, so a change is in force at once.
//
// Setting a value from code behaves as the user's click: option buttons of a group deselect each
// other, and a list position outside its list or a check value other than 0, 1, 2 raises error 380
// and changes nothing.
#include <QObject>
#include <QString>

#include <array>

namespace kz {

class OptionValues : public QObject {
    Q_OBJECT
public:
    explicit OptionValues(QObject *parent = nullptr);

    // Texts. txtSelectSound has the indexes 0, 1 and 3..10 (there is no 2).
    QString Text2(int i) const;                 // 0 fare folder, 1 announcement folder
    void setText2(int i, const QString &v);
    QString txtSelectPanel(int i) const;        // 0..2 picture files for OFF, ON1, ON2
    void setTxtSelectPanel(int i, const QString &v);
    QString txtSelectSound(int i) const;
    void setTxtSelectSound(int i, const QString &v);
    QString txtSeiriPlgDir() const;
    void setTxtSeiriPlgDir(const QString &v);
    QString Label10() const;                    // fixed ticket date "yyyy/mm/dd"
    void setLabel10(const QString &v);

    // Check boxes.
    qint16 Check1() const;                      // ticket-number labels shown
    void setCheck1(qint16 v);
    qint16 Check2() const;                      // leading zero for one-digit ticket numbers
    void setCheck2(qint16 v);
    qint16 Check3(int i) const;                 // 0..4 information numbers
    void setCheck3(int i, qint16 v);
    qint16 Check4() const;                      // bold stop names
    void setCheck4(qint16 v);
    qint16 chkUseSeiriPrev() const;
    void setChkUseSeiriPrev(qint16 v);

    // Option buttons (groups: Option2 0/1 and 2/3; Option3 0/1, 7/6, 3/2, 4/5; Option4 0..2;
    // Option6 0/1; Option7 0/1).
    qint16 Option2(int i) const;
    void setOption2(int i, qint16 v);
    qint16 Option3(int i) const;
    void setOption3(int i, qint16 v);
    qint16 Option4(int i) const;                // the dialog's ticket-date mode, not the console's backlight
    void setOption4(int i, qint16 v);
    qint16 Option6(int i) const;
    void setOption6(int i, qint16 v);
    qint16 Option7(int i) const;
    void setOption7(int i, qint16 v);
    static bool isSelected(qint16 optionValue) { return optionValue != 0; }

    // List positions (-1 none). Combo1: columns 1..150; Combo2: twelve numbering modes;
    // Combo3: five font rules; Combo4(0..3): cells 1..40; Combo4(4): columns 1..150.
    qint16 Combo1() const;
    void setCombo1(qint16 pos);
    qint16 Combo2() const;
    void setCombo2(qint16 pos);
    qint16 Combo3() const;
    void setCombo3(qint16 pos);
    qint16 Combo4(int i) const;
    void setCombo4(int i, qint16 pos);
    static int combo4Count(int i) { return i == 4 ? 150 : 40; }
    static constexpr int kCombo1Count = 150;
    static constexpr int kCombo2Count = 12;
    static constexpr int kCombo3Count = 5;

    // Colour buttons (back colours).
    quint32 Command5(int i) const;              // ticket-number text colour for OFF, ON1, ON2
    void setCommand5(int i, quint32 c);
    quint32 Command8(int i) const;              // digit cells: back, unlit, lit
    void setCommand8(int i, quint32 c);
    quint32 Command9(int i) const;              // strip: back, dots
    void setCommand9(int i, quint32 c);

    // Enabled and visible states that follow the values.
    // Check1 and Check3(i) toggle their dependants at each change (see setCheck1).
    bool Frame3Enabled() const { return m_Frame3Enabled; }
    bool Frame6Shown() const { return !isSelected(Option3(0)); } // picture frames: enabled and visible
    bool Combo4Enabled(int i) const;
    bool Check3_4Enabled() const { return m_Check3Toggled[0]; }
    bool Frame10Shown() const { return chkUseSeiriPrev() == 1; }
    bool Frame7Shown() const { return chkUseSeiriPrev() == 1; }

    // Readers by meaning, for everything outside the dialog and the settings records (which keep
    // the control names above). Index errors are those of the controls they read.
    QString fareFolder() const { return Text2(0); }
    QString announcementFolder() const { return Text2(1); }
    QString routeSetSound() const { return txtSelectSound(0); }
    QString keySound() const { return txtSelectSound(1); }
    // Stepping: one sound for every step, or the sound named by a column of the stop (1..3).
    bool steppingSoundByColumn() const { return !isSelected(Option2(0)); }
    int steppingSoundColumn() const { return Combo1() + 1; } // 0 when none is chosen
    QString steppingSound() const { return txtSelectSound(7); }
    QString steppingSoundForFlag(int flag) const { return txtSelectSound(7 + flag); } // flag 1..3
    bool steppingSoundWaits() const { return isSelected(Option6(0)); }
    // Before an announcement: one sound for every line, or the sound named by the line (1..3).
    bool announcementSoundByLine() const { return !isSelected(Option2(2)); }
    QString announcementSound() const { return txtSelectSound(3); }
    QString announcementSoundForFlag(int flag) const { return txtSelectSound(3 + flag); } // flag 1..3
    bool announcementSoundWaits() const { return isSelected(Option7(0)); }
    // The ticket's date: the date at every stop, the date of the route setting, or a fixed date.
    enum class TicketDate { EveryStop, RouteSet, Fixed };
    TicketDate ticketDateMode() const;
    QString fixedTicketDate() const { return Label10(); }
    bool ticketPreviewOn() const { return chkUseSeiriPrev() == 1; }
    QString ticketPlugin() const { return txtSeiriPlgDir(); }
    // The information cells: what a stop shows besides its fares, each in a chosen cell.
    enum class Information { StopOrder = 0, TicketNumber = 1, Route = 2, Column = 3 };
    bool informationShown(Information what) const { return Check3(int(what)) == 1; }
    int informationCell(Information what) const { return Combo4(int(what)) + 1; } // 1..40, 0 none
    bool stopOrderFromZero() const { return Check3(4) == 1; }
    int informationColumn() const { return Combo4(4) + 1; }
    // The backlight states 0 OFF, 1 ON1, 2 ON2: the ticket-number colour and the user's picture.
    quint32 ticketNumberColour(int state) const { return Command5(state); }
    bool userPanelPicture(int state) const;
    QString userPanelFile(int state) const { return txtSelectPanel(state); }
    // The panel: the ticket-number labels and their numbering (a mode of the twelve), the cells'
    // colours, the stop-name strip's colours and font.
    bool ticketNumbersShown() const { return Check1() != 0; } // greyed counts as shown
    int ticketNumbering() const { return Combo2(); }
    bool ticketNumberLeadingZero() const { return Check2() != 0; }
    quint32 cellBackColour() const { return Command8(0); }
    quint32 cellUnlitColour() const { return Command8(1); }
    quint32 cellLitColour() const { return Command8(2); }
    quint32 stripBackColour() const { return Command9(0); }
    quint32 stripDotColour() const { return Command9(1); }
    int stopNameFontRule() const { return Combo3(); }
    bool boldStopNames() const { return Check4() == 1; }

    // The table of dialog entries, as the lists show them.
    static QStringList numberingEntries();
    static QStringList fontEntries();

signals:
    // Any value changed; name is the control's name, index its index (-1 for single controls).
    void changed(const QString &name, int index);

private:
    void setOptionInGroup(std::array<qint16, 8> &arr, int i, qint16 v, std::initializer_list<int> group,
                          const char *name);
    void checkIndex(int i, int lo, int hi) const;
    void emitChanged(const char *name, int index) { emit changed(QString::fromLatin1(name), index); }

    std::array<QString, 2> m_Text2;
    std::array<QString, 3> m_txtSelectPanel;
    std::array<QString, 11> m_txtSelectSound;
    QString m_txtSeiriPlgDir;
    QString m_Label10;
    qint16 m_Check1 = 1;
    qint16 m_Check2 = 0;
    std::array<qint16, 5> m_Check3{};
    bool m_Frame3Enabled = true;              // designed disabled, toggled by the start-up's Check1 := 1
    std::array<bool, 5> m_Check3Toggled{};    // designed disabled with the boxes at 0
    qint16 m_Check4 = 0;
    qint16 m_chkUseSeiriPrev = 0;
    std::array<qint16, 8> m_Option2{};
    std::array<qint16, 8> m_Option3{};
    std::array<qint16, 8> m_Option4{};
    std::array<qint16, 8> m_Option6{};
    std::array<qint16, 8> m_Option7{};
    qint16 m_Combo1 = 0;
    qint16 m_Combo2 = 0;
    qint16 m_Combo3 = -1;
    std::array<qint16, 5> m_Combo4{};
    std::array<quint32, 3> m_Command5{};
    std::array<quint32, 3> m_Command8{};
    std::array<quint32, 2> m_Command9{};
};

} // namespace kz
