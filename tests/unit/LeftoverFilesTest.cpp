// The temporary files an interrupted write leaves behind are removed at start, and
// nothing else is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/AtomicFile.h"
#include "tests/unit/TempDir.h"

namespace tw::test {
namespace {

class LeftoverFilesTest : public TempDirTest {
protected:
    void Touch(const std::string& name) { std::ofstream(Path(name)) << "x"; }
    bool Exists(const std::string& name) const {
        struct stat st {};
        return lstat(Path(name).c_str(), &st) == 0;
    }
};

TEST_F(LeftoverFilesTest, OnlyOurOwnPatternGoes) {
    const char* ours[] = {".Tellwater2.INI.a1B2c3", ".Tellwater2.LOG.ZZZZZZ", ".Tellwater2.INI.000000"};
    const char* others[] = {
        "Tellwater2.INI",           // the settings themselves
        "Tellwater2.LOG",           //
        ".Tellwater2.INI",          // no suffix
        ".Tellwater2.INI.abc",      // too short for mkstemp's six
        ".Tellwater2.INI.abcdefg",  // too long
        ".Tellwater2.INI.ab-def",   // not mkstemp's characters
        ".Tellwater2..abcdef",      // no name between
        ".Other.INI.abcdef",        // another program's
        "x.Tellwater2.INI.abcdef",  // not at the start
    };
    for (const char* n : ours) Touch(n);
    for (const char* n : others) Touch(n);
    // A link and a folder of our shape stay too: only regular files are ours.
    ASSERT_EQ(symlink("Tellwater2.INI", Path(".Tellwater2.INI.link00").c_str()), 0);
    ASSERT_EQ(mkdir(Path(".Tellwater2.INI.dir000").c_str(), 0700), 0);

    EXPECT_EQ(RemoveLeftoverTemporaryFiles(dir_.string() + "/"), 3);
    for (const char* n : ours) EXPECT_FALSE(Exists(n)) << n;
    for (const char* n : others) EXPECT_TRUE(Exists(n)) << n;
    EXPECT_TRUE(Exists(".Tellwater2.INI.link00"));
    EXPECT_TRUE(Exists(".Tellwater2.INI.dir000"));
    EXPECT_EQ(RemoveLeftoverTemporaryFiles(dir_.string()), 0);
}

TEST_F(LeftoverFilesTest, AnotherUsersFileOfOurShapeStays) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    Touch(".Tellwater2.INI.abcdef");
    ASSERT_EQ(chown(Path(".Tellwater2.INI.abcdef").c_str(), 65534, 65534), 0);
    EXPECT_EQ(RemoveLeftoverTemporaryFiles(dir_.string()), 0);
    EXPECT_TRUE(Exists(".Tellwater2.INI.abcdef"));
}

TEST_F(LeftoverFilesTest, AMissingFolderIsNoError) {
    EXPECT_EQ(RemoveLeftoverTemporaryFiles(Path("absent/")), 0);
}

}  // namespace
}  // namespace tw::test
