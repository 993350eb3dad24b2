#pragma once

#include <cstddef>

namespace kld {

// USB round trips of the FTDI port in fast mode for one 16-driver register write and one
// read-back, counted on a fake chip with the simulated chain behind it.
struct FtdiRoundTrips {
    std::size_t perWrite = 0;
    std::size_t perReadBack = 0;
    bool readBackMatches = false;  // the read-back returned what the write stored
};

FtdiRoundTrips CountFtdiRoundTrips();

}  // namespace kld
