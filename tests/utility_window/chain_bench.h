#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "utility_window/chain_controls.h"
#include "chain_sim/driver_chain.h"
#include "ports/port_io.h"
#include "ports/recording_port.h"
#include "serial_link/serial_link.h"
#include "chain_sim/simulated_port.h"

namespace kld::testing {

class AlwaysFast final : public FastModeSwitch {
public:
    bool IsFast() const override { return true; }
};

// The main window's chain controls as far as the other windows use them: the current-driver
// scroll bar with auto-increment, which keeps the link's CurrentDriver as the scroll bar's
// change handler does.
class FakeChainControls final : public ChainControls {
public:
    explicit FakeChainControls(SerialLink& link) : link_(link) {}

    void AdvanceCurrentDriver() override;
    int CurrentDriverValue() const override { return value_; }
    QString CurrentDriverCaption() const override;

    // Sets the scroll bar as the user would.
    void SetCurrentDriver(int driver);

    bool AutoIncrement = false;
    int Advances = 0;

private:
    SerialLink& link_;
    int value_ = 1;
};

// A port that cannot be reached, as a real port without access rights.
class UnreachablePort final : public PortIo {
public:
    void Write(std::uint16_t, std::uint8_t) override { throw PortError(kReason); }
    std::uint8_t Read(std::uint16_t) override { throw PortError(kReason); }
    static constexpr const char* kReason = "LPT1 cannot be opened: no access. Run as root.";
};

// A link to a simulated chain through a recording port, and the chain controls over it.
struct ChainBench {
    explicit ChainBench(int drivers);

    sim::DriverChain chain;
    sim::SimulatedPort simulated{chain};
    RecordingPort port{simulated};
    SteadyTickCounter ticks;
    AlwaysFast fast;
    SerialLink link{port, ticks, fast};
    FakeChainControls controls{link};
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
