#pragma once
// Replacing a whole file without ever leaving a half-written one: the new content goes
// to a temporary file in the same directory, is synced, and is renamed over the old
// file. The settings file and the message log both write this way.
//
// The user's files live only in a folder that belongs to the user (or root) and that
// neither group nor others may write, and only files of this user are read or
// replaced: another local user must not be able to choose the settings or read the
// history by planting a file or a link. The folder is opened once per access and
// checked on its descriptor; the file is opened relative to it without following a
// link in its place.

#include <functional>
#include <string>
#include <string_view>

namespace tw {

// Called after the temporary file is complete and synced, just before the rename.
// Returning false makes the replacement fail as if the system had refused it; tests
// use it to interrupt a save. An empty hook (the default) lets every save through.
using FileReplaceHook = std::function<bool(const std::string& fileName)>;
void SetFileReplaceHook(FileReplaceHook hook);

class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string fileName);
    ~AtomicFileWriter();  // an uncommitted temporary file is removed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Refuses an existing file that the user may not write (a write-protected file
    // stays protected, although the directory would allow the rename), a symbolic link
    // (neither it nor what it points at is replaced: both stay as they are), another
    // user's file, and any file in a folder others may write. A new file is created
    // readable and writable by the user only; an existing one keeps its mode without
    // write permission for group and others.
    bool Open();
    bool Write(std::string_view bytes);
    // Syncs, renames over the target; on failure the target is unchanged.
    bool Commit();
    void Abort();

    // "<file name>: <reason>" of the first failure.
    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& reason);

    std::string fileName_;  // as given, for messages
    std::string baseName_;  // its last part, relative to dirFd_
    std::string tempName_;  // relative to dirFd_
    int dirFd_ = -1;        // the checked folder, held until the rename
    int fd_ = -1;
    std::string error_;
};

// Opens fileName for reading without blocking and without following a link in its last
// part, in a folder of this user (or root) that group and others may not write; refuses
// another user's file. Any kind of file is opened; callers check the kind. -1 with errno
// set (ENOENT when there is no such file or folder) and the reason, without the file
// name, in reason.
int OpenOwnFileForReading(const std::string& fileName, std::string& reason);

// Open, Write and Commit in one call.
bool ReplaceFile(const std::string& fileName, std::string_view content, std::string& error);

// The whole file into content, opened as OpenOwnFileForReading does. False with error
// set when it cannot be read; a missing file is reported through missing (content
// empty) and is not an error.
bool ReadWholeFile(const std::string& fileName, std::string& content, bool& missing, std::string& error);

// The whole of a regular file of at most maxBytes into content, opened without
// blocking and as OpenOwnFileForReading does: a FIFO, a device or a link is refused
// ("not a regular file"), and so is a larger file or another user's. A missing file
// is reported through missing, not as an error.
bool ReadRegularFile(const std::string& fileName, std::string& content, bool& missing, std::string& error,
                     size_t maxBytes);

// Removes what an interrupted write of ours left behind in the directory: regular files
// of this user named "." + "Tellwater2." + any name + "." + the six characters mkstemp
// adds, and nothing else. Returns how many were removed.
int RemoveLeftoverTemporaryFiles(const std::string& directory);

}  // namespace tw
