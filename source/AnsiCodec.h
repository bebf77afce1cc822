#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Every text of the system is 8-bit in Windows code page 1252. Each byte maps to exactly one
// character and back; the five bytes that the code page leaves undefined map to the C1 control
// characters of the same value, as Windows does.
QString DecodeAnsi(std::string_view bytes);

// The byte of a character, or nothing when the code page has no such character.
std::optional<char> EncodeAnsiChar(QChar c);

// The bytes of a text, or nothing when some character has no byte.
std::optional<std::string> EncodeAnsi(const QString& text);

// The first character of a text that the code page lacks, or -1.
qsizetype FirstNonAnsiChar(const QString& text);

// The editor holds lines separated by '\n'; the system's texts separate them by CR LF.
std::string EditorToBytes(const QString& editorText);
// Turns every line break (CR LF, lone CR, lone LF) into the editor's '\n'.
QString BytesToEditor(std::string_view bytes);

}  // namespace tw
