#pragma once
// How a lower layer tells the windows above it that something happened: one object
// with a signal per event. The windows that care connect to it when they are made,
// with themselves as the context, so a closed window is disconnected by Qt; nothing
// below the windows knows who listens.

#include <QObject>
#include <cstdint>
#include <string>

namespace tw {

class TAppEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The line that says what the flood bounds kept from the screen (CP932).
    void NotShown(const std::string& textCp932);
    // One entry is in the log file now (kind 0 sent, else received; sender, receiver,
    // date text and message as written).
    void LogEntryWritten(uint8_t kind, const std::string& sender, const std::string& receiver,
                         const std::string& date, const std::string& message);
    // A window other than the main and event windows is about to be shown or raised: an
    // update of theirs that waits is done first, so that windows stack in the order
    // they came.
    void OtherWindowShowing();
};

// The one events object of the process.
TAppEvents& AppEvents();

}  // namespace tw
