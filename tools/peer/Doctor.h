#pragma once
// `tellwater-peer doctor`: why a colleague does not appear. Looks at the own identity,
// the port, the packet filter and the segment (one login round), and prints what it
// found with what to do about it.

#include "tools/peer/PeerOptions.h"

namespace tw::peer {

inline constexpr int kExitDoctorFound = 4;  // a problem was found
inline constexpr double kDoctorSeconds = 3;

int RunDoctor(const Options& options);

}  // namespace tw::peer
