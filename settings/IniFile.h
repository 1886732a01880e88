#pragma once
// The settings file: per-key reads with defaults and per-key writes that change only
// that key's line. Every access goes to the file at once; every write replaces the
// file atomically. Section and key names compare without regard to case.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tw {

// A write the system refused; the text names the file.
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    explicit IniFile(std::string fileName);

    // At most 1023 bytes, cut before a double-byte character that would not fit whole;
    // blanks around the value and one matching pair of quotes dropped. A missing key
    // gives the default; a present empty one gives "".
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Decimal with "-", "$hex", and "0x"/"0X" hex for values longer than two characters;
    // anything else gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    // Read as an integer with default 1 or 0; any value but 0 is true.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Throw IniWriteError when the file cannot be replaced; the old file stays.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

}  // namespace tw
