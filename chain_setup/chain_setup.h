#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "protocol/wire.h"

namespace kld {

// What the user sets up for the chain: how many drivers, which one is written, global
// write, auto-increment, the pace and the port. A plain value with its rules (the current
// driver never leaves the chain; auto-increment wraps round): it drives nothing itself.
// After each change that altered something it tells its listeners once, in the order they
// were added; the bench core listens first and pushes the change down to the wire before
// anything else hears of it. Windows and scripts change it only through these setters.
class ChainSetup {
public:
    // Called after each change that altered something, in the order they were added.
    void AddListener(std::function<void()> listener);

    int Drivers() const { return drivers_; }
    // 1 to wire::kMaxDrivers, else refused (false). The current driver is lowered first
    // when it would lie beyond the new end of the chain.
    bool SetDrivers(int count);
    int CurrentDriver() const { return currentDriver_; }
    // 1 to Drivers(), else refused (false).
    bool SetCurrentDriver(int driver);
    bool GlobalWrite() const { return globalWrite_; }
    void SetGlobalWrite(bool on);
    bool AutoIncrement() const { return autoIncrement_; }
    void SetAutoIncrement(bool on);
    // Paced: at most one port write per millisecond tick; otherwise writes go out as fast
    // as the port takes them.
    bool Paced() const { return paced_; }
    void SetPaced(bool paced);
    std::uint16_t PortBase() const { return portBase_; }
    void SetPortBase(std::uint16_t base);

    // Back to the setup a bench starts with (LPT1, one driver, not paced, nothing
    // ticked), as a change like any other.
    void RestoreDefaults();

    // After an access: the current driver moves on to the next one, from the last back to
    // the first, when auto-increment is on and global write is off.
    void AdvanceCurrentDriver();

private:
    void Changed();

    std::vector<std::function<void()>> listeners_;
    int drivers_ = 1;
    int currentDriver_ = 1;
    bool globalWrite_ = false;
    bool autoIncrement_ = false;
    bool paced_ = false;
    std::uint16_t portBase_ = wire::kLpt1Base;
};

}  // namespace kld
