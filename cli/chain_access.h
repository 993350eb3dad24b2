#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "serial_link/chain_check.h"

namespace kld {
class BenchSession;
}

namespace kld::cli {

// The driver number that writes every driver of the chain at once.
inline constexpr int kAllDrivers = 0;

// What kldctl does to the chain. Every frame goes through the bench core the windows
// use, so a script sends exactly what the same write or read in a window sends.
class ChainAccess {
public:
    virtual ~ChainAccess() = default;
    // 1 to the chain limit; the caller has checked it.
    virtual void SetChainLength(int drivers) = 0;
    // `driver` 1 to the chain length, or kAllDrivers for a global write.
    virtual void Write(int driver, std::uint8_t address, std::uint8_t data) = 0;
    // The value of register `address` of `driver`; the read-request bit is set here.
    virtual std::uint8_t Read(int driver, std::uint8_t address) = 0;
    // No-Op frames back to back, the first at once, until `duration` has passed or
    // `goOn`, asked after each frame with the number sent so far, says no. Returns the
    // number of frames sent.
    using StreamWatch = std::function<bool(std::uint64_t sent)>;
    virtual std::uint64_t StreamNoOps(std::chrono::nanoseconds duration,
                                      const StreamWatch& goOn) = 0;
    // The chain check, and identify: each driver's number on its digits.
    virtual ChainCheckResult CheckChain() = 0;
    virtual void Identify() = 0;
    // The number of drivers set, which the check's words compare with.
    virtual int ChainLength() const = 0;
};

// The chain of `bench`, addressed driver by driver through its setup; the bench outlives
// what this returns. Its accesses throw PortError when the port refuses one.
std::unique_ptr<ChainAccess> MakeBenchAccess(BenchSession& bench);

}  // namespace kld::cli
