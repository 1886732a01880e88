#pragma once
// What the answers of one login round, and the sockets on the port, say about peers
// that cannot all be reached: one machine name twice, a peer beyond the own subnet,
// a second copy on this machine.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/peer/DoctorFinding.h"
#include "tools/peer/DoctorProc.h"

namespace tw::peer::doctor {

// One peer as it announced itself (texts UTF-8), and how its datagrams came.
struct Answer {
    std::string handle, machine, kind;
    std::string address;      // as the peer reports it
    uint32_t sourceIPv4 = 0;  // where its datagram came from, host byte order
    bool byBroadcast = false;
    bool direct = false;  // sent to the own address
};

struct OwnSide {
    std::string machine, kind, handle;  // UTF-8
    uint32_t ipv4 = 0, netmask = 0;
    uid_t uid = 0;  // the user the copies of this machine should belong to
    // False when run as root without sudo telling who asked: then only copies of two or
    // more users are a hazard.
    bool uidKnown = true;
};

// How the datagrams of one answer came, in both languages.
std::string ViaText(const Answer& answer, bool japanese);

std::vector<Finding> HazardFindings(const std::vector<Answer>& answers, const OwnSide& own,
                                    const std::vector<PortHolder>& holders);

}  // namespace tw::peer::doctor
