#pragma once

#include <string>

#include "chain_sim/driver_chain.h"

namespace kld::sim {

// What a driver's eight digits show, digit 7 first, one form per digit:
// - a digit whose segments are those of a code-B character (0 to 9, -, E, H, L, P, and
//   blank for no segment lit, a dark digit included) is that character, followed by "."
//   when its decimal point is lit;
// - any other segment pattern is "{XX}": its segment byte in hex, decimal point in bit 7
//   and segments A to G in bits 6 to 0, as undecoded digit data holds them.
// Display test lights every segment, so each digit reads "8.".
std::string DisplayText(const Driver& driver);

}  // namespace kld::sim
