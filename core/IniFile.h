#pragma once
// The settings file: per-key reads with defaults and per-key writes that change only
// that key's line. Outside a group every access goes to the file at once and every
// write replaces the file atomically. A read group parses the file once for all the
// reads made while it is open; a write group applies its writes to the file's lines
// in memory and replaces the file once, with exactly the bytes the single writes
// would have left. Section and key names compare without regard to case.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tw {

// A file the settings code will not read: larger than this is not a settings file.
inline constexpr size_t kMaxIniFileBytes = 16 * 1024 * 1024;

// A write the system refused; the text names the file.
class IniWriteError : public std::runtime_error {
public:
    IniWriteError(std::string fileName, const std::string& text)
        : std::runtime_error(text), fileName_(std::move(fileName)) {}
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

class IniFile {
public:
    explicit IniFile(std::string fileName);
    ~IniFile();
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;

    // At most 1023 bytes, cut before a double-byte character that would not fit whole;
    // blanks around the value and one matching pair of quotes dropped. A missing key
    // gives the default; a present empty one gives "".
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Decimal with "-", "$hex", and "0x"/"0X" hex for values longer than two characters;
    // anything else gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    // Read as an integer with default 1 or 0; any value but 0 is true.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Throw IniWriteError when the file cannot be replaced; the old file stays. Inside
    // a write group they only change the lines in memory (see WriteGroup).
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    const std::string& FileName() const { return fileName_; }
    // Why the last read could not use the file ("<file>: <reason>"; a missing file is
    // no error): unreadable, not a regular file, or larger than kMaxIniFileBytes. Such
    // a file reads as empty, so every read gives its default.
    const std::string& ReadError() const { return readError_; }

    // The reads made while the outermost group is open come from one parse of the
    // file, made when it opens. Groups nest.
    class ReadGroup {
    public:
        explicit ReadGroup(const IniFile& ini);
        ~ReadGroup();
        ReadGroup(const ReadGroup&) = delete;
        ReadGroup& operator=(const ReadGroup&) = delete;

    private:
        const IniFile& ini_;
    };

    // The writes made while the outermost group is open change the lines read when it
    // opened (the constructor throws IniWriteError when the file cannot be read);
    // Commit replaces the file once and throws IniWriteError when that is refused,
    // leaving the previous file. A group left without Commit writes nothing. Commit
    // of an inner group does nothing; the outermost one decides.
    class WriteGroup {
    public:
        explicit WriteGroup(IniFile& ini);
        ~WriteGroup();
        WriteGroup(const WriteGroup&) = delete;
        WriteGroup& operator=(const WriteGroup&) = delete;
        void Commit();

    private:
        IniFile& ini_;
    };

    // The file's parsed forms, private to IniFile.cpp.
    struct Snapshot;
    struct Document;

private:
    const Snapshot& Current() const;

    std::string fileName_;
    mutable std::unique_ptr<Snapshot> snapshot_;  // while a read group is open
    mutable int readDepth_ = 0;
    mutable std::string readError_;
    std::unique_ptr<Document> pending_;  // while a write group is open
    int writeDepth_ = 0;
};

}  // namespace tw
