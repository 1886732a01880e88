/*
 * Builds one-line JSON objects and fields for tab-separated lines by appending to a string. Both
 * share one escaping routine and differ only in the quote. An object begins as an open brace, each
 * Add appends a key and its value, and the closing brace is added only to the copy handed out.
 */
#include "tools/peer/PeerJson.h"

#include <cstdio>

namespace tw::peer {

namespace {

// JSON's escapes of the backslash and the control characters; the quote only inside a
// JSON string.
std::string Escaped(std::string_view utf8, bool quote) {
    std::string out;
    for (char c : utf8) {
        // A plain char may be signed, which would make UTF-8 bytes from 0x80 up negative and have
        // them escaped as control characters.
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += quote ? "\\\"" : "\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace

std::string JsonString(std::string_view utf8) {
    return "\"" + Escaped(utf8, true) + "\"";
}

std::string EscapedField(std::string_view utf8) {
    return Escaped(utf8, false);
}

void JsonObject::Key(std::string_view key) {
    // The text starts as "{", so more than one character means a member is already there.
    if (text_.size() > 1) text_ += ",";
    text_ += JsonString(key);
    text_ += ":";
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view utf8) {
    Key(key);
    text_ += JsonString(utf8);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, int64_t number) {
    Key(key);
    text_ += std::to_string(number);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
}

}  // namespace tw::peer
