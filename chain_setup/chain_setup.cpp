/*
 * Keeps the chain's setup within its rules and tells listeners of changes. Setters store a new
 * value before calling the listeners synchronously, so these read the new state; an equal value
 * notifies nobody. Restoring and advancing reuse the setters.
 */
#include "chain_setup/chain_setup.h"

#include <utility>

namespace kld {

void ChainSetup::AddListener(std::function<void()> listener) {
    listeners_.push_back(std::move(listener));
}

void ChainSetup::Changed() {
    // A listener must not add another from here: growing the vector would invalidate this loop.
    for (const auto& listener : listeners_) {
        listener();
    }
}

bool ChainSetup::SetDrivers(int count) {
    if (count < 1 || count > wire::kMaxDrivers) {
        return false;
    }
    if (count == drivers_) {
        return true;
    }
    drivers_ = count;
    // Done before Changed, so listeners see a driver within the chain: cutting 3 drivers to 2
    // turns current driver 3 into 2.
    if (currentDriver_ > count) {
        currentDriver_ = count;
    }
    Changed();
    return true;
}

bool ChainSetup::SetCurrentDriver(int driver) {
    if (driver < 1 || driver > drivers_) {
        return false;
    }
    if (driver != currentDriver_) {
        currentDriver_ = driver;
        Changed();
    }
    return true;
}

void ChainSetup::SetGlobalWrite(bool on) {
    if (on != globalWrite_) {
        globalWrite_ = on;
        Changed();
    }
}

void ChainSetup::SetAutoIncrement(bool on) {
    if (on != autoIncrement_) {
        autoIncrement_ = on;
        Changed();
    }
}

void ChainSetup::SetPaced(bool paced) {
    if (paced != paced_) {
        paced_ = paced;
        Changed();
    }
}

void ChainSetup::SetPortBase(std::uint16_t base) {
    if (base != portBase_) {
        portBase_ = base;
        Changed();
    }
}

// The current driver comes down before the count, so that neither is refused.
void ChainSetup::RestoreDefaults() {
    // Supplies the defaults from the member initialisers; each setter below notifies separately if
    // it alters something.
    const ChainSetup start;
    SetPortBase(start.portBase_);
    SetCurrentDriver(start.currentDriver_);
    SetDrivers(start.drivers_);
    SetGlobalWrite(start.globalWrite_);
    SetAutoIncrement(start.autoIncrement_);
    SetPaced(start.paced_);
}

void ChainSetup::AdvanceCurrentDriver() {
    if (autoIncrement_ && !globalWrite_) {
        // With 3 drivers, 3 goes to 1; with one, 1 stays 1 and nobody is notified.
        SetCurrentDriver(currentDriver_ == drivers_ ? 1 : currentDriver_ + 1);
    }
}

}  // namespace kld
