/*
 * Checks the fixed-size queue of received messages, the count of absence entries, and the choice
 * of the directory for the program's files. The queue tests number their messages, so a shift by
 * one slot shows in the contents and not just in the count. The directory tests build small trees
 * under a temporary directory and pass the executable's folder and the two environment values as
 * arguments, so the real environment plays no part until the last test.
 */
#include "core/SharedState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/unit/TempDir.h"

namespace tw {
namespace {

// Each field except Discrimination carries the number, so a check on one field identifies the
// message in that slot.
TMessageRecvSub Msg(int n) {
    const std::string s = std::to_string(n);
    return {"text " + s, "id" + s, "handle " + s, "PC" + s, "Tellwater2", "time " + s};
}

TEST(RecvQueueTest, FillsInOrderAndTheOverflowDropsTheOldest) {
    auto q = std::make_unique<TRecvMessages>();
    EXPECT_TRUE(RecvQueueEmpty(*q));
    // AppendRecvMessage returns true only when it had to drop a message, so all 256 appends that
    // fill the queue return false.
    for (int n = 1; n <= kRecvMessageSlots; ++n) EXPECT_FALSE(AppendRecvMessage(*q, Msg(n))) << n;
    EXPECT_TRUE(RecvQueueFull(*q));
    EXPECT_EQ(RecvQueueCount(*q), 256);
    EXPECT_EQ((*q)[0].MachineName, "PC1");

    // Everything moves down one slot: message 2 lands in slot 0, 256 in slot 254, and the new one
    // takes slot 255.
    EXPECT_TRUE(AppendRecvMessage(*q, Msg(257)));
    EXPECT_EQ(RecvQueueCount(*q), 256);
    EXPECT_EQ((*q)[0].MessageID, "id2") << "the oldest is gone";
    EXPECT_EQ((*q)[254].MessageID, "id256");
    EXPECT_EQ((*q)[255].Message, "text 257");
    EXPECT_EQ((*q)[255].RecvTime, "time 257");
}

TEST(RecvQueueTest, RemovingTheHeadMovesTheRestUp) {
    auto q = std::make_unique<TRecvMessages>();
    for (int n = 1; n <= kRecvMessageSlots; ++n) AppendRecvMessage(*q, Msg(n));
    RemoveRecvHead(*q);
    EXPECT_EQ((*q)[0].MessageID, "id2");
    EXPECT_EQ((*q)[254].MessageID, "id256");
    // The slot freed at the end must be blank in every field; a leftover copy of the last message
    // would otherwise remain there.
    const TMessageRecvSub& last = (*q)[255];
    EXPECT_TRUE(last.Message.empty() && last.MessageID.empty() && last.HandleName.empty() &&
                last.MachineName.empty() && last.Discrimination.empty() && last.RecvTime.empty());
    EXPECT_FALSE(AppendRecvMessage(*q, Msg(300)));
    EXPECT_EQ((*q)[255].MessageID, "id300") << "the freed slot is used first";

    ClearRecvMessages(*q);
    AppendRecvMessage(*q, Msg(1));
    AppendRecvMessage(*q, Msg(2));
    RemoveRecvHead(*q);
    EXPECT_FALSE(RecvQueueEmpty(*q));
    RemoveRecvHead(*q);
    EXPECT_TRUE(RecvQueueEmpty(*q));
    EXPECT_EQ(RecvQueueCount(*q), 0);
}

TEST(AbsenceCountTest, TheFirstEmptyTitleEndsTheList) {
    TAbsenceMessage a;
    EXPECT_EQ(AbsenceCount(a), 0);
    a[1].Title = "later";
    EXPECT_EQ(AbsenceCount(a), 0) << "entry 0 empty hides entry 1";
    a[0].Title = "a";
    a[2].Title = "c";
    a[4].Title = "e";
    EXPECT_EQ(AbsenceCount(a), 3);
    // With no empty title left, the count has to stop at the end of the array, at 100.
    for (auto& e : a) e.Title = "x";
    EXPECT_EQ(AbsenceCount(a), 100);
}

class ProgramPathTest : public test::TempDirTest {};

TEST_F(ProgramPathTest, TheExecutableDirectoryWhenWritableElseTheConfigDirectory) {
    // Null for both environment values is fine here, because a writable folder is chosen before
    // either is needed.
    EXPECT_EQ(ChooseProgramPath(dir_.string(), nullptr, nullptr), dir_.string() + "/");

    // A directory under a regular file cannot be written, not even by root.
    Spit(Path("file"), "x");
    const std::string unwritable = Path("file") + "/bin";
    const std::string config = Path("config");
    // The config directory does not exist yet, so the call has to create it together with its
    // subdirectory. The home value goes unused because an absolute config path was given.
    EXPECT_EQ(ChooseProgramPath(unwritable, config.c_str(), "/nonexistent"), config + "/Tellwater2/");
    EXPECT_TRUE(std::filesystem::is_directory(config + "/Tellwater2"));
    EXPECT_EQ(Mode(config + "/Tellwater2"), 0700u);

    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules say.
    const std::string home = Path("home");
    EXPECT_EQ(ChooseProgramPath(unwritable, "relative", home.c_str()), home + "/.config/Tellwater2/");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/.config/Tellwater2"));
}

TEST_F(ProgramPathTest, AnInstalledCopyKeepsItsFilesInTheConfigDirectoryEvenWhenItsFolderIsWritable) {
    const std::string config = Path("config");
    // The share/tellwater2 folder beside bin is what marks an installed copy. The bin folder is
    // writable here, so only that mark can send the files elsewhere.
    std::filesystem::create_directories(Path("prefix/bin"));
    std::filesystem::create_directories(Path("prefix/share/tellwater2"));
    EXPECT_EQ(ChooseProgramPath(Path("prefix/bin"), config.c_str(), nullptr), config + "/Tellwater2/");
    // Under /usr the folder is writable for root, and still never used.
    EXPECT_EQ(ChooseProgramPath("/usr/bin", config.c_str(), nullptr), config + "/Tellwater2/");
    EXPECT_EQ(ChooseProgramPath("/usr/local/bin", config.c_str(), nullptr), config + "/Tellwater2/");
    // A build tree or an unpacked copy without share/tellwater2 keeps its files beside it.
    std::filesystem::create_directories(Path("build/shell"));
    EXPECT_EQ(ChooseProgramPath(Path("build/shell"), config.c_str(), nullptr), Path("build/shell") + "/");
}

TEST(ComputeProgramPathTest, IsTheDirectoryOfThisExecutable) {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string path = ComputeProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '/');
    // The exact path is checked only when the folder is writable. Otherwise the result depends on
    // the environment of whoever runs the test.
    if (access(std::filesystem::path(exe).parent_path().c_str(), W_OK) == 0) {
        EXPECT_EQ(path, std::filesystem::path(exe).parent_path().string() + "/");
    }
}

}  // namespace
}  // namespace tw
