#pragma once

#include <string>

#include "chain_sim/driver_chain.h"

namespace kld::cli {

// One line of `show`: the driver's registers in hex, digit 7 first, and its display text.
// "driver 2: digits 00 00 00 00 00 00 00 3F decode 00 intensity 0F scan-limit 07
// shutdown 01 test 00 display "       0""
std::string ShowLine(int number, const sim::Driver& driver);

}  // namespace kld::cli
