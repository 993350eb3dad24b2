#include "chain_setup/chain_setup.h"

#include <utility>

#include "chain_sim/driver_chain.h"
#include "ports/port_router.h"
#include "serial_link/serial_link.h"

namespace kld {

ChainSetup::ChainSetup(SerialLink& link) : link_(link) {
    link_.SetChainLength(drivers_);
    link_.SetCurrentDriver(currentDriver_);
    link_.SetGlobalWrite(globalWrite_);
    link_.SetPaced(!fast_);
}

void ChainSetup::DriveChain(sim::DriverChain& chain) {
    chain_ = &chain;
    chain.FollowSetup(drivers_);
}

void ChainSetup::ConnectRouter(PortRouter& router) {
    router_ = &router;
    router.Select(portBase_);
}

void ChainSetup::AddListener(std::function<void()> listener) {
    listeners_.push_back(std::move(listener));
}

void ChainSetup::Changed() {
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
    if (currentDriver_ > count) {
        currentDriver_ = count;
        link_.SetCurrentDriver(count);
    }
    link_.SetChainLength(count);
    if (chain_ != nullptr) {
        chain_->FollowSetup(count);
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
        link_.SetCurrentDriver(driver);
        Changed();
    }
    return true;
}

void ChainSetup::SetGlobalWrite(bool on) {
    if (on != globalWrite_) {
        globalWrite_ = on;
        link_.SetGlobalWrite(on);
        Changed();
    }
}

void ChainSetup::SetAutoIncrement(bool on) {
    if (on != autoIncrement_) {
        autoIncrement_ = on;
        Changed();
    }
}

void ChainSetup::SetFast(bool fast) {
    if (fast != fast_) {
        fast_ = fast;
        link_.SetPaced(!fast);
        Changed();
    }
}

void ChainSetup::SetPortBase(std::uint16_t base) {
    if (base != portBase_) {
        portBase_ = base;
        if (router_ != nullptr) {
            router_->Select(base);
        }
        Changed();
    }
}

void ChainSetup::AdvanceCurrentDriver() {
    if (autoIncrement_ && !globalWrite_) {
        SetCurrentDriver(currentDriver_ == drivers_ ? 1 : currentDriver_ + 1);
    }
}

}  // namespace kld
