/*
 * Keeps option values in memory and announces changes to them. The setters share one path: check
 * index and value, return if nothing differs, store, then emit changed(), so a refused or repeated
 * value emits nothing. Option buttons go through setOptionInGroup, which also clears the rest of
 * their group, and the check boxes that govern other controls flip a separate enabled flag. The
 * readers at the end derive a mode from several buttons and rely on the group rule.
 */
#include "settings/optionvalues.h"

#include "platform/boardcolours.h"
#include "platform/kzerror.h"

#include <QDate>

namespace kz {

OptionValues::OptionValues(QObject *parent) : QObject(parent)
{
    m_Label10 = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    // These writes bypass the setters, so no signal is emitted and no group is cleared: exactly
    // one button of a group must be set to -1 here by hand.
    m_Option2[0] = -1; // stepping: always the one sound
    m_Option2[2] = -1; // announcements: always the one sound
    m_Option3[0] = -1; // built-in pictures for every state
    m_Option3[7] = -1; // OFF: built-in
    m_Option3[3] = -1; // ON1: built-in
    m_Option3[4] = -1; // ON2: built-in
    m_Option4[0] = -1; // ticket date: system date at every stop
    m_Option6[1] = -1; // stepping sound asynchronous
    m_Option7[0] = -1; // announcement sound synchronous
    // Colours are 0x00BBGGRR, so 0x80C0FF is blue 0x80, green 0xC0 and red 0xFF, a light orange.
    m_Command5 = {0xFFFFFF, 0xC0FFC0, 0x80C0FF};
    m_Command8 = {boardcolours::kCellBack, boardcolours::kCellUnlit, boardcolours::kCellLit};
    m_Command9 = {boardcolours::kStripBack, boardcolours::kStripDotsOption};
}

void OptionValues::checkIndex(int i, int lo, int hi) const
{
    // Both ends are inclusive: hi is the last valid index, not a count.
    if (i < lo || i > hi) throw KzError(err::IndexOutOfRange);
}

// hi must be one less than the member's array size, since it is the sole bound before the
// subscript. #Name turns the getter's name into the text sent with changed(), so renaming a getter
// also changes what listeners receive.
#define KZ_TEXT_ARRAY(Name, setName, member, hi)                       \
    QString OptionValues::Name(int i) const                            \
    {                                                                  \
        checkIndex(i, 0, hi);                                          \
        return member[static_cast<size_t>(i)];                         \
    }                                                                  \
    void OptionValues::setName(int i, const QString &v)                \
    {                                                                  \
        checkIndex(i, 0, hi);                                          \
        if (member[static_cast<size_t>(i)] == v) return;               \
        member[static_cast<size_t>(i)] = v;                            \
        emitChanged(#Name, i);                                         \
    }

KZ_TEXT_ARRAY(Text2, setText2, m_Text2, 1)
KZ_TEXT_ARRAY(txtSelectPanel, setTxtSelectPanel, m_txtSelectPanel, 2)
#undef KZ_TEXT_ARRAY

QString OptionValues::txtSelectSound(int i) const
{
    // Slot 2 exists in the array but is unreachable, which lets index i map straight to slot i
    // without shifting 3..10 down.
    if (i == 2) throw KzError(err::IndexOutOfRange);
    checkIndex(i, 0, 10);
    return m_txtSelectSound[static_cast<size_t>(i)];
}

void OptionValues::setTxtSelectSound(int i, const QString &v)
{
    if (i == 2) throw KzError(err::IndexOutOfRange);
    checkIndex(i, 0, 10);
    if (m_txtSelectSound[static_cast<size_t>(i)] == v) return;
    m_txtSelectSound[static_cast<size_t>(i)] = v;
    emitChanged("txtSelectSound", i);
}

namespace {
// A check box holds 0, 1 or 2 (greyed); anything else is refused as the toolkit refuses it.
void checkCheckValue(qint16 v)
{
    if (v < 0 || v > 2) throw KzError(err::InvalidPropertyValue);
}
} // namespace

// The value is checked before the comparison and the store, so a refused value leaves the member
// untouched and emits nothing.
#define KZ_CHECK(Name, setName, member)                    \
    qint16 OptionValues::Name() const { return member; } \
    void OptionValues::setName(qint16 v)               \
    {                                                \
        checkCheckValue(v);                          \
        if (member == v) return;                     \
        member = v;                                  \
        emitChanged(#Name, -1);                      \
    }

// Texts passed by const reference need their own form.
QString OptionValues::txtSeiriPlgDir() const { return m_txtSeiriPlgDir; }
void OptionValues::setTxtSeiriPlgDir(const QString &v)
{
    if (m_txtSeiriPlgDir == v) return;
    m_txtSeiriPlgDir = v;
    emitChanged("txtSeiriPlgDir", -1);
}
QString OptionValues::Label10() const { return m_Label10; }
void OptionValues::setLabel10(const QString &v)
{
    if (m_Label10 == v) return;
    m_Label10 = v;
    emitChanged("Label10", -1);
}

// Each change of Check1 or Check3(i) is a click, and the click toggles the dependants; so a greyed
// box (2) reached from 1 leaves them disabled and reached from 0 enables them.
qint16 OptionValues::Check1() const { return m_Check1; }
void OptionValues::setCheck1(qint16 v)
{
    checkCheckValue(v);
    if (m_Check1 == v) return;
    m_Check1 = v;
    // The flag depends on the number of changes, not on the value: from 1 with the frame enabled,
    // going to 0 disables it, then to 2 enables it, then to 1 disables it. It flips before the
    // signal so that listeners read the new state, and the early return above keeps a repeated
    // value from flipping it.
    m_Frame3Enabled = !m_Frame3Enabled;
    emitChanged("Check1", -1);
}

KZ_CHECK(Check2, setCheck2, m_Check2)
KZ_CHECK(Check4, setCheck4, m_Check4)
KZ_CHECK(chkUseSeiriPrev, setChkUseSeiriPrev, m_chkUseSeiriPrev)
#undef KZ_CHECK

qint16 OptionValues::Check3(int i) const
{
    checkIndex(i, 0, 4);
    return m_Check3[static_cast<size_t>(i)];
}

void OptionValues::setCheck3(int i, qint16 v)
{
    checkIndex(i, 0, 4);
    checkCheckValue(v);
    if (m_Check3[static_cast<size_t>(i)] == v) return;
    m_Check3[static_cast<size_t>(i)] = v;
    // Flipped before the signal, so a listener that asks Combo4Enabled already gets the new
    // answer.
    m_Check3Toggled[static_cast<size_t>(i)] = !m_Check3Toggled[static_cast<size_t>(i)];
    emitChanged("Check3", i);
}

bool OptionValues::Combo4Enabled(int i) const
{
    switch (i) {
    case 0:
    case 1:
    case 2:
    case 3: return m_Check3Toggled[static_cast<size_t>(i)];
    // List 4 has no box of its own: it follows box 3, as list 3 does.
    case 4: return m_Check3Toggled[3];
    default: return false;
    }
}

// Indexes arr without a check, so callers must validate i first and pass the group that contains
// it. The arrays share a size of 8 so that one function serves them all; slots past a control's
// last index stay unused.
void OptionValues::setOptionInGroup(std::array<qint16, 8> &arr, int i, qint16 v, std::initializer_list<int> group,
                                    const char *name)
{
    // Any non-zero input is stored as -1, so 1 and -1 count as the same selection in the
    // comparison below.
    const qint16 value = v ? qint16(-1) : qint16(0);
    if (arr[static_cast<size_t>(i)] == value) return;
    arr[static_cast<size_t>(i)] = value;
    // The chosen button is announced before its partners are cleared. Going from Option2(0) to
    // Option2(1) emits index 1 while 0 still reads -1, then clears 0 and emits index 0. Storing 0
    // clears no partner and can leave a group with nothing selected.
    emitChanged(name, i);
    if (value == -1) {
        for (int other : group) {
            if (other != i && arr[static_cast<size_t>(other)] != 0) {
                arr[static_cast<size_t>(other)] = 0;
                emitChanged(name, other);
            }
        }
    }
}

namespace {
std::initializer_list<int> option3Group(int i)
{
    // Copying an initializer_list does not copy its elements, so the lists are static: the
    // returned copy would otherwise point at an array that ended with the call.
    static const std::initializer_list<int> g01 = {0, 1}, g76 = {7, 6}, g32 = {3, 2}, g45 = {4, 5};
    switch (i) {
    case 0: case 1: return g01;
    case 6: case 7: return g76;
    case 2: case 3: return g32;
    default: return g45;
    }
}
} // namespace

qint16 OptionValues::Option2(int i) const { checkIndex(i, 0, 3); return m_Option2[static_cast<size_t>(i)]; }
void OptionValues::setOption2(int i, qint16 v)
{
    checkIndex(i, 0, 3);
    if (i < 2) setOptionInGroup(m_Option2, i, v, {0, 1}, "Option2");
    else setOptionInGroup(m_Option2, i, v, {2, 3}, "Option2");
}

qint16 OptionValues::Option3(int i) const { checkIndex(i, 0, 7); return m_Option3[static_cast<size_t>(i)]; }
void OptionValues::setOption3(int i, qint16 v)
{
    checkIndex(i, 0, 7);
    // The index check must come first, because option3Group sends any index it does not name to
    // the group 4/5.
    setOptionInGroup(m_Option3, i, v, option3Group(i), "Option3");
}

qint16 OptionValues::Option4(int i) const { checkIndex(i, 0, 2); return m_Option4[static_cast<size_t>(i)]; }
void OptionValues::setOption4(int i, qint16 v)
{
    checkIndex(i, 0, 2);
    setOptionInGroup(m_Option4, i, v, {0, 1, 2}, "Option4");
}

qint16 OptionValues::Option6(int i) const { checkIndex(i, 0, 1); return m_Option6[static_cast<size_t>(i)]; }
void OptionValues::setOption6(int i, qint16 v)
{
    checkIndex(i, 0, 1);
    setOptionInGroup(m_Option6, i, v, {0, 1}, "Option6");
}

qint16 OptionValues::Option7(int i) const { checkIndex(i, 0, 1); return m_Option7[static_cast<size_t>(i)]; }
void OptionValues::setOption7(int i, qint16 v)
{
    checkIndex(i, 0, 1);
    setOptionInGroup(m_Option7, i, v, {0, 1}, "Option7");
}

namespace {
void checkPosition(qint16 pos, int count)
{
    // -1 means no entry and count - 1 is the last one: with a count of 5, the values -1 to 4 pass.
    if (pos < -1 || pos >= count) throw KzError(err::InvalidPropertyValue);
}
} // namespace

qint16 OptionValues::Combo1() const { return m_Combo1; }
void OptionValues::setCombo1(qint16 pos)
{
    checkPosition(pos, kCombo1Count);
    if (m_Combo1 == pos) return;
    m_Combo1 = pos;
    emitChanged("Combo1", -1);
}

qint16 OptionValues::Combo2() const { return m_Combo2; }
void OptionValues::setCombo2(qint16 pos)
{
    checkPosition(pos, kCombo2Count);
    if (m_Combo2 == pos) return;
    m_Combo2 = pos;
    emitChanged("Combo2", -1);
}

qint16 OptionValues::Combo3() const { return m_Combo3; }
void OptionValues::setCombo3(qint16 pos)
{
    checkPosition(pos, kCombo3Count);
    if (m_Combo3 == pos) return;
    m_Combo3 = pos;
    emitChanged("Combo3", -1);
}

qint16 OptionValues::Combo4(int i) const { checkIndex(i, 0, 4); return m_Combo4[static_cast<size_t>(i)]; }
void OptionValues::setCombo4(int i, qint16 pos)
{
    checkIndex(i, 0, 4);
    // combo4Count answers 40 for any index but 4, so it relies on the check above. List 4 accepts
    // positions up to 149, the others up to 39.
    checkPosition(pos, combo4Count(i));
    if (m_Combo4[static_cast<size_t>(i)] == pos) return;
    m_Combo4[static_cast<size_t>(i)] = pos;
    emitChanged("Combo4", i);
}

// Only the index is checked; a colour is stored as given, including its top byte.
#define KZ_COLOUR(Name, setName, member, hi)                    \
    quint32 OptionValues::Name(int i) const                     \
    {                                                           \
        checkIndex(i, 0, hi);                                   \
        return member[static_cast<size_t>(i)];                  \
    }                                                           \
    void OptionValues::setName(int i, quint32 c)                \
    {                                                           \
        checkIndex(i, 0, hi);                                   \
        if (member[static_cast<size_t>(i)] == c) return;        \
        member[static_cast<size_t>(i)] = c;                     \
        emitChanged(#Name, i);                                  \
    }

KZ_COLOUR(Command5, setCommand5, m_Command5, 2)
KZ_COLOUR(Command8, setCommand8, m_Command8, 2)
KZ_COLOUR(Command9, setCommand9, m_Command9, 1)
#undef KZ_COLOUR

QStringList OptionValues::numberingEntries()
{
    // The position in this list is the stored Combo2 value, so reordering entries changes what a
    // saved number means, and adding one requires raising kCombo2Count. Position 3, for example,
    // is 「なし」、2,3... 40.
    return {
        QStringLiteral("1,2,3... 40 （既定の表示）"),
        QStringLiteral("0,1,2... 39"),
        QStringLiteral("「なし」、1,2... 39"),
        QStringLiteral("「なし」、2,3... 40"),
        QStringLiteral("「無券」、1,2... 39"),
        QStringLiteral("「無券」、2,3... 40"),
        QStringLiteral("「券なし」、1,2... 39"),
        QStringLiteral("「券なし」、2,3... 40"),
        QStringLiteral("「券無し」、1,2... 39"),
        QStringLiteral("「券無し」、2,3... 40"),
        QStringLiteral("(無地)、1,2... 39"),
        QStringLiteral("(無地)、2,3... 40"),
    };
}

QStringList OptionValues::fontEntries()
{
    // Positions are Combo3 values, bounded by kCombo3Count; the initial -1 matches no entry.
    return {
        QStringLiteral("ゴシック体"),
        QStringLiteral("明朝体"),
        QStringLiteral("漢字はゴシック、それ以外は明朝"),
        QStringLiteral("漢字は明朝、それ以外はゴシック"),
        QStringLiteral("英数字はゴシック、それ以外は明朝"),
    };
}

OptionValues::TicketDate OptionValues::ticketDateMode() const
{
    // The lowest selected button wins. While setOption4(1, -1) is under way its first signal still
    // yields EveryStop, and the second, sent once button 0 is cleared, yields RouteSet. Fixed also
    // covers the case where no button is selected.
    if (isSelected(Option4(0))) return TicketDate::EveryStop;
    if (isSelected(Option4(1))) return TicketDate::RouteSet;
    return TicketDate::Fixed;
}

bool OptionValues::userPanelPicture(int state) const
{
    // The "ユーザーパネル" button of each state, in the groups 7/6, 3/2 and 4/5.
    static const int userButton[3] = {6, 2, 5};
    // Guards the table lookup below, which has three entries.
    checkIndex(state, 0, 2);
    // Both the general choice and the state's own button are needed: state 1 reads Option3(1) and
    // Option3(2). With the initial values Option3(1) is 0, so the answer is false for all three
    // states.
    return isSelected(Option3(1)) && isSelected(Option3(userButton[state]));
}

} // namespace kz
