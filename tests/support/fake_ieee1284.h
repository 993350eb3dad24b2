#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "ports/ieee1284_library.h"

namespace kld::testing {

struct FakeParport {
    unsigned long base;
    const char* filename;
    // The library's name of the port, when it differs from the device file's: a port whose
    // file it could not open is listed as "parport0" with an empty file name.
    const char* name = nullptr;
};

// Plays the library on a machine with the given ports. Every call is logged, and every
// find, open and claim must be undone by its free, close and release. With a chain wired
// to it, the data lines drive the chain and Paper Out (pin 12) shows its DOUT.
class FakeLibrary final : public Ieee1284Library {
public:
    explicit FakeLibrary(std::vector<FakeParport> ports = {{0x378, "/dev/parport0"},
                                                           {0x278, "/dev/parport1"}}) {
        SetPorts(std::move(ports));
    }

    void SetPorts(std::vector<FakeParport> ports) {
        ports_.clear();
        for (const FakeParport& port : ports) {
            // The library names a ppdev port after its device file: parport0.
            const bool ppdev = std::string_view(port.filename).starts_with("/dev/parport");
            const char* name = port.name != nullptr ? port.name
                               : ppdev              ? port.filename + 5
                                                    : "fake";
            ports_.push_back(parport{name, port.base, 0, nullptr, port.filename});
        }
    }

    int FindPorts(parport_list& list) override {
        log.push_back("find");
        if (findResult != E1284_OK) {
            return findResult;
        }
        pointers_.clear();
        for (parport& port : ports_) {
            pointers_.push_back(&port);
        }
        list.portc = static_cast<int>(pointers_.size());
        list.portv = pointers_.data();
        ++listed;
        return E1284_OK;
    }
    void FreePorts(parport_list& list) override {
        log.push_back("free");
        list = {};
        --listed;
    }
    int Open(parport& port) override { return Take("open ", port, openResult, opened); }
    int Close(parport& port) override {
        log.push_back("close " + Hex(port));
        --opened;
        return E1284_OK;
    }
    int Claim(parport& port) override { return Take("claim ", port, claimResult, claimed); }
    void Release(parport& port) override {
        log.push_back("release " + Hex(port));
        --claimed;
    }
    void WriteData(parport& port, std::uint8_t value) override {
        log.push_back("write " + Hex(port) + " " + std::to_string(value));
        if (chain != nullptr) {
            chain->Drive(value);
        }
    }
    int ReadData(parport& port) override {
        log.push_back("data " + Hex(port));
        return data;
    }
    int ReadStatus(parport& port) override {
        log.push_back("status " + Hex(port));
        if (chain != nullptr) {
            return chain->Dout() ? S1284_PERROR : 0;
        }
        return status;
    }
    int ReadControl(parport& port) override {
        log.push_back("control " + Hex(port));
        return control;
    }
    int DeviceAccess(const char* path) override {
        log.push_back("access " + std::string(path));
        return deviceError;
    }
    bool RunsAsRoot() const override { return root; }

    bool Balanced() const { return listed == 0 && opened == 0 && claimed == 0; }

    int findResult = E1284_OK;
    int openResult = E1284_OK;
    int claimResult = E1284_OK;
    int deviceError = 0;
    bool root = false;  // the program runs as root
    int data = 0;
    int status = 0;
    int control = 0;
    std::vector<std::string> log;
    sim::DriverChain* chain = nullptr;

private:
    int Take(const std::string& call, const parport& port, int result, int& held) {
        log.push_back(call + Hex(port));
        held += result == E1284_OK;
        return result;
    }
    static std::string Hex(const parport& port) {
        char text[16];
        std::snprintf(text, sizeof text, "%lXh", port.base_addr);
        return text;
    }

    std::vector<parport> ports_;
    std::vector<parport*> pointers_;
    int listed = 0;
    int opened = 0;
    int claimed = 0;
};

}  // namespace kld::testing
