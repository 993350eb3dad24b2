/*
 * Turns requests that name a driver into frames of the bench. A write or read first points the
 * bench's own chain setup at its driver and then sends, so that choice stays in the setup after
 * the call.
 */
#include "cli/chain_access.h"

#include "bench_core/bench_session.h"

namespace kld::cli {
namespace {

// Each access names its driver: the setup is pointed at it as the main window's controls
// would be, and the bench makes the frame.
class BenchChainAccess final : public ChainAccess {
public:
    explicit BenchChainAccess(BenchSession& bench) : bench_(bench) {}

    void SetChainLength(int drivers) override { bench_.Setup().SetDrivers(drivers); }

    void Write(int driver, std::uint8_t address, std::uint8_t data) override {
        Address(driver);
        bench_.Write(address, data);
    }

    std::uint8_t Read(int driver, std::uint8_t address) override {
        Address(driver);
        return bench_.Read(address);
    }

    std::uint64_t StreamNoOps(std::chrono::nanoseconds duration, const StreamWatch& goOn) override {
        const auto end = std::chrono::steady_clock::now() + duration;
        std::uint64_t sent = 0;
        // The test comes last, so one frame goes out even for a zero duration; goOn is asked
        // before the clock and sees a count that includes the frame just sent.
        do {
            bench_.WriteNoOp();
            ++sent;
        } while (goOn(sent) && std::chrono::steady_clock::now() < end);
        return sent;
    }

    ChainCheckResult CheckChain() override { return bench_.CheckChain(); }
    void Identify() override { bench_.Identify(); }
    int ChainLength() const override { return bench_.Setup().Drivers(); }

private:
    void Address(int driver) {
        ChainSetup& setup = bench_.Setup();
        setup.SetGlobalWrite(driver == kAllDrivers);
        // kAllDrivers is 0, not a position in the chain, so it is never passed on as the current
        // driver; the next access with a number clears the global flag again.
        if (driver != kAllDrivers) {
            setup.SetCurrentDriver(driver);
        }
    }

    BenchSession& bench_;
};

}  // namespace

std::unique_ptr<ChainAccess> MakeBenchAccess(BenchSession& bench) {
    return std::make_unique<BenchChainAccess>(bench);
}

}  // namespace kld::cli
