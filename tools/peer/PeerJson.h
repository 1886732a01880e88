#pragma once
// One-line JSON objects for the tool's output. Values are UTF-8 already.

#include <cstdint>
#include <string>
#include <string_view>

namespace tw::peer {

// The text as a JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);
// The text as one field of a tab-separated line: backslash, tab, line breaks and other
// control characters escaped as in a JSON string, so a remote name cannot add a field
// or a row.
std::string EscapedField(std::string_view utf8);

class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::string_view utf8);
    JsonObject& Add(std::string_view key, const char* utf8) { return Add(key, std::string_view(utf8)); }
    JsonObject& Add(std::string_view key, int64_t number);
    JsonObject& Add(std::string_view key, int number) { return Add(key, int64_t{number}); }
    JsonObject& Add(std::string_view key, bool value);
    std::string Text() const { return text_ + "}"; }

private:
    void Key(std::string_view key);
    std::string text_ = "{";
};

}  // namespace tw::peer
