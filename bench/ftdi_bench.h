#pragma once

#include <cstddef>

namespace kld {

// USB round trips of the FTDI port in fast mode for one 16-driver register write, one
// read-back, one chain check and one read-back recorded by a capture, counted on a fake
// chip with the simulated chain behind it.
struct FtdiRoundTrips {
    std::size_t perWrite = 0;
    std::size_t perReadBack = 0;
    std::size_t perChainCheck = 0;
    std::size_t perCapturedReadBack = 0;
    bool readBackMatches = false;          // the read-back returned what the write stored
    bool chainCheckMatches = false;        // the check counted the 16 drivers
    bool capturedReadBackMatches = false;  // so did the read-back through the capture
};

FtdiRoundTrips CountFtdiRoundTrips();

}  // namespace kld
