#pragma once
// The commands of tellwater-peer. Each returns the process exit status.

#include "tools/peer/PeerOptions.h"

namespace tw::peer {

enum ExitStatus : int {
    kExitDone = 0,
    kExitBadUse = 1,    // wrong argument, port not opened, send failed
    kExitNoPeer = 2,    // the machine never appeared in the peer table
    kExitTimedOut = 3,  // no confirmation or answer in time
};

int RunCommand(const Options& options);

}  // namespace tw::peer
