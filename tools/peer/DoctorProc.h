#pragma once
// Who holds a UDP port: the kernel's socket tables (/proc/net/udp, udp6) and the open
// files of the processes (/proc/PID/fd), read without following anything but /proc's
// own links.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::peer::doctor {

struct UdpSocket {
    std::string localAddress;  // dotted IPv4, or the hex text of an IPv6 address
    bool ipv6 = false;
    uint16_t port = 0;
    uid_t uid = 0;
    unsigned long inode = 0;
};

// The sockets of a /proc/net/udp or udp6 table bound to the port; lines that do not
// read are skipped.
std::vector<UdpSocket> ParseUdpTable(std::string_view table, uint16_t port, bool ipv6);

struct PortHolder {
    UdpSocket socket;
    std::string user;  // the owner's login name, else the number
    // The process, when its open files could be read: PID, command name and the first
    // word of its command line (0 and empty when not).
    pid_t pid = 0;
    std::string program;
    std::string command;
};

// The sockets of this network namespace on the port, each with its process where
// this user may look.
std::vector<PortHolder> FindPortHolders(uint16_t port);
// Whether a process of that command name runs (firewalld, for one).
bool ProcessRuns(std::string_view commandName);
std::string UserName(uid_t uid);
// Whether the program named is this system's own (tellwater2 or tellwater-peer).
bool IsTellwater(const std::string& program, const std::string& command);

}  // namespace tw::peer::doctor
