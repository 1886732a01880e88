/*
 * Finds the processes behind a UDP port by joining two views of /proc on the socket inode.
 * FindPortHolders first turns both kernel tables into one entry per socket, then walks the open
 * descriptors of the processes and fills in PID and names where a link carries a known inode. An
 * entry whose process cannot be looked into keeps PID 0 but still tells the owner. Nothing is kept
 * between calls: each reads /proc afresh while processes come and go.
 */
#include "tools/peer/DoctorProc.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

namespace tw::peer::doctor {

namespace {

// /proc files are small; more than this is not a socket table or a command line.
constexpr size_t kMaxProcFileBytes = 16 * 1024 * 1024;
constexpr size_t kMaxCommandBytes = 256;

bool IsDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Only digits get through, so the signs, blanks and "0x" that strtoul would accept are refused; 16
// digits are the most a 64-bit value can hold.
bool Hex(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    value = std::strtoul(text.c_str(), nullptr, 16);
    return true;
}

// An unreadable file gives an empty text, the same as an empty one. O_NOFOLLOW concerns the last
// part of the path only, so /proc/net may itself be a link.
std::string ReadProcFile(const std::string& path, size_t limit = kMaxProcFileBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "";
    std::string text;
    char buffer[8192];
    ssize_t n = 0;
    while (text.size() < limit && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    ::close(fd);
    // The loop tests the size before each read, so the last one can overshoot by up to a buffer:
    // with a limit of 256, one read may bring 8192 bytes.
    if (text.size() > limit) text.resize(limit);
    return text;
}

// Every process directory of /proc, as numbers.
std::vector<pid_t> Processes() {
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    while (dirent* entry = ::readdir(proc))
        if (IsDigits(entry->d_name)) pids.push_back(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
    ::closedir(proc);
    return pids;
}

std::string Comm(pid_t pid) {
    std::string name = ReadProcFile("/proc/" + std::to_string(pid) + "/comm", kMaxCommandBytes);
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

}  // namespace

// Address and port are hexadecimal, uid and inode decimal: the local column "0100007F:C738" means
// port 51000.
std::vector<UdpSocket> ParseUdpTable(std::string_view table, uint16_t port, bool ipv6) {
    std::vector<UdpSocket> sockets;
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream columns(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        // The two queue sizes are joined by a colon, as are the timer's parts, so each pair reads
        // as one column.
        if (!(columns >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
              inode))
            continue;
        const size_t colon = local.find(':');
        unsigned long portValue = 0, inodeValue = 0;
        if (colon == std::string::npos || !Hex(local.substr(colon + 1), portValue) || portValue != port) continue;
        if (!IsDigits(uid) || !IsDigits(inode)) continue;
        inodeValue = std::strtoul(inode.c_str(), nullptr, 10);
        UdpSocket s;
        s.ipv6 = ipv6;
        s.port = port;
        s.uid = static_cast<uid_t>(std::strtoul(uid.c_str(), nullptr, 10));
        s.inode = inodeValue;
        const std::string address = local.substr(0, colon);
        unsigned long value = 0;
        if (!ipv6) {
            if (address.size() != 8 || !Hex(address, value)) continue;
            // The kernel prints the address as the number its bytes make in this machine's order.
            const uint32_t wire = static_cast<uint32_t>(value);
            // On a little-endian machine "0100007F" is stored as the bytes 7F 00 00 01, which is
            // the network order s_addr wants: 127.0.0.1.
            in_addr a{};
            a.s_addr = wire;
            char dotted[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &a, dotted, sizeof dotted);
            s.localAddress = dotted;
        } else {
            if (address.size() != 32) continue;
            s.localAddress = address;
        }
        sockets.push_back(s);
    }
    return sockets;
}

std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 for an unknown user and then leaves found null, so both are
    // tested. A failure, such as a buffer too small, falls back to the number as well.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name) return found->pw_name;
    return std::to_string(uid);
}

std::vector<PortHolder> FindPortHolders(uint16_t port) {
    std::vector<PortHolder> holders;
    for (bool ipv6 : {false, true})
        for (const UdpSocket& s : ParseUdpTable(ReadProcFile(ipv6 ? "/proc/net/udp6" : "/proc/net/udp"), port, ipv6))
            holders.push_back(PortHolder{s, UserName(s.uid), 0, "", ""});
    if (holders.empty()) return holders;
    std::map<unsigned long, size_t> byInode;
    // Positions stay valid because holders no longer grows from here on.
    for (size_t i = 0; i < holders.size(); ++i) byInode[holders[i].socket.inode] = i;
    for (pid_t pid : Processes()) {
        const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
        DIR* fds = ::opendir(folder.c_str());
        if (!fds) continue;  // another user's process: its files cannot be read
        while (dirent* entry = ::readdir(fds)) {
            if (!IsDigits(entry->d_name)) continue;
            char target[64] = {};
            // readlinkat adds no terminator, so the text is taken by the length n.
            const ssize_t n = ::readlinkat(dirfd(fds), entry->d_name, target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string_view link(target, size_t(n));
            if (link.rfind("socket:[", 0) != 0 || link.back() != ']') continue;
            // "socket:[4711]" has 13 characters; without the 8 in front and the bracket behind, 4
            // remain: "4711".
            const std::string number(link.substr(8, link.size() - 9));
            if (!IsDigits(number)) continue;
            auto it = byInode.find(std::strtoul(number.c_str(), nullptr, 10));
            // When several processes share a socket, as after a fork, the first one found keeps
            // the entry.
            if (it == byInode.end() || holders[it->second].pid != 0) continue;
            PortHolder& h = holders[it->second];
            h.pid = pid;
            h.program = Comm(pid);
            std::string command = ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline", kMaxCommandBytes);
            // The words of cmdline end in NUL bytes; with none in the part read, all of that part
            // is kept.
            h.command = command.substr(0, command.find('\0'));
        }
        ::closedir(fds);
    }
    return holders;
}

// Linux cuts a program's command name to 15 bytes, so a longer name asked for here would not match
// it.
bool ProcessRuns(std::string_view commandName) {
    for (pid_t pid : Processes())
        if (Comm(pid) == commandName) return true;
    return false;
}

bool IsTellwater(const std::string& program, const std::string& command) {
    const std::string base = command.substr(command.rfind('/') == std::string::npos ? 0 : command.rfind('/') + 1);
    for (const std::string& name : {program, base})
        if (name == "tellwater2" || name == "tellwater-peer") return true;
    return false;
}

}  // namespace tw::peer::doctor
