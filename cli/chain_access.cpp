#include "cli/chain_access.h"

#include <string>

#include "protocol/wire.h"
#include "serial_link/serial_link.h"

namespace kld::cli {
namespace {

// The link takes bytes as eight binary characters, most significant bit first.
std::string BinText(std::uint8_t value) {
    std::string text(8, '0');
    for (int bit = 0; bit < 8; ++bit) {
        if ((value & (0x80 >> bit)) != 0) {
            text[static_cast<std::size_t>(bit)] = '1';
        }
    }
    return text;
}

std::uint8_t FromBinText(const std::string& text) {
    std::uint8_t value = 0;
    for (const char bit : text) {
        value = static_cast<std::uint8_t>((value << 1) | (bit == '1' ? 1 : 0));
    }
    return value;
}

class FixedPace final : public FastModeSwitch {
public:
    explicit FixedPace(bool paced) : fast_(!paced) {}
    bool IsFast() const override { return fast_; }

private:
    bool fast_;
};

class LinkChainAccess final : public ChainAccess {
public:
    LinkChainAccess(PortIo& port, const LinkSetup& setup)
        : pace_(setup.paced), link_(port, ticks_, pace_) {
        link_.PortAddress = static_cast<std::int16_t>(setup.portBase);
        SetChainLength(setup.drivers);
    }

    void SetChainLength(int drivers) override {
        link_.NumDrivers = static_cast<std::int16_t>(drivers);
    }

    void Write(int driver, std::uint8_t address, std::uint8_t data) override {
        Address(driver);
        link_.WriteRegister(BinText(address), BinText(data));
    }

    std::uint8_t Read(int driver, std::uint8_t address) override {
        Address(driver);
        const auto request = static_cast<std::uint8_t>(address | wire::kReadRequest);
        return FromBinText(link_.ReadRegister(BinText(request)));
    }

    void StreamNoOps(std::chrono::nanoseconds duration) override {
        const std::string address = BinText(wire::kNoOpAddress);
        const std::string data = BinText(wire::kNoOpData);
        const auto end = std::chrono::steady_clock::now() + duration;
        do {
            link_.WriteRegister(address, data);
        } while (std::chrono::steady_clock::now() < end);
    }

private:
    void Address(int driver) {
        link_.GlobalWrite = driver == kAllDrivers;
        if (driver != kAllDrivers) {
            link_.CurrentDriver = static_cast<std::int16_t>(driver);
        }
    }

    SteadyTickCounter ticks_;
    FixedPace pace_;
    SerialLink link_;
};

}  // namespace

std::unique_ptr<ChainAccess> MakeLinkAccess(PortIo& port, const LinkSetup& setup) {
    return std::make_unique<LinkChainAccess>(port, setup);
}

}  // namespace kld::cli
