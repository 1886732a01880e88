#include "platform/Sound.h"

#include <canberra.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/Cp932.h"

namespace tw {
namespace {

SoundRecorder& Recorder() {
    static SoundRecorder recorder;
    return recorder;
}

// What the desk shares with the sound thread, which opens and plays the files so that a
// file that makes the opener wait (a FIFO, a slow disk) never holds up the desk. Never
// destroyed: a play may still be under way when the program ends.
struct SoundQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> pending;  // UTF-8 paths
    SoundPlayer player;
    bool started = false;
    int heldFile = -1;  // the sound thread's alone
};

SoundQueue& Queue() {
    static auto* queue = new SoundQueue;
    return *queue;
}

// A burst of arrivals waits for at most this many sounds; the rest are not played.
constexpr size_t kMaxPendingSounds = 4;

// The sound library, loaded on first use: most users never turn sounds on, and the
// library with its codecs would otherwise be loaded and relocated at every start.
struct Canberra {
    int (*create)(ca_context**) = nullptr;
    int (*changeProps)(ca_context*, ...) = nullptr;
    int (*play)(ca_context*, uint32_t, ...) = nullptr;
};

const Canberra* Library() {
    static const Canberra library = [] {
        Canberra l;
        void* handle = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return l;
        l.create = reinterpret_cast<decltype(l.create)>(dlsym(handle, "ca_context_create"));
        l.changeProps = reinterpret_cast<decltype(l.changeProps)>(dlsym(handle, "ca_context_change_props"));
        l.play = reinterpret_cast<decltype(l.play)>(dlsym(handle, "ca_context_play"));
        if (!l.create || !l.changeProps || !l.play) l = Canberra{};
        return l;
    }();
    return library.play ? &library : nullptr;
}

// One context for the whole run; created on first use, so a desktop without a sound
// server costs nothing until a sound is asked for.
ca_context* Context() {
    static ca_context* context = []() -> ca_context* {
        const Canberra* library = Library();
        ca_context* c = nullptr;
        if (!library || library->create(&c) != CA_SUCCESS) return nullptr;
        library->changeProps(c, CA_PROP_APPLICATION_NAME, "Tellwater 2", nullptr);
        return c;
    }();
    return context;
}

// The file opened for reading when it is a regular file or a link to one, else -1. A
// FIFO or a device is refused by its status before any open; the open does not wait, and
// what it opened is checked again in case the path was changed in between.
int OpenRegularFile(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

void PlayChecked(const std::string& path, SoundQueue& queue) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return;
    // The library opens the file by name; by the descriptor's name it gets this very
    // file, whatever the path names by then. It stays open until the next sound, since
    // the library may open it after its play has returned.
    if (queue.heldFile >= 0) close(queue.heldFile);
    queue.heldFile = fd;
    std::string opened = "/proc/self/fd/" + std::to_string(fd);
    struct stat status {};
    if (stat(opened.c_str(), &status) != 0) opened = path;  // no /proc mounted
    SoundPlayer player;
    {
        const std::lock_guard lock(queue.mutex);
        player = queue.player;
    }
    if (player) {
        player(opened);
        return;
    }
    ca_context* c = Context();
    if (!c) return;
    // Asynchronous: returns once the request is queued. Failures stay silent.
    Library()->play(c, 0, CA_PROP_MEDIA_FILENAME, opened.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
}

void SoundThread() {
    SoundQueue& queue = Queue();
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(queue.mutex);
            queue.wake.wait(lock, [&queue] { return !queue.pending.empty(); });
            path = std::move(queue.pending.front());
            queue.pending.pop_front();
        }
        PlayChecked(path, queue);
    }
}

}  // namespace

void PlaySoundFile(const std::string& pathCp932) {
    if (pathCp932.empty()) return;
    if (Recorder()) {
        Recorder()(kSoundFile, pathCp932);
        return;
    }
    SoundQueue& queue = Queue();
    {
        const std::lock_guard lock(queue.mutex);
        if (queue.pending.size() >= kMaxPendingSounds) return;
        if (!queue.started) {
            try {
                std::thread(SoundThread).detach();
            } catch (const std::system_error&) {
                return;  // no thread to be had: no sound, as with a file that cannot be played
            }
            queue.started = true;
        }
        // File names on this system are UTF-8; the settings hold them as CP932.
        queue.pending.push_back(cp932::ToUtf8(pathCp932));
    }
    queue.wake.notify_one();
}

void Beep() {
    if (Recorder()) {
        Recorder()(kSoundBeep, std::string());
        return;
    }
    QApplication::beep();
}

SoundPlayer SetSoundPlayer(SoundPlayer player) {
    SoundQueue& queue = Queue();
    const std::lock_guard lock(queue.mutex);
    SoundPlayer previous = std::move(queue.player);
    queue.player = std::move(player);
    return previous;
}

SoundRecorder SetSoundRecorder(SoundRecorder recorder) {
    SoundRecorder previous = std::move(Recorder());
    Recorder() = std::move(recorder);
    return previous;
}

}  // namespace tw
