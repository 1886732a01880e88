// The settings and the log are read and written only as files of this user in a folder
// no one else may write: a planted file or link is refused, and nothing is written
// through a link or with looser permissions than the user gave.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "core/LogFile.h"
#include "core/SharedState.h"
#include "tests/unit/TempDir.h"

namespace tw {
namespace {

constexpr uid_t kOtherUser = 65534;

const std::string kPlanted = "[Option]\r\nHandleName=PWNED\r\nCustomizeLog=1\r\n";

class OwnFilesTest : public test::TempDirTest {
protected:
    // A file in the test's folder that no operation may change.
    std::string Untouchable() {
        const std::string path = Path("untouchable");
        Spit(path, "keep me\n");
        return path;
    }
    static unsigned LinkMode(const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    }
};

// Each way the program touches the two files, and whether the touch was refused.
struct Access {
    const char* what;
    const char* name;
    std::function<bool(const std::string&)> refused;
};

const Access kAccesses[] = {
    {"settings read", "Tellwater2.INI",
     [](const std::string& p) {
         const IniFile ini(p);
         const bool defaulted = ini.ReadString("Option", "HandleName", "def") == "def";
         return defaulted && !ini.ReadError().empty();
     }},
    {"settings write", "Tellwater2.INI",
     [](const std::string& p) {
         try {
             IniFile(p).WriteString("Option", "HandleName", "mine");
         } catch (const IniWriteError&) {
             return true;
         }
         return false;
     }},
    {"log read", "Tellwater2.LOG", [](const std::string& p) { return ReadLog(p).Status != TLogReadStatus::Loaded; }},
    {"log write", "Tellwater2.LOG",
     [](const std::string& p) {
         return !WriteLog(p, 1, "a<b>", "c<d>", "secret", LocalTime{2026, 1, 5, 1, 9, 3, 7, 0}, "AM", "PM").Ok;
     }},
    {"log delete", "Tellwater2.LOG",
     [](const std::string& p) { return DeleteLogEntry(p, 0).Status == TLogDeleteStatus::Failed; }},
};

TEST_F(OwnFilesTest, ALinkInTheFilesPlaceIsNeitherFollowedNorReplaced) {
    for (const Access& a : kAccesses) {
        SCOPED_TRACE(a.what);
        const std::string target = Untouchable();
        const std::string file = Path(a.name);
        ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
        EXPECT_TRUE(a.refused(file));
        EXPECT_EQ(Slurp(target), "keep me\n") << "written through the link";
        EXPECT_EQ(LinkMode(file), unsigned{S_IFLNK}) << "the link was replaced";
        EXPECT_EQ(Names().size(), 2u) << "no temporary file left behind";
        std::filesystem::remove(file);
    }
    // The reason says what is wrong.
    ASSERT_EQ(symlink(Untouchable().c_str(), Path("Tellwater2.INI").c_str()), 0);
    const IniFile ini(Path("Tellwater2.INI"));
    ini.ReadString("Option", "HandleName", "");
    EXPECT_NE(ini.ReadError().find("symbolic link"), std::string::npos) << ini.ReadError();
}

TEST_F(OwnFilesTest, AnotherUsersFileIsRefused) {
    if (!IsRoot()) GTEST_SKIP() << "only root can give a file to another user";
    for (const Access& a : kAccesses) {
        SCOPED_TRACE(a.what);
        const std::string file = Path(a.name);
        Spit(file, kPlanted);
        ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
        EXPECT_TRUE(a.refused(file));
        EXPECT_EQ(Slurp(file), kPlanted);
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOtherUser) << "replaced by a file of ours";
        std::filesystem::remove(file);
    }
    const std::string file = Path("Tellwater2.INI");
    Spit(file, kPlanted);
    ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
    const IniFile ini(file);
    ini.ReadString("Option", "HandleName", "");
    EXPECT_NE(ini.ReadError().find("another user"), std::string::npos) << ini.ReadError();
}

TEST_F(OwnFilesTest, FilesInAFolderOthersMayWriteAreRefused) {
    const std::string shared = Path("shared");
    for (const mode_t mode : {mode_t{01777}, mode_t{0770}}) {
        for (const Access& a : kAccesses) {
            SCOPED_TRACE(std::string(a.what) + " in a folder of mode " + std::to_string(mode));
            std::filesystem::remove_all(shared);
            ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
            ASSERT_EQ(chmod(shared.c_str(), mode), 0);
            const std::string file = shared + "/" + a.name;
            Spit(file, kPlanted);
            EXPECT_TRUE(a.refused(file));
            EXPECT_EQ(Slurp(file), kPlanted);
        }
    }
}

// The attack in one: another user plants the settings and a link in the log's place in
// a program folder open to all; the program takes its own folder instead, and even
// given the planted files directly it neither takes the settings nor writes the link.
TEST_F(OwnFilesTest, PlantedSettingsAndLogLinkInAnOpenProgramFolderAreNotTaken) {
    if (!IsRoot()) GTEST_SKIP() << "only root can plant files as another user";
    const std::string program = Path("program");
    ASSERT_EQ(mkdir(program.c_str(), 0700), 0);
    ASSERT_EQ(chmod(program.c_str(), 01777), 0);
    const std::string ini = program + "/Tellwater2.INI";
    const std::string log = program + "/Tellwater2.LOG";
    const std::string bashrc = Untouchable();
    Spit(ini, kPlanted);
    ASSERT_EQ(chown(ini.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(symlink(bashrc.c_str(), log.c_str()), 0);
    ASSERT_EQ(lchown(log.c_str(), kOtherUser, kOtherUser), 0);

    std::string error;
    const std::string config = Path("config");
    EXPECT_EQ(ChooseProgramPath(program, config.c_str(), nullptr, error), config + "/Tellwater2/") << error;

    EXPECT_EQ(IniFile(ini).ReadString("Option", "HandleName", "def"), "def");
    EXPECT_FALSE(IniFile(ini).ReadBool("Option", "CustomizeLog", false));
    EXPECT_FALSE(
        WriteLog(log, 1, "a<b>", "c<d>", "hi\r\nexport PWNED=yes #", LocalTime{2026, 1, 5, 1, 9, 3, 7, 0}, "AM", "PM")
            .Ok);
    EXPECT_EQ(Slurp(bashrc), "keep me\n");
    EXPECT_EQ(Slurp(ini), kPlanted);
}

// A file the user made looser than the program would is kept readable as the user
// chose, but never writable for group or others after a write.
TEST_F(OwnFilesTest, AWriteNeverKeepsWritePermissionForOthers) {
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{0600, 0600}, {0644, 0644}, {0640, 0640}, {0666, 0644}, {0662, 0640}, {04755, 0644}};
    for (const auto& c : cases) {
        for (const char* name : {"Tellwater2.INI", "Tellwater2.LOG"}) {
            SCOPED_TRACE(std::string(name) + " of mode " + std::to_string(c.before));
            const std::string file = Path(name);
            Spit(file, "");
            ASSERT_EQ(chmod(file.c_str(), c.before), 0);
            std::string error;
            ASSERT_TRUE(ReplaceFile(file, "[Option]\r\n", error)) << error;
            EXPECT_EQ(Mode(file), unsigned{c.after});
        }
    }
    // A new file is the user's alone.
    std::filesystem::remove(Path("Tellwater2.LOG"));
    ASSERT_TRUE(
        WriteLog(Path("Tellwater2.LOG"), 1, "a<b>", "c<d>", "m", LocalTime{2026, 1, 5, 1, 9, 3, 7, 0}, "AM", "PM")
            .Ok);
    EXPECT_EQ(Mode(Path("Tellwater2.LOG")), 0600u);
}

}  // namespace
}  // namespace tw
