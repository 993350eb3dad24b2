#pragma once

#include <string>

#include "chain_sim/driver_chain.h"

namespace kld {

// The texts the simulated chain's display shows, kept free of the GUI so they read the
// same in a test as on the screen.

// "Simulated driver chain — LPT1 378h", for the port name the bench drives, followed by
// the chain's own wiring where it has one: "... — 5 drivers, link after driver 3 broken".
std::string SimWindowTitle(const std::string& portName, const sim::ChainWiring& wiring = {});

// What a driver's row says in place of its last frame when the port cannot reach it:
// "unreachable: the link after driver 3 is broken".
std::string UnreachableText(const sim::ChainWiring& wiring);

// "Driver 3": numbered as the bench numbers them, driver 1 wired to the port.
std::string DriverLabel(int number);

// The control registers of one driver, hex for values and words for the two switches:
// "Decode 0F  Intensity 08  Scan 07  Normal  Test off".
std::string RegisterLine(const sim::DriverRegisters& registers);

// The 16-bit frame the driver latched last, split as the chip reads it
// ("last frame: address 0A data 08"), or "last frame: none yet" before its first latch.
std::string LastFrameText(const sim::Driver& driver);

}  // namespace kld
