// The single-instance lock and the socket a later start asks on: local clients that say
// nothing never hold the event loop, the lock folder cannot be squatted, and copies of
// two sessions on one settings folder exclude each other.

#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "tests/gui/WaitFor.h"

namespace tw {
using test::WaitFor;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-instance-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (int fd : clients_) close(fd);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string PrivateDir(const std::string& name) const {
        const std::string path = Path(name);
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        return path;
    }

    // A connected client that has sent nothing; closed at the end of the test.
    int Connect(const std::string& directory) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = directory + "/Tellwater 2.socket";
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << strerror(errno);
        clients_.push_back(fd);
        return fd;
    }
    // The server closed its end: end of file (or an error) readable at once.
    static bool ClosedByServer(int fd) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) != 1) return false;
        char c;
        return recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
    }
    static std::string Answer(int fd) {
        char buffer[16] = {};
        const ssize_t n = recv(fd, buffer, sizeof buffer - 1, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

    // A listening instance in its own folder.
    void Start(SingleInstance& instance, const std::string& directory, int timeoutMs) {
        std::string error;
        ASSERT_EQ(instance.Acquire(directory, error), SingleInstance::Result::Acquired) << error;
        ASSERT_TRUE(instance.Listen([this] { ++shown_; }, timeoutMs));
    }

    std::string dir_;
    std::vector<int> clients_;
    int shown_ = 0;
};

// Clients that connect and say nothing used to be waited on one after another on the
// event loop's thread; a request behind them must be answered while they still wait.
TEST_F(SingleInstanceTest, SilentClientsDoNotDelayARequest) {
    const std::string run = PrivateDir("run");
    SingleInstance instance;
    Start(instance, run, 60000);
    std::vector<int> silent;
    for (size_t k = 1; k < kMaxPendingShowClients; ++k) {
        silent.push_back(Connect(run));
        ASSERT_TRUE(WaitFor([&] { return instance.PendingClients() == k; }, 10000));
    }
    const int asking = Connect(run);
    ASSERT_EQ(send(asking, "show\n", 5, MSG_NOSIGNAL), 5);
    ASSERT_TRUE(WaitFor([&] { return shown_ == 1; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !Answer(asking).empty() || ClosedByServer(asking); }, 10000));
    for (int fd : silent) EXPECT_FALSE(ClosedByServer(fd)) << "a silent client was waited out first";
    EXPECT_EQ(instance.PendingClients(), silent.size());
}

// However many connect, only a bounded number are kept; the oldest make room, and a
// request still gets through.
TEST_F(SingleInstanceTest, PendingClientsAreBoundedAndTheOldestAreClosed) {
    const std::string run = PrivateDir("run");
    SingleInstance instance;
    Start(instance, run, 60000);
    std::vector<int> silent;
    for (size_t k = 1; k <= 3 * kMaxPendingShowClients; ++k) {
        silent.push_back(Connect(run));
        // Past the bound, the new one is taken when the oldest kept one is closed.
        ASSERT_TRUE(WaitFor(
            [&] {
                return instance.PendingClients() == std::min(k, kMaxPendingShowClients) &&
                       (k <= kMaxPendingShowClients || ClosedByServer(silent[k - 1 - kMaxPendingShowClients]));
            },
            10000));
    }
    for (size_t k = 0; k < silent.size(); ++k) {
        SCOPED_TRACE(k);
        const bool closed = k < silent.size() - kMaxPendingShowClients;
        if (closed)
            EXPECT_TRUE(WaitFor([&] { return ClosedByServer(silent[k]); }, 10000));
        else
            EXPECT_FALSE(ClosedByServer(silent[k]));
    }
    const int asking = Connect(run);
    ASSERT_EQ(send(asking, "show\n", 5, MSG_NOSIGNAL), 5);
    ASSERT_TRUE(WaitFor([&] { return shown_ == 1; }, 10000));
    EXPECT_LE(instance.PendingClients(), kMaxPendingShowClients);
}

// Each client is read as its bytes come: a request in pieces is served, a silent client
// is closed after its time, and anything but the request is closed unanswered.
TEST_F(SingleInstanceTest, ClientsAreReadPieceByPieceAndTimedOut) {
    const std::string run = PrivateDir("run");
    {
        SingleInstance instance;
        Start(instance, run, 60000);
        const int slow = Connect(run);
        ASSERT_TRUE(WaitFor([&] { return instance.PendingClients() == 1; }, 10000));
        ASSERT_EQ(send(slow, "sh", 2, MSG_NOSIGNAL), 2);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(shown_, 0);
        ASSERT_EQ(send(slow, "ow\n", 3, MSG_NOSIGNAL), 3);
        ASSERT_TRUE(WaitFor([&] { return shown_ == 1; }, 10000));
        EXPECT_TRUE(WaitFor([&] { return Answer(slow) == "shown\n"; }, 10000));

        const struct {
            const char* what;
            const char* bytes;
        } refused[] = {{"another line", "hide\n"}, {"a long text", "show me the window\n"}, {"no line end", "shows"}};
        for (const auto& r : refused) {
            SCOPED_TRACE(r.what);
            const int fd = Connect(run);
            ASSERT_EQ(send(fd, r.bytes, std::strlen(r.bytes), MSG_NOSIGNAL),
                      static_cast<ssize_t>(std::strlen(r.bytes)));
            EXPECT_TRUE(WaitFor([&] { return ClosedByServer(fd); }, 10000));
            EXPECT_EQ(shown_, 1);
        }
    }
    SingleInstance instance;
    Start(instance, run, 50);
    const int silent = Connect(run);
    EXPECT_TRUE(WaitFor([&] { return ClosedByServer(silent); }, 10000));
    EXPECT_TRUE(WaitFor([&] { return instance.PendingClients() == 0; }, 10000));
    EXPECT_EQ(shown_, 1);
}

// Without a runtime folder, another user may take the name in the temporary folder
// first; the lock then goes to a private folder under the user's cache folder.
TEST_F(SingleInstanceTest, ASquattedTemporaryFolderFallsBackToTheCacheFolder) {
    const std::string tmp = Path("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
    const std::string squatted = tmp + "/Tellwater2-" + std::to_string(getuid());
    const struct {
        const char* what;
        std::function<void()> plant;
        bool needsRoot;
    } cases[] = {
        {"another user's folder",
         [&] {
             ASSERT_EQ(mkdir(squatted.c_str(), 0777), 0);
             ASSERT_EQ(chown(squatted.c_str(), 65534, 65534), 0);
         },
         true},
        {"a link to a folder of ours",
         [&] { ASSERT_EQ(symlink(PrivateDir("elsewhere").c_str(), squatted.c_str()), 0); }, false},
        {"a folder open to others",
         [&] {
             ASSERT_EQ(mkdir(squatted.c_str(), 0700), 0);
             ASSERT_EQ(chmod(squatted.c_str(), 0777), 0);
         },
         false},
        {"a file", [&] { ASSERT_EQ(close(open(squatted.c_str(), O_CREAT | O_WRONLY, 0600)), 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) continue;
        std::filesystem::remove_all(squatted);
        std::filesystem::remove_all(Path("elsewhere"));
        std::filesystem::remove_all(Path("cache"));
        c.plant();
        std::string error;
        const std::string chosen = ChooseSingleInstanceDirectory(nullptr, tmp, Path("cache"), error);
        EXPECT_EQ(chosen, Path("cache") + "/Tellwater2") << error;
        struct stat st {};
        ASSERT_EQ(lstat(chosen.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        SingleInstance instance;
        EXPECT_EQ(instance.Acquire(chosen, error), SingleInstance::Result::Acquired) << error;
    }
    // Our own folder in the temporary folder is still the first choice.
    std::filesystem::remove_all(squatted);
    std::string error;
    EXPECT_EQ(ChooseSingleInstanceDirectory(nullptr, tmp, Path("cache"), error), squatted) << error;

    // When the cache folder will not do either, both reasons are told.
    std::filesystem::remove_all(squatted);
    ASSERT_EQ(mkdir(squatted.c_str(), 0777), 0);
    ASSERT_EQ(chmod(squatted.c_str(), 0777), 0);
    std::filesystem::remove_all(Path("cache"));
    ASSERT_EQ(mkdir(Path("cache").c_str(), 0700), 0);
    ASSERT_EQ(symlink(PrivateDir("elsewhere2").c_str(), Path("cache/Tellwater2").c_str()), 0);
    error.clear();
    EXPECT_EQ(ChooseSingleInstanceDirectory(nullptr, tmp, Path("cache"), error), "");
    EXPECT_NE(error.find(squatted), std::string::npos) << error;
    EXPECT_NE(error.find(Path("cache/Tellwater2")), std::string::npos) << error;
}

// Two sessions, one with a runtime folder and one without, have different lock folders
// but one settings folder: the second copy learns where the first listens, and asks it.
TEST_F(SingleInstanceTest, ASecondCopyOnTheSameSettingsFolderFindsTheFirst) {
    const std::string settings = PrivateDir("settings");
    const std::string runA = PrivateDir("runA");
    const std::string runB = PrivateDir("runB");
    std::string error, running;
    auto first = std::make_unique<SingleInstance>();
    Start(*first, runA, 60000);
    ASSERT_EQ(first->AcquireSettingsFolder(settings + "/", running, error), SingleInstance::Result::Acquired)
        << error;
    struct stat st {};
    ASSERT_EQ(lstat((settings + "/.Tellwater2.lock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    {
        SingleInstance second;
        ASSERT_EQ(second.Acquire(runB, error), SingleInstance::Result::Acquired) << "a lock folder of its own";
        EXPECT_EQ(second.AcquireSettingsFolder(settings, running, error), SingleInstance::Result::Running);
        EXPECT_EQ(running, runA);
        const int asking = Connect(running);
        ASSERT_EQ(send(asking, "show\n", 5, MSG_NOSIGNAL), 5);
        EXPECT_TRUE(WaitFor([&] { return shown_ == 1; }, 10000));
    }

    // Once the first has ended, the folder is free again.
    first.reset();
    SingleInstance third;
    ASSERT_EQ(third.Acquire(runB, error), SingleInstance::Result::Acquired) << error;
    EXPECT_EQ(third.AcquireSettingsFolder(settings, running, error), SingleInstance::Result::Acquired) << error;
}

TEST_F(SingleInstanceTest, ASettingsFolderLockThatIsALinkOrAnotherUsersIsRefused) {
    const std::string run = PrivateDir("run");
    const std::string settings = PrivateDir("settings");
    const std::string lock = settings + "/.Tellwater2.lock";
    const std::string target = Path("target");
    std::string error, running;
    {
        ASSERT_EQ(close(open(target.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
        ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
        SingleInstance instance;
        ASSERT_EQ(instance.Acquire(run, error), SingleInstance::Result::Acquired) << error;
        EXPECT_EQ(instance.AcquireSettingsFolder(settings, running, error), SingleInstance::Result::Refused);
        EXPECT_NE(error.find(lock), std::string::npos) << error;
        EXPECT_EQ(std::filesystem::file_size(target), 0u) << "nothing written through the link";
    }
    if (geteuid() != 0) return;
    std::filesystem::remove(lock);
    ASSERT_EQ(close(open(lock.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
    SingleInstance instance;
    ASSERT_EQ(instance.Acquire(run, error), SingleInstance::Result::Acquired) << error;
    error.clear();
    EXPECT_EQ(instance.AcquireSettingsFolder(settings, running, error), SingleInstance::Result::Refused);
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
}

}  // namespace
}  // namespace tw
