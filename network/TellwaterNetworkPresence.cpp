// Presence: LOGIN, LOGIN_OK, INFO_CHANGE and LOGOUT, and the peer table they keep.

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string_view>

#include "network/MessageFields.h"
#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"

namespace tw {

namespace {

const char* Flag(bool value) {
    return value ? "1" : "0";
}

// A number field of a presence message. Anything but an optionally signed decimal
// integer in 32 bits is a conversion error that ends the handling of the packet.
int32_t ParseInteger(std::string_view text) {
    const std::optional<int32_t> value = wire::ParseDecimal(text);
    if (!value) throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
    return *value;
}

// Whether two names are the same. Machine names on a segment often share a prefix and
// differ in their last characters, so the last one is compared before the rest.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && (a.empty() || a.back() == b.back()) && a == b;
}

struct PeerNumbers {
    int32_t version;
    bool absence;
    bool menu;
};

// All three are read before anything changes, so a bad one leaves the table as it was.
PeerNumbers ParsePeerNumbers(std::string_view version, std::string_view absence, std::string_view menu) {
    PeerNumbers n;
    n.version = ParseInteger(version);
    n.absence = ParseInteger(absence) != 0;
    n.menu = ParseInteger(menu) != 0;
    return n;
}

std::string LoginMessage(const TTellwaterNetwork& own) {
    return wire::BuildMessage("LOGIN", {own.MachineName(), own.IPAddress(), own.Discrimination(), own.HandleName(),
                                        std::to_string(own.Version()), Flag(own.Absence()), Flag(own.Menu())});
}

}  // namespace

bool TTellwaterNetwork::Login() {
    if (FSocketNo == -1 || FLoginStates) return false;
    // Counts as logged in even when the broadcast fails; Logout or Close undo it.
    FLoginStates = true;
    FAnnounced = SendPacket(LoginMessage(*this), "");
    return FAnnounced;
}

bool TTellwaterNetwork::Logout() {
    if (!FLoginStates) return false;
    const bool sent = SendPacket(wire::BuildMessage("LOGOUT", {FMachineName, FDiscrimination}), "");
    FLoginStates = false;
    ClearLoginUsers();
    return sent;
}

bool TTellwaterNetwork::InfoChange() {
    if (!FLoginStates) return false;
    return SendPacket(wire::BuildMessage("INFO_CHANGE", {FMachineName, FDiscrimination, FIPAddress, FHandleName,
                                                         std::to_string(FVersion), Flag(FAbsence), Flag(FMenu)}),
                      "");
}

void TTellwaterNetwork::FollowIPAddress() {
    const std::string now = FHost.RecheckIPAddress();
    if (now.empty() || now == FIPAddress) return;
    // Under the old address no message would be taken and no answer would find its way.
    // A LOGIN tells the peers the new one, and their answers bring back whoever was missed.
    FIPAddress = now;
    if (FLoginStates) SendPacket(LoginMessage(*this), "");
}

bool TTellwaterNetwork::Refresh() {
    if (FSocketNo == -1 || !FLoginStates) return false;
    ClearLoginUsers();
    // A failed refresh leaves the state as it was: an announced copy stays online.
    if (!SendPacket(LoginMessage(*this), "")) return false;
    FAnnounced = true;
    return true;
}

void TTellwaterNetwork::GetLoginUser(int Index, TTWN_LoginUserInformation& Info) const {
    Info = (Index >= 0 && Index < kLoginUsers) ? FLoginUsers[Index] : TTWN_LoginUserInformation{};
}

std::string TTellwaterNetwork::FindIPAddress(const std::string& MachineName) const {
    for (int i = 0; i < FLoginCount; ++i)
        if (FLoginUsers[i].MachineName == MachineName) return FLoginUsers[i].IPAddress;
    return {};
}

void TTellwaterNetwork::ClearLoginUsers() {
    FLoginUsers.fill(TTWN_LoginUserInformation{});
    FLoginCount = 0;
}

void TTellwaterNetwork::UpdateLoginUser(const std::string& MachineName, const std::string& Discrimination,
                                        const std::string& IPAddress, const std::string& HandleName, int32_t Version,
                                        bool Absence, bool Menu) {
    for (int i = 0; i < FLoginCount; ++i) {
        TTWN_LoginUserInformation& peer = FLoginUsers[i];
        if (!SameName(peer.MachineName, MachineName) || peer.Discrimination != Discrimination) continue;
        if (peer.HandleName == HandleName && peer.IPAddress == IPAddress && peer.Version == Version &&
            peer.Absence == Absence && peer.Menu == Menu)
            return;
        peer.HandleName = HandleName;
        peer.IPAddress = IPAddress;
        peer.Discrimination = Discrimination;
        peer.Version = Version;
        peer.Absence = Absence;
        peer.Menu = Menu;
        // The handler may change the table, so it gets its own copy of the entry.
        const TTWN_LoginUserInformation changed = peer;
        if (OnInfoChange)
            OnInfoChange(this, changed.MachineName, changed.HandleName, changed.IPAddress, changed.Discrimination,
                         changed.Version, changed.Absence, changed.Menu);
        return;
    }
    // A full table takes no newcomer: the peer stays unlisted until someone leaves
    // and it announces itself again.
    if (FLoginCount >= kLoginUsers) return;
    FLoginUsers[FLoginCount] =
        TTWN_LoginUserInformation{HandleName, MachineName, IPAddress, Discrimination, Version, Absence, Menu};
    const TTWN_LoginUserInformation added = FLoginUsers[FLoginCount];
    ++FLoginCount;
    if (OnLogin)
        OnLogin(this, added.HandleName, added.MachineName, added.IPAddress, added.Discrimination, added.Version,
                added.Absence, added.Menu);
}

void TTellwaterNetwork::DeleteLoginUser(const std::string& MachineName, const std::string& Discrimination) {
    int found = -1;
    for (int i = 0; i < FLoginCount && found < 0; ++i)
        if (FLoginUsers[i].MachineName == MachineName && FLoginUsers[i].Discrimination == Discrimination) found = i;
    if (found < 0) return;
    const TTWN_LoginUserInformation gone = FLoginUsers[found];
    for (int i = found; i < kLoginUsers - 1; ++i) FLoginUsers[i] = std::move(FLoginUsers[i + 1]);
    FLoginUsers[kLoginUsers - 1] = TTWN_LoginUserInformation{};
    --FLoginCount;
    if (OnLogout) OnLogout(this, gone.HandleName, gone.MachineName, gone.IPAddress, gone.Discrimination);
}

bool TTellwaterNetwork::SendLoginOk(const std::string& IPAddress, const std::string& Discrimination) {
    return SendPacket(
        wire::BuildMessage("LOGIN_OK", {IPAddress, Discrimination, FMachineName, FIPAddress, FDiscrimination,
                                        FHandleName, std::to_string(FVersion), Flag(FAbsence), Flag(FMenu)}),
        "");
}

void TTellwaterNetwork::ReceiveLogin() {
    const MessageFields f(FRecvInformation.Data);
    SendLoginOk(f[2], f[3]);
    const PeerNumbers n = ParsePeerNumbers(f.View(5), f.View(6), f.View(7));
    UpdateLoginUser(f[1], f[3], f[2], f[4], n.version, n.absence, n.menu);
}

void TTellwaterNetwork::ReceiveLoginOk() {
    // Every copy answers every LOGIN by broadcast; most answers are for someone else.
    if (!IsAddressedTo(FRecvInformation.Data, FIPAddress, FDiscrimination)) return;
    const MessageFields f(FRecvInformation.Data);
    // Fields 5 and 6 are the answering peer's kind and handle name; comparing them with
    // the own address and kind is how every copy on the segment filters these answers.
    if (f.View(1) != FIPAddress || f.View(2) != FDiscrimination || f.View(5) == FIPAddress ||
        f.View(6) == FDiscrimination)
        return;
    const PeerNumbers n = ParsePeerNumbers(f.View(7), f.View(8), f.View(9));
    UpdateLoginUser(f[3], f[5], f[4], f[6], n.version, n.absence, n.menu);
}

void TTellwaterNetwork::ReceiveInfoChange() {
    const MessageFields f(FRecvInformation.Data);
    const PeerNumbers n = ParsePeerNumbers(f.View(5), f.View(6), f.View(7));
    UpdateLoginUser(f[1], f[2], f[3], f[4], n.version, n.absence, n.menu);
}

void TTellwaterNetwork::ReceiveLogout() {
    const MessageFields f(FRecvInformation.Data);
    DeleteLoginUser(f[1], f[2]);
}

}  // namespace tw
