#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench_core/bench_session.h"
#include "chain_setup/chain_setup.h"
#include "chain_sim/driver_chain.h"
#include "ports/port_io.h"
#include "ports/sim_port.h"
#include "tests/support/borrowed_port.h"
#include "tests/support/recording_port.h"

namespace kld::testing {

// A port that cannot be reached, as a real port without access rights.
class UnreachablePort final : public PortIo {
public:
    void Write(std::uint8_t) override { throw PortError(kReason); }
    std::uint8_t Read() override { throw PortError(kReason); }
    static constexpr const char* kReason = "LPT1 cannot be opened: no access. Run as root.";
};

// The bench core driving a simulated chain of the test's through a recording port, as an
// adapter named on the command line, set up for `drivers` drivers.
struct ChainBench {
    explicit ChainBench(int drivers);

    sim::DriverChain chain;
    sim::SimulatedPort simulated{chain};
    RecordingPort port{simulated};
    BenchSession core;
    ChainSetup& setup = core.Setup();
};

// The names of the controls the keyboard focus visits, starting from the one that has it,
// as Tab is pressed `presses` times in the active window.
std::vector<std::string> TabOrder(int presses);

// One register write as it reached the port: the 16-bit frames in the order they were
// shifted (address in the high byte), the frame for the last driver first.
using WriteFrames = std::vector<std::uint16_t>;

// Splits the data-register values into whole register writes of a chain of `drivers`:
// 2 (LOAD/CS high), two values per bit (0,1 or 4,5), 0, then 2 for the latch. Gives nothing
// when the values do not split that way, as when something wrote into the middle of a write.
std::optional<std::vector<WriteFrames>> SplitIntoWrites(const std::vector<std::uint8_t>& values,
                                                        int drivers);

// The frames shifted before each rising edge of LOAD/CS, whatever the kind of access.
std::vector<WriteFrames> LatchedFrames(const std::vector<std::uint8_t>& values);

}  // namespace kld::testing
