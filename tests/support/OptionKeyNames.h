#pragma once
// The keys of the settings file's "Option" section, every number of the numbered keys
// spelled out, in the order the file lists them and Apply writes them: written out once
// for every test that checks that order.

#include <string>
#include <vector>

namespace tw::test {

inline std::vector<std::string> OptionKeyNamesInFileOrder() {
    std::vector<std::string> keys = {
        "HandleName",          "CustomizeTaskTray",      "CustomizeTaskBar",         "CustomizeAutoRecv",
        "CustomizeReplyHide",  "CustomizeSendHide",      "CustomizeRecvWithMessage", "CustomizeLog",
        "CustomizeStartLogin", "CustomizeStartFormHide", "CustomizeShowTopMost",     "CustomizeSoundKind",
        "CustomizeSoundFile0", "CustomizeSoundFile1",    "CustomizeSoundFile2",      "AnimationMouse"};
    // Title and message of each absence kind alternate.
    for (int n = 0; n < 100; ++n) {
        keys.push_back("Absence-Title" + std::to_string(n));
        keys.push_back("Absence-Message" + std::to_string(n));
    }
    for (const char* k : {"EventOtherLogin", "EventOtherLogout", "EventOtherAbsence", "EventOtherNonAbsence",
                          "EventRecv", "EventMessageOpen", "EventShowCenter", "EventShowTopMost", "EventAutoClose",
                          "EventAutoCloseTime", "NetworkBroadcast", "NetworkPort", "NetworkPortNo"})
        keys.push_back(k);
    return keys;
}

}  // namespace tw::test
