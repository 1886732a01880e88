/*
 * Checks the queue of received messages, the count of absence entries and the choice of the folder
 * in which the program keeps its files. The queue tests feed numbered messages to the real queue
 * and, in the harder cases, to a simple slot model, and compare the two slot by slot. The folder
 * tests build real directories with chosen modes and owners, and expect the executable's folder, a
 * Tellwater2 folder under the configuration directory, or a refusal with a reason. Cases that need
 * a foreign owner run only as root.
 */
#include "core/SharedState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/TempDir.h"

namespace tw {
namespace {

// Puts the number into every field but the fifth, so a mixed-up or stale record can be recognised.
// The machine name is never empty, which matters because an empty one marks a free slot.
TMessageRecvSub Msg(int n) {
    const std::string s = std::to_string(n);
    return {"text " + s, "id" + s, "handle " + s, "PC" + s, "Tellwater2", "time " + s};
}

TEST(RecvQueueTest, FillsInOrderAndTheOverflowDropsTheOldest) {
    auto q = std::make_unique<TRecvMessages>();
    EXPECT_TRUE(RecvQueueEmpty(*q));
    // AppendRecvMessage returns whether a message had to be dropped, so filling the 256 slots
    // gives false each time.
    for (int n = 1; n <= kRecvMessageSlots; ++n) EXPECT_FALSE(AppendRecvMessage(*q, Msg(n))) << n;
    EXPECT_TRUE(RecvQueueFull(*q));
    EXPECT_EQ(RecvQueueCount(*q), 256);
    EXPECT_EQ((*q)[0].MachineName, "PC1");

    EXPECT_TRUE(AppendRecvMessage(*q, Msg(257)));
    EXPECT_EQ(RecvQueueCount(*q), 256);
    // Messages 2 to 257 remain: slot 0 holds 2, slot 254 holds 256 and the new one is in slot 255.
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
    // The vacated slot must be empty in all six fields; clearing just the machine name would free
    // it but leave old text readable.
    const TMessageRecvSub& last = (*q)[255];
    EXPECT_TRUE(last.Message.empty() && last.MessageID.empty() && last.HandleName.empty() &&
                last.MachineName.empty() && last.Discrimination.empty() && last.RecvTime.empty());
    EXPECT_FALSE(AppendRecvMessage(*q, Msg(300)));
    EXPECT_EQ((*q)[255].MessageID, "id300") << "the freed slot is used first";

    // Goes on with two messages to reach the empty state by removal, not by clearing.
    ClearRecvMessages(*q);
    AppendRecvMessage(*q, Msg(1));
    AppendRecvMessage(*q, Msg(2));
    RemoveRecvHead(*q);
    EXPECT_FALSE(RecvQueueEmpty(*q));
    RemoveRecvHead(*q);
    EXPECT_TRUE(RecvQueueEmpty(*q));
    EXPECT_EQ(RecvQueueCount(*q), 0);
}

// The queue as plain slots that move down, against which the stored queue is compared
// after every step, wherever its oldest message happens to be kept.
struct SlotModel {
    // The vector keeps its 256 elements throughout; free slots are default records with an empty
    // machine name.
    std::vector<TMessageRecvSub> slots = std::vector<TMessageRecvSub>(kRecvMessageSlots);
    // Takes the first free slot from the front. Only if there is none does it drop the head, put
    // the message last and return true, the same meaning as the result of AppendRecvMessage.
    bool Append(const TMessageRecvSub& m) {
        for (auto& slot : slots)
            if (slot.MachineName.empty()) {
                slot = m;
                return false;
            }
        RemoveHead();
        slots.back() = m;
        return true;
    }
    void RemoveHead() {
        slots.erase(slots.begin());
        // The added empty record restores the size. Append relies on it, as it writes to the last
        // slot right after a removal.
        slots.emplace_back();
    }
};

::testing::AssertionResult SameSlots(const TRecvMessages& q, const SlotModel& model) {
    for (int i = 0; i < kRecvMessageSlots; ++i) {
        const TMessageRecvSub& a = q[i];
        const TMessageRecvSub& b = model.slots[static_cast<size_t>(i)];
        // Free slots are compared as well, so leftovers behind the last message count as a
        // difference.
        if (a.Message != b.Message || a.MessageID != b.MessageID || a.HandleName != b.HandleName ||
            a.MachineName != b.MachineName || a.Discrimination != b.Discrimination || a.RecvTime != b.RecvTime)
            return ::testing::AssertionFailure()
                   << "slot " << i << ": \"" << a.MessageID << "\" instead of \"" << b.MessageID << "\"";
    }
    return ::testing::AssertionSuccess();
}

TEST(RecvQueueTest, DroppingAndRemovingKeepOrderAndCountAtEveryFillLevel) {
    const struct {
        const char* what;
        int removedFirst;  // messages read before the fill, so the oldest is kept elsewhere
        int filled;
        int arriving;
        int read;  // heads removed after the arrivals
    } cases[] = {
        {"empty", 0, 0, 3, 0},
        {"one waits", 0, 1, 2, 1},
        {"one slot left", 0, 255, 1, 0},
        {"one slot left, the next overflows", 0, 255, 2, 0},
        {"full", 0, 256, 1, 0},
        {"full, a burst", 0, 256, 4000, 3},
        {"full after reading some", 100, 256, 300, 0},
        {"half full after reading many", 255, 128, 200, 256},
        {"full after reading all but one", 255, 256, 1, 1},
    };
    // Runs on through all cases, so no id repeats and a record left from an earlier step cannot
    // pass for the expected one.
    int next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto q = std::make_unique<TRecvMessages>();
        SlotModel model;
        // Each pair leaves the queue empty again, so the model needs no matching steps and can
        // start fresh.
        for (int i = 0; i < c.removedFirst; ++i) {
            AppendRecvMessage(*q, Msg(++next));
            RemoveRecvHead(*q);
        }
        for (int i = 0; i < c.filled; ++i) {
            const TMessageRecvSub m = Msg(++next);
            EXPECT_FALSE(AppendRecvMessage(*q, m));
            model.Append(m);
        }
        ASSERT_TRUE(SameSlots(*q, model));
        for (int i = 0; i < c.arriving; ++i) {
            const TMessageRecvSub m = Msg(++next);
            // Has to be read before the append, which may itself fill the last slot.
            const bool full = RecvQueueFull(*q);
            const bool dropped = AppendRecvMessage(*q, m);
            EXPECT_EQ(dropped, model.Append(m)) << i;
            EXPECT_EQ(dropped, full) << "the oldest goes exactly when all slots are taken";
        }
        ASSERT_TRUE(SameSlots(*q, model));
        // The count is capped at 256: 255 waiting and 2 arriving give 256, not 257.
        EXPECT_EQ(RecvQueueCount(*q), std::min(c.filled + c.arriving, kRecvMessageSlots));
        for (int i = 0; i < c.read; ++i) {
            RemoveRecvHead(*q);
            model.RemoveHead();
        }
        ASSERT_TRUE(SameSlots(*q, model));
        EXPECT_EQ(RecvQueueEmpty(*q), RecvQueueCount(*q) == 0);
        // For the burst, 256 + 4000 is capped at 256 and 3 reads leave 253. For the half full
        // case, 128 + 200 is capped at 256 and 256 reads leave 0.
        EXPECT_EQ(RecvQueueCount(*q), std::max(0, std::min(c.filled + c.arriving, kRecvMessageSlots) - c.read));
    }
}

// A record without a machine name marks a free slot wherever it is stored, so it is
// overwritten by the next arrival and does not count, also when it is stored after a drop.
TEST(RecvQueueTest, ARecordWithoutAMachineNameLeavesItsSlotFree) {
    auto q = std::make_unique<TRecvMessages>();
    SlotModel model;
    TMessageRecvSub nameless = Msg(0);
    nameless.MachineName.clear();
    // As in the cases above, reading 40 messages first means the oldest is kept elsewhere when the
    // queue fills.
    for (int n = 1; n <= 40; ++n) {
        AppendRecvMessage(*q, Msg(n));
        RemoveRecvHead(*q);
    }
    for (int n = 1; n <= kRecvMessageSlots; ++n) {
        AppendRecvMessage(*q, Msg(n));
        model.Append(Msg(n));
    }
    // The queue is full, so even a nameless record pushes out the oldest and the call returns
    // true. Its own slot then counts as free, which leaves 255 messages.
    EXPECT_TRUE(AppendRecvMessage(*q, nameless));
    model.Append(nameless);
    EXPECT_TRUE(SameSlots(*q, model));
    EXPECT_EQ(RecvQueueCount(*q), kRecvMessageSlots - 1);
    EXPECT_FALSE(RecvQueueFull(*q));
    // The free slot is the last one, so this message lands there and nothing is dropped.
    EXPECT_FALSE(AppendRecvMessage(*q, Msg(500)));
    model.Append(Msg(500));
    EXPECT_TRUE(SameSlots(*q, model));
    EXPECT_EQ((*q)[kRecvMessageSlots - 1].MessageID, "id500");
}

TEST(AbsenceCountTest, TheFirstEmptyTitleEndsTheList) {
    TAbsenceMessage a;
    EXPECT_EQ(AbsenceCount(a), 0);
    a[1].Title = "later";
    EXPECT_EQ(AbsenceCount(a), 0) << "entry 0 empty hides entry 1";
    a[0].Title = "a";
    a[2].Title = "c";
    a[4].Title = "e";
    // Titles 0 to 2 are filled and 3 is empty, so the count is 3 and entry 4 is not seen.
    EXPECT_EQ(AbsenceCount(a), 3);
    // With no empty title left, the end of the array has to stop the count.
    for (auto& e : a) e.Title = "x";
    EXPECT_EQ(AbsenceCount(a), 100);
}

class ProgramPathTest : public test::TempDirTest {
protected:
    // Calls ChooseProgramPath and checks its contract on the way: the path is empty exactly when
    // an error text is given.
    std::string Choose(const std::string& exeDir, const char* config, const char* home) {
        std::string error;
        const std::string path = ChooseProgramPath(exeDir, config, home, error);
        EXPECT_EQ(path.empty(), !error.empty()) << error;
        return path;
    }
};

TEST_F(ProgramPathTest, TheExecutableDirectoryWhenWritableElseTheConfigDirectory) {
    // The result ends in '/', so file names can be appended directly.
    EXPECT_EQ(Choose(dir_.string(), nullptr, nullptr), dir_.string() + "/");

    // A directory under a regular file cannot be written, not even by root.
    Spit(Path("file"), "x");
    const std::string unwritable = Path("file") + "/bin";
    const std::string config = Path("config");
    // The configuration directory does not exist yet, so it is created along with its subfolder.
    // The unusable home shows that an absolute config path takes precedence over it.
    EXPECT_EQ(Choose(unwritable, config.c_str(), "/nonexistent"), config + "/Tellwater2/");
    EXPECT_TRUE(std::filesystem::is_directory(config + "/Tellwater2"));
    // The folder is created for its owner alone.
    EXPECT_EQ(Mode(config + "/Tellwater2"), 0700u);

    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules say.
    const std::string home = Path("home");
    EXPECT_EQ(Choose(unwritable, "relative", home.c_str()), home + "/.config/Tellwater2/");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/.config/Tellwater2"));
}

TEST_F(ProgramPathTest, AnInstalledCopyKeepsItsFilesInTheConfigDirectoryEvenWhenItsFolderIsWritable) {
    const std::string config = Path("config");
    std::filesystem::create_directories(Path("prefix/bin"));
    // A share/tellwater2 folder beside bin is what marks an installed copy; prefix/bin itself is
    // writable and would be used otherwise.
    std::filesystem::create_directories(Path("prefix/share/tellwater2"));
    EXPECT_EQ(Choose(Path("prefix/bin"), config.c_str(), nullptr), config + "/Tellwater2/");
    // Under /usr the folder is writable for root, and still never used.
    EXPECT_EQ(Choose("/usr/bin", config.c_str(), nullptr), config + "/Tellwater2/");
    EXPECT_EQ(Choose("/usr/local/bin", config.c_str(), nullptr), config + "/Tellwater2/");
    // A build tree or an unpacked copy without share/tellwater2 keeps its files beside it.
    std::filesystem::create_directories(Path("build/shell"));
    // Here the place looked at would be build/share/tellwater2, which does not exist, so the
    // executable's folder is used.
    EXPECT_EQ(Choose(Path("build/shell"), config.c_str(), nullptr), Path("build/shell") + "/");
}

// Whoever else may write the program's folder could plant the settings or a link in
// the log's place: such a folder is never used, however writable it is for the user.
TEST_F(ProgramPathTest, AFolderOthersMayWriteOrOwnIsNeverUsed) {
    const std::string config = Path("config");
    const struct {
        const char* what;
        mode_t mode;
        bool otherOwner;  // needs root to arrange
    } cases[] = {
        {"open to all, sticky", 01777, false},
        {"open to all", 0777, false},
        {"open to the group", 0770, false},
        {"another user's, writable by us only as root", 0755, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Giving a folder to another user needs root, so this case is skipped for ordinary users
        // instead of failing.
        if (c.otherOwner && !IsRoot()) continue;
        // The index of the case in the name gives each one a new folder.
        const std::string exeDir = Path(std::string("exe-") + std::to_string(&c - cases));
        ASSERT_EQ(mkdir(exeDir.c_str(), 0700), 0);
        // mkdir applies the umask, which would commonly turn 0777 into 0755 and so remove the very
        // bits under test. chmod sets the mode as given.
        ASSERT_EQ(chmod(exeDir.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(chown(exeDir.c_str(), 65534, 65534), 0);
        }
        // Shows that the folder is turned down for its mode or owner and not because writing would
        // fail.
        ASSERT_EQ(access(exeDir.c_str(), W_OK), 0) << "the user may write it";
        EXPECT_EQ(Choose(exeDir, config.c_str(), nullptr), config + "/Tellwater2/");
    }
    // The same folder closed to others is used.
    const std::string own = Path("own");
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    EXPECT_EQ(Choose(own, config.c_str(), nullptr), own + "/");
}

// The configuration folder must be one of ours that only we may write; it is refused
// with a reason rather than used or changed.
TEST_F(ProgramPathTest, AConfigFolderThatIsALinkOrOpenToOthersIsRefused) {
    Spit(Path("file"), "x");
    const std::string unwritable = Path("file") + "/bin";
    const struct {
        const char* what;
        // Creates the object standing where the Tellwater2 folder is expected. It returns void
        // because the ASSERT macros used inside require that.
        std::function<void(const std::string&)> make;
        const char* reason;
        bool needsRoot;
    } cases[] = {
        {"a link to a folder of ours",
         [this](const std::string& p) {
             std::filesystem::create_directory(Path("elsewhere"));
             // The target belongs to the user and is closed to others, so the link itself is the
             // only ground left for refusal. A check that followed the link would accept it.
             chmod(Path("elsewhere").c_str(), 0700);
             ASSERT_EQ(symlink(Path("elsewhere").c_str(), p.c_str()), 0);
         },
         "is a symbolic link", false},
        {"open to the group",
         [](const std::string& p) {
             ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
             ASSERT_EQ(chmod(p.c_str(), 0770), 0);
         },
         "may be written by other users", false},
        {"open to all",
         [](const std::string& p) {
             ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
             ASSERT_EQ(chmod(p.c_str(), 01777), 0);
         },
         "may be written by other users", false},
        {"a file", [](const std::string& p) { Spit(p, "x"); }, "is not a folder", false},
        {"another user's",
         [](const std::string& p) {
             ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         },
         "belongs to another user", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !IsRoot()) continue;
        const std::string config = Path(std::string("config-") + std::to_string(&c - cases));
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        c.make(config + "/Tellwater2");
        std::string error;
        // Called directly and not through Choose, because the error text is needed below. It has
        // to name the folder as well as the reason.
        EXPECT_EQ(ChooseProgramPath(unwritable, config.c_str(), nullptr, error), "");
        EXPECT_NE(error.find(config + "/Tellwater2"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ComputeProgramPathTest, IsTheDirectoryOfThisExecutable) {
    // On Linux this link leads to the running executable, here the test program.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string error;
    const std::string path = ComputeProgramPath(error);
    // Must stop the test on an empty path, since back() on an empty string is undefined.
    ASSERT_FALSE(path.empty()) << error;
    EXPECT_EQ(path.back(), '/');
    struct stat st {};
    const std::string exeDir = std::filesystem::path(exe).parent_path().string();
    // Where the test program lies depends on the build, so the exact path is compared only if its
    // folder qualifies: writable, owned by the user and without write permission for group or
    // others. Mode 0755 & 022 is 0 and qualifies; 0775 & 022 is 020 and does not. Otherwise the
    // checks above are all that is required.
    if (access(exeDir.c_str(), W_OK) == 0 && stat(exeDir.c_str(), &st) == 0 && st.st_uid == geteuid() &&
        (st.st_mode & 022) == 0) {
        EXPECT_EQ(path, exeDir + "/");
    }
}

}  // namespace
}  // namespace tw
