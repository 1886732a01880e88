/*
 * Turns the answers peers gave, the machine's own network settings and the holders of the port
 * into findings about setups where peers hide each other or cannot reach each other.
 * HazardFindings makes three independent passes: answers grouped by machine name and kind, then
 * each answer's address against the own subnet and its real source, then the sockets on the port
 * against the own user. Each pass appends to one list, so findings come out in that order, and an
 * empty list means none of these hazards was seen. Addresses are compared as 32-bit numbers in
 * host byte order, with 0 standing for "not known". Every finding carries its text and its remedy
 * in Japanese and in English, built side by side from the same values.
 */
#include "tools/peer/DoctorHazards.h"

#include <arpa/inet.h>

#include <map>
#include <set>

namespace tw::peer::doctor {

namespace {

// Both constants name the same setting and the same configuration key, so a change to one belongs
// in the other too.
constexpr const char* kDirectSettingJa =
    "設定 → オプション → ネットワーク の「直接メッセージを送るIPアドレス」（設定ファイルの NetworkBroadcast）";
constexpr const char* kDirectSettingEn =
    "Settings → Options → Network, \"直接メッセージを送るIPアドレス\" (the NetworkBroadcast key of Tellwater2.INI)";

uint32_t Parse(const std::string& dotted) {
    in_addr a{};
    return inet_pton(AF_INET, dotted.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

int PrefixLength(uint32_t mask) {
    int bits = 0;
    while (bits < 32 && (mask & (0x80000000u >> bits))) ++bits;
    return bits;
}

std::string Who(const Answer& a) {
    return ShownName(a.handle) + " (" + ShownName(a.machine) + ", " + ShownName(a.kind) + ", " +
           ShownName(a.address) + ")";
}

Finding Hazard(const char* code, std::string ja, std::string en, std::string fixJa, std::string fixEn) {
    Finding f;
    f.check = "hazard";
    f.code = code;
    f.level = Level::Problem;
    f.ja = std::move(ja);
    f.en = std::move(en);
    f.fixJa = std::move(fixJa);
    f.fixEn = std::move(fixEn);
    return f;
}

}  // namespace

// The case of both ways has to be tested first, or an answer received twice over would be reported
// as direct only.
std::string ViaText(const Answer& a, bool japanese) {
    if (a.byBroadcast && a.direct) return japanese ? "ブロードキャストと直接" : "broadcast and direct";
    if (a.direct) return japanese ? "直接のみ" : "direct only";
    if (a.byBroadcast) return japanese ? "ブロードキャスト" : "broadcast";
    return japanese ? "不明" : "unknown";
}

std::vector<Finding> HazardFindings(const std::vector<Answer>& answers, const OwnSide& own,
                                    const std::vector<PortHolder>& holders) {
    std::vector<Finding> findings;

    // One (machine name, kind) from several addresses: the peer table keeps one of them.
    std::map<std::pair<std::string, std::string>, std::vector<const Answer*>> byPeer;
    // The groups hold pointers into answers, which stays unchanged for the whole call. The map's
    // sorting makes the findings come out by machine name, then kind, whatever order the answers
    // arrived in.
    for (const Answer& a : answers) byPeer[{a.machine, a.kind}].push_back(&a);
    for (const auto& [key, list] : byPeer) {
        // Sets, so that a peer answering twice with the same address and handle counts once and
        // raises nothing.
        std::set<std::string> addresses;
        std::set<std::string> handles;
        for (const Answer* a : list) addresses.insert(a->address), handles.insert(a->handle);
        std::string who;
        for (const Answer* a : list) who += (who.empty() ? "" : ", ") + Who(*a);
        // Several addresses take precedence: if the handles differ as well, only this finding is
        // made, and who still lists every answer.
        if (addresses.size() > 1) {
            findings.push_back(
                Hazard("same-machine-name",
                       "マシン名 " + ShownName(key.first) + "（種別 " + ShownName(key.second) +
                           "）が複数のアドレスから応答しました: " + who +
                           "。一覧には一つしか載らず、メッセージや要求はそのうちの一台にしか届きません。",
                       "The machine name " + ShownName(key.first) + " (kind " + ShownName(key.second) +
                           ") answered from more than one address: " + who +
                           ". The list shows only one of them, and messages and requests reach only that one.",
                       "同じ名前のマシンのどちらかのコンピューター名（ホスト名）を変えてください。",
                       "Give one of the machines another computer name (host name).")
                    .Detail("MachineName", ShownName(key.first))
                    .Detail("Discrimination", ShownName(key.second)));
        } else if (handles.size() > 1) {
            // Exactly one address is left in this branch, since a group has at least one answer,
            // so reading the first element is valid.
            findings.push_back(
                Hazard("same-machine-twice",
                       "マシン名 " + ShownName(key.first) + "（種別 " + ShownName(key.second) + "、" +
                           ShownName(*addresses.begin()) + "）で二つのコピーが応答しました: " + who +
                           "。一覧では互いに置き換わります。",
                       "Two copies answered as " + ShownName(key.first) + " (kind " + ShownName(key.second) + ", " +
                           ShownName(*addresses.begin()) + "): " + who + ". They replace each other in every list.",
                       "一台のマシンで動かすのは一つだけにしてください。", "Run only one copy on that machine.")
                    .Detail("MachineName", ShownName(key.first))
                    .Detail("Discrimination", ShownName(key.second)));
        }
    }

    const uint32_t ownNet = own.ipv4 & own.netmask;
    for (const Answer& a : answers) {
        const uint32_t address = Parse(a.address);
        if (own.netmask != 0 && address != 0 && (address & own.netmask) != ownNet) {
            findings.push_back(
                Hazard("other-subnet",
                       Who(a) + " は自分のサブネット " + Dotted(ownNet) + "/" +
                           std::to_string(PrefixLength(own.netmask)) + " の外にいます（" + ViaText(a, true) +
                           "で受信）。ルーターの向こうにはブロードキャストが届かないので、直接のアドレスでしか通信で"
                           "きません。",
                       Who(a) + " is outside the own subnet " + Dotted(ownNet) + "/" +
                           std::to_string(PrefixLength(own.netmask)) + " (received by " + ViaText(a, false) +
                           "). Broadcasts do not pass a router, so beyond one only a direct address reaches it.",
                       std::string(kDirectSettingJa) + " に " + ShownName(a.address) +
                           " を追加し、相手の側にもこのマシンのアドレス " + Dotted(own.ipv4) +
                           " を追加してください。",
                       std::string("Add ") + ShownName(a.address) + " in " + kDirectSettingEn +
                           ", and on that machine add this one's address " + Dotted(own.ipv4) + ".")
                    .Detail("IPAddress", ShownName(a.address)));
        } else if (address != 0 && a.sourceIPv4 != 0 && address != a.sourceIPv4) {
            // Reached only when the address was not reported as outside the subnet, so one answer
            // yields at most one of the two findings. A source of 0 means there is nothing to
            // compare with.
            findings.push_back(
                Hazard("address-mismatch",
                       Who(a) + " は自分のアドレスを " + ShownName(a.address) + " と名乗っていますが、" +
                           Dotted(a.sourceIPv4) + " から送っています。答えが届かないことがあります。",
                       Who(a) + " gives its address as " + ShownName(a.address) + " but sends from " +
                           Dotted(a.sourceIPv4) + "; answers to it may not arrive.",
                       "相手のマシンで tellwater-peer doctor を実行し、使われるインターフェースを確認してください。",
                       "Run tellwater-peer doctor on that machine to see which interface it uses.")
                    .Detail("IPAddress", ShownName(a.address))
                    .Detail("source", Dotted(a.sourceIPv4)));
        }
    }

    // Copies of this machine under other users: every socket on the port that is not the
    // user's own and belongs to a copy, or to a process that cannot be read.
    auto copyOrHidden = [](const PortHolder& h) { return h.pid == 0 || IsTellwater(h.program, h.command); };
    // Distinct users, not sockets: two sockets of one user count once. The set matters only when
    // the own uid is unknown.
    std::set<uid_t> users;
    for (const PortHolder& h : holders)
        if (copyOrHidden(h)) users.insert(h.socket.uid);
    for (const PortHolder& h : holders) {
        if (!copyOrHidden(h)) continue;  // another program: the port check tells of it
        // With a known uid, the user's own sockets are skipped. Without it, nobody can be singled
        // out as the own user, so a conflict needs two different uids: 1000 alone reports nothing,
        // while 1000 and 1001 report the holders of both.
        if (own.uidKnown ? h.socket.uid == own.uid : users.size() < 2) continue;
        const bool known = h.pid != 0;
        const bool copy = known;
        // Collects answers that came from this machine's address but differ from the own copy in
        // machine name, kind or handle. They are not matched to a particular holder, so each
        // finding lists all of them.
        std::string answered;
        for (const Answer& a : answers)
            if (Parse(a.address) == own.ipv4 &&
                !(a.machine == own.machine && a.kind == own.kind && a.handle == own.handle))
                answered += (answered.empty() ? "" : ", ") + Who(a);
        // A holder with pid 0 has no readable process, so the text leaves out program and PID, the
        // remedy points to running with sudo, and the pid detail stays empty.
        findings.push_back(
            Hazard("other-user-copy",
                   "このマシンでユーザー " + ShownName(h.user) + " の" +
                       (copy ? "コピー " + ShownName(h.program) + "（PID " + std::to_string(h.pid) + "）"
                             : "プロセス（権限がないため特定できません）") +
                       "がポートを使っています" + (answered.empty() ? "" : "（応答: " + answered + "）") +
                       "。同じマシン名で二つのコピーが動くと一覧で互いに置き換わり、直接届くパケットは片方にしか届き"
                       "ません。",
                   "User " + ShownName(h.user) + " runs " +
                       (copy ? "a copy, " + ShownName(h.program) + " (PID " + std::to_string(h.pid) + "),"
                             : "a process (which one cannot be read without privileges)") +
                       " on this machine's port" + (answered.empty() ? "" : " (answered: " + answered + ")") +
                       ". Two copies of one machine name replace each other in every list, and a datagram sent to "
                       "this machine's address reaches only one of them.",
                   "このマシンでは一人のユーザーだけが起動してください" +
                       std::string(known ? "。" : "（sudo tellwater-peer doctor で特定できます）。"),
                   "Let only one user run it on this machine" +
                       std::string(known ? "." : " (sudo tellwater-peer doctor names the process)."))
                .Detail("user", ShownName(h.user))
                .Detail("pid", known ? std::to_string(h.pid) : ""));
    }
    return findings;
}

}  // namespace tw::peer::doctor
