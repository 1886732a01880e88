#pragma once
// The UDP socket of the real-socket test programs and benchmarks: broadcast allowed,
// the port shared, and the receive buffer the Qt host asks for (so a burst is not cut
// short by drops on the measuring side). Bound to the port on every address; a bind
// that fails ends the program.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tw::test {

inline int UdpTestSocket(uint16_t bindPort) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1, big = 32 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(bindPort);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    return fd;
}

}  // namespace tw::test
