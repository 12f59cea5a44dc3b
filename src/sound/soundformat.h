#pragma once
// What kind of sound a file is: by the name, as the player decides, and by its first bytes, so
// that a file of another kind is turned away before a decoder scans it.
#include <QByteArray>
#include <QString>

#include <optional>

namespace kz::sound {

enum class Format { Wave, Mp3, Midi };

// The type a path plays as: its last three characters, blanks trimmed, upper-cased.
std::optional<Format> formatOfPath(const QString &path);

// Whether the first bytes of a file (12 are enough) look like a sound of this type.
bool looksLike(Format format, const QByteArray &head);

} // namespace kz::sound
