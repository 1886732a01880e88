#include "platform/Sound.h"

#include <canberra.h>

#include <QApplication>

#include "platform/Cp932.h"

namespace tw {
namespace {

SoundRecorder& Recorder() {
    static SoundRecorder recorder;
    return recorder;
}

// One context for the whole run; created on first use, so a desktop without a sound
// server costs nothing until a sound is asked for.
ca_context* Context() {
    static ca_context* context = [] {
        ca_context* c = nullptr;
        if (ca_context_create(&c) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
        ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Tellwater 2", nullptr);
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
    ca_context* c = Context();
    if (!c) return;
    // File names on this system are UTF-8; the settings hold them as CP932.
    const std::string path = cp932::ToUtf8(pathCp932);
    // Asynchronous: returns once the request is queued. Failures stay silent.
    ca_context_play(c, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
}

void Beep() {
    if (Recorder()) {
        Recorder()(kSoundBeep, std::string());
        return;
    }
    QApplication::beep();
}

SoundRecorder SetSoundRecorder(SoundRecorder recorder) {
    SoundRecorder previous = std::move(Recorder());
    Recorder() = std::move(recorder);
    return previous;
}

}  // namespace tw
