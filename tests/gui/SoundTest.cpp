// Event sounds away from the desk's thread: only a regular file (or a link to one) is
// played, the check never waits on a FIFO or a device, and a player that takes its time
// holds up neither an arrival nor the options' test play. No sound server is needed:
// a player of the test's own stands in for the sound library.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QRadioButton>
#include <QToolButton>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/gui/OptionFixture.h"
#include "tests/gui/WaitFor.h"

namespace tw::test {
namespace {

// Runs fn on this thread and tells whether it returned by itself within five seconds.
// When it does not, release runs on another thread so that fn can return and the test
// fails instead of hanging.
bool ReturnsUnaided(const std::function<void()>& fn, const std::function<void()>& release) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> aided = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) return;
        aided = true;
        lock.unlock();
        release();
    });
    fn();
    {
        const std::lock_guard lock(m);
        done = true;
    }
    cv.notify_one();
    watchdog.join();
    return !aided;
}

// Opens the FIFO's other end, so that a reader waiting in open() goes on.
void OpenOtherEnd(const std::string& fifo) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
}

// Stands in for the sound library: reads what it is handed, as the library would, and
// records it. With `hold` set it waits until released first.
class TestPlayer {
public:
    explicit TestPlayer(bool blockingOpen) : blockingOpen_(blockingOpen) {
        SetSoundPlayer([this](const std::string& path) { Play(path); });
    }
    ~TestPlayer() {
        Release();
        // A play still under way on the sound thread ends before the player goes.
        std::unique_lock lock(m_);
        cv_.wait_for(lock, std::chrono::seconds(10), [this] { return running_ == 0; });
        lock.unlock();
        SetSoundPlayer(nullptr);
    }
    void Hold() {
        const std::lock_guard lock(m_);
        held_ = true;
    }
    void Release() {
        {
            const std::lock_guard lock(m_);
            held_ = false;
        }
        cv_.notify_all();
    }
    std::vector<std::string> Played() {
        const std::lock_guard lock(m_);
        return played_;
    }
    std::thread::id LastThread() {
        const std::lock_guard lock(m_);
        return thread_;
    }

private:
    void Play(const std::string& path) {
        std::unique_lock lock(m_);
        ++running_;
        cv_.wait(lock, [this] { return !held_; });
        lock.unlock();
        std::string bytes = "<unreadable>";
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (blockingOpen_ ? 0 : O_NONBLOCK));
        if (fd >= 0) {
            char buffer[64];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            bytes = n >= 0 ? std::string(buffer, static_cast<size_t>(n)) : "<unreadable>";
            close(fd);
        }
        lock.lock();
        played_.push_back(bytes);
        thread_ = std::this_thread::get_id();
        --running_;
        lock.unlock();
        cv_.notify_all();
    }

    const bool blockingOpen_;
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
    int running_ = 0;
    std::vector<std::string> played_;
    std::thread::id thread_;
};

class SoundTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        SetSoundRecorder(nullptr);  // the real path, down to the player
        folder = ProgramPath + "sounds/";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        wave = folder + "chime.wav";
        QFile f(QString::fromStdString(wave));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF-chime");
        f.close();
        fifo = folder + "pipe.wav";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    std::string folder, wave, fifo;
};

TEST_F(SoundTest, OnlyARegularFileOrALinkToOneIsPlayed) {
    TestPlayer player(false);
    ASSERT_EQ(symlink(wave.c_str(), (folder + "link.wav").c_str()), 0);
    ASSERT_EQ(symlink(fifo.c_str(), (folder + "fifo-link.wav").c_str()), 0);
    const struct {
        std::string path;
        bool played;
    } cases[] = {
        {wave, true},    {folder + "link.wav", true}, {fifo, false},        {folder + "fifo-link.wav", false},
        {folder, false}, {"/dev/null", false},        {"/dev/zero", false}, {folder + "missing.wav", false},
    };
    size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PlaySoundFile(c.path);
        // A regular file after it: once that one is played, the case before it was handled.
        PlaySoundFile(wave);
        expected += c.played ? 2 : 1;
        ASSERT_TRUE(WaitFor([&] { return player.Played().size() >= expected; }));
        EXPECT_EQ(player.Played().size(), expected);
        EXPECT_EQ(player.Played().back(), "RIFF-chime");
    }
}

TEST_F(SoundTest, AFifoOrASlowPlayerHoldsUpNeitherAnArrivalNorTheTestPlay) {
    Options.CustomizeSoundKind = 2;
    TOptionForm* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    test::Child<QRadioButton>(dialog, "rbCustomizeSoundWave")->setChecked(true);
    int arrivals = 0;
    const struct {
        const char* what;
        bool slowPlayer;  // else the file is a FIFO and the player opens it as the library would
        std::function<void()> play;
    } cases[] = {
        {"test play of a FIFO", false,
         [&] {
             test::Child<QLineEdit>(dialog, "edCustomizeSoundFile1")->setText(ToQString(fifo));
             test::Child<QToolButton>(dialog, "sbCustomizeSoundPlay1")->click();
         }},
        {"arrival with a FIFO", false,
         [&] {
             SoundFiles[2] = fifo;
             InjectMessage("hello", "MSG" + std::to_string(++arrivals));
             QCoreApplication::sendPostedEvents();  // arrivals are announced once per turn
         }},
        {"test play with a slow player", true,
         [&] {
             test::Child<QLineEdit>(dialog, "edCustomizeSoundFile1")->setText(ToQString(wave));
             test::Child<QToolButton>(dialog, "sbCustomizeSoundPlay1")->click();
         }},
        {"arrival with a slow player", true,
         [&] {
             SoundFiles[2] = wave;
             InjectMessage("hello", "MSG" + std::to_string(++arrivals));
             QCoreApplication::sendPostedEvents();  // arrivals are announced once per turn
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlayer player(true);
        if (c.slowPlayer) player.Hold();
        EXPECT_TRUE(ReturnsUnaided(c.play, [&] {
            player.Release();
            OpenOtherEnd(fifo);
        }));
        // The desk goes on while the sound is still pending.
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = true; });
        EXPECT_TRUE(WaitFor([&] { return answered; }));
        player.Release();
        if (c.slowPlayer) {
            EXPECT_TRUE(WaitFor([&] { return player.Played().size() == 1; }));
            EXPECT_NE(player.LastThread(), std::this_thread::get_id());
        }
    }
}

}  // namespace
}  // namespace tw::test
