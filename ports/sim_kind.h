#pragma once

#include "ports/port_kinds.h"

namespace kld {

// "sim": the simulated chain alone, wired as the bench is set up or as its options say
// (sim:drivers=5,broken-after=3,dout=open).
const PortKind& SimKind();

}  // namespace kld
