#pragma once
#include <QString>

#include <exception>

namespace kz {

// The platform's error numbers that the program tests or shows.
namespace err {
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int IndexOutOfRange = 9;
constexpr int OutOfStack = 28;
constexpr int Internal = 51;
constexpr int BadFileNameOrNumber = 52;
constexpr int FileNotFound = 53;
constexpr int DeviceIo = 57;
constexpr int InputPastEnd = 62;
constexpr int DeviceUnavailable = 68;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int BadFileFormat = 321;
constexpr int InvalidPropertyValue = 380;
constexpr int InvalidPicture = 481;
} // namespace err

// An error with the platform's number and a description in Japanese.
class KzError : public std::exception {
public:
    explicit KzError(int number);
    KzError(int number, QString description);

    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

    // The standard description of an error number ("アプリケーション定義..." for unknown ones).
    static QString standardDescription(int number);

private:
    int m_number;
    QString m_description;
    QByteArray m_what;
};

// How an error box words an error: an optional first line, the number and description, an
// optional module line. The spaced form (full-width colons, blank lines between) is the one of the
// panel's numbering.
struct ErrorTextForm {
    QString lead;
    QString module;
    bool spaced = false;
};
QString errorText(int number, const QString &description, const ErrorTextForm &form = {});
inline QString errorText(const KzError &e, const ErrorTextForm &form = {})
{
    return errorText(e.number(), e.description(), form);
}

} // namespace kz
