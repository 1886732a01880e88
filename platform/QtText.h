#pragma once
// The edge between CP932 bytes and QString: texts are converted only where they
// enter or leave a widget.

#include <QString>
#include <string>

#include "core/Cp932.h"

namespace tw {

inline QString ToQString(const std::string& cp932) {
    return QString::fromStdString(cp932::ToUtf8(cp932));
}
inline std::string FromQString(const QString& text) {
    return cp932::FromUtf8(text.toStdString());
}
// Bytes the text takes once sent (limits and remaining-bytes indicators count these).
inline size_t Cp932Length(const QString& text) {
    return FromQString(text).size();
}
// A literal of the program's own (UTF-8 in the source) for a widget.
inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}
// A literal of the program's own (UTF-8 in the source) as CP932 bytes.
inline std::string Sjis(const char* utf8) {
    return cp932::FromUtf8(utf8);
}

}  // namespace tw
