#include "platform/Sound.h"

#include <canberra.h>
#include <dlfcn.h>

#include <QApplication>

#include "core/Cp932.h"

namespace tw {
namespace {

SoundRecorder& Recorder() {
    static SoundRecorder recorder;
    return recorder;
}

SoundPlayer& Player() {
    static SoundPlayer player;
    return player;
}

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

}  // namespace

void PlaySoundFile(const std::string& pathCp932) {
    if (pathCp932.empty()) return;
    if (Recorder()) {
        Recorder()(kSoundFile, pathCp932);
        return;
    }
    // File names on this system are UTF-8; the settings hold them as CP932.
    const std::string path = cp932::ToUtf8(pathCp932);
    if (Player()) {
        Player()(path);
        return;
    }
    ca_context* c = Context();
    if (!c) return;
    // Asynchronous: returns once the request is queued. Failures stay silent.
    Library()->play(c, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
}

void Beep() {
    if (Recorder()) {
        Recorder()(kSoundBeep, std::string());
        return;
    }
    QApplication::beep();
}

SoundPlayer SetSoundPlayer(SoundPlayer player) {
    SoundPlayer previous = std::move(Player());
    Player() = std::move(player);
    return previous;
}

SoundRecorder SetSoundRecorder(SoundRecorder recorder) {
    SoundRecorder previous = std::move(Recorder());
    Recorder() = std::move(recorder);
    return previous;
}

}  // namespace tw
