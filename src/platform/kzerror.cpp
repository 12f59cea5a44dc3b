/*
 * Pairs error numbers with Japanese descriptions and lays them out as the text of an error box. A
 * KzError made from a number alone takes its text from standardDescription; errorText joins number
 * and description with the optional first and module lines.
 */
#include "platform/kzerror.h"

namespace kz {

KzError::KzError(int number) : KzError(number, standardDescription(number)) {}

// Members are initialised in declaration order, so m_description is set before m_what reads it.
// Holding the UTF-8 bytes as a member keeps the pointer from what() valid as long as the object.
KzError::KzError(int number, QString description)
    : m_number(number), m_description(std::move(description)),
      m_what(QStringLiteral("%1: %2").arg(number).arg(m_description).toUtf8())
{
}

QString KzError::standardDescription(int number)
{
    switch (number) {
    case err::Overflow: return QStringLiteral("オーバーフローしました。");
    case err::OutOfMemory: return QStringLiteral("メモリが不足しています。");
    case err::IndexOutOfRange: return QStringLiteral("インデックスが有効範囲にありません。");
    case err::OutOfStack: return QStringLiteral("スタック領域が不足しています。");
    case err::Internal: return QStringLiteral("内部エラーです。");
    case err::BadFileNameOrNumber: return QStringLiteral("ファイル名または番号が不正です。");
    case err::FileNotFound: return QStringLiteral("ファイルが見つかりません。");
    case err::DeviceIo: return QStringLiteral("デバイス I/O エラーです。");
    case err::InputPastEnd: return QStringLiteral("ファイルの終わりを超えて読み込もうとしました。");
    case err::DeviceUnavailable: return QStringLiteral("デバイスが準備されていません。");
    case err::PathFileAccess: return QStringLiteral("パス名が無効です。");
    case err::PathNotFound: return QStringLiteral("パスが見つかりません。");
    case err::BadFileFormat: return QStringLiteral("ファイル形式が不正です。");
    case err::InvalidPropertyValue: return QStringLiteral("プロパティの値が不正です。");
    case err::InvalidPicture: return QStringLiteral("ピクチャが不正です。");
    default: return QStringLiteral("アプリケーション定義またはオブジェクト定義のエラーです。");
    }
}

QString errorText(int number, const QString &description, const ErrorTextForm &form)
{
    const QString gap = form.spaced ? QStringLiteral("\r\n\r\n") : QStringLiteral("\r\n");
    QString text;
    if (!form.lead.isEmpty()) text += form.lead + gap;
    // Gap and description are filled in by one call, so a %1 inside the description stays as
    // written. Number 53, unspaced, gives "エラー Code:53", a line break, then "内容:" and the
    // description.
    text += form.spaced ? QStringLiteral("コード：%1%2内容：%3").arg(number).arg(gap, description)
                        : QStringLiteral("エラー Code:%1%2内容:%3").arg(number).arg(gap, description);
    if (!form.module.isEmpty())
        text += gap + (form.spaced ? QStringLiteral("モジュール：") : QStringLiteral("モジュール:")) + form.module;
    return text;
}

} // namespace kz
