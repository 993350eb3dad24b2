/*
 * Emulates a GPIO character device with a simulated driver chain on its lines, answering the
 * line-handle ioctls. RequestLines reserves lines under a handle number, a bind call ties an open
 * file to that number, and set and get calls on that file then drive the chain or read DOUT.
 * Closing the file releases the lines. Ioctls arrive on umockdev's thread, so one mutex guards the
 * state they share with the test's own calls.
 */
#include "tests/support/emulated_gpio.h"

#include <cerrno>
#include <cstring>

#include "protocol/wire.h"

namespace kld::testing {

namespace {

// Accepts any length: missing bytes stay zero and extra ones are dropped.
template <typename Struct>
Struct FromBytes(const std::vector<std::uint8_t>& bytes) {
    Struct value{};
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}

template <typename Struct>
std::vector<std::uint8_t> ToBytes(const Struct& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    return {bytes, bytes + sizeof value};
}

// Clears the whole field and copies at most N - 1 characters, so the text is cut if too long but
// stays terminated.
template <std::size_t N>
void Copy(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::strncpy(field, text.c_str(), N - 1);
}

}  // namespace

EmulatedGpioChip::EmulatedGpioChip(DeviceTestbed& testbed, int number, std::string label,
                                   unsigned lines, int drivers, Wiring wiring,
                                   const sim::ChainWiring& chainWiring)
    : number_(number), label_(std::move(label)), lines_(lines), wiring_(wiring), chain_(drivers) {
    chain_.SetWiring(chainWiring);
    const std::string name = "gpiochip" + std::to_string(number);
    const std::string dev = "254:" + std::to_string(number);
    // libgpiod checks the node against the sysfs dev attribute, newline included.
    testbed.AddDevice("P: /devices/platform/soc/gpio." + std::to_string(number) + "/" + name +
                      "\nN: " + name + "=00\nE: SUBSYSTEM=gpio\nE: DEVNAME=/dev/" + name +
                      "\nE: MAJOR=254\nE: MINOR=" + std::to_string(number) + "\nA: dev=" + dev +
                      "\\n\n");
    // The handler captures this object, which therefore has to outlive any program using the node.
    testbed.AttachIoctl("/dev/" + name, [this](IoctlCall& call) { Answer(call); });
}

// Makes a line look taken by someone else: a request for it fails with EBUSY, and its line info
// names the consumer.
void EmulatedGpioChip::Hold(unsigned line, std::string consumer) {
    std::lock_guard lock(mutex_);
    consumers_[line] = std::move(consumer);
}

// Counts set-value calls. The default values given with a line request are not among them.
void EmulatedGpioChip::VanishAfterWrites(int writes) {
    std::lock_guard lock(mutex_);
    vanishAt_ = writes;
}

std::vector<std::uint8_t> EmulatedGpioChip::LineWrites() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

int EmulatedGpioChip::DoutReads() const {
    std::lock_guard lock(mutex_);
    return doutReads_;
}

// Adds up the lines of open handles, so lines taken through Hold are left out. Zero after the
// program has ended means it gave its lines back.
int EmulatedGpioChip::HeldByProgram() const {
    std::lock_guard lock(mutex_);
    int held = 0;
    for (const auto& [handle, request] : handles_) {
        held += static_cast<int>(request.offsets.size());
    }
    return held;
}

std::vector<unsigned long> EmulatedGpioChip::UnknownRequests() const {
    std::lock_guard lock(mutex_);
    return unknown_;
}

void EmulatedGpioChip::Answer(IoctlCall& call) {
    std::lock_guard lock(mutex_);
    // A closed file gives its lines back, the chip gone or not.
    if (call.Request() == kCloseLineHandle) {
        Close(call.Client());
        call.Complete(0);
        return;
    }
    if (vanishAt_ >= 0 && static_cast<int>(writes_.size()) >= vanishAt_) {
        call.Complete(-1, ENODEV);
        return;
    }
    // Looks up which line request this file belongs to; a file that was not bound, such as the
    // chip's own, has none.
    const auto bound = bound_.find(call.Client());
    switch (call.Request()) {
        case GPIO_GET_CHIPINFO_IOCTL: {
            gpiochip_info info{};
            Copy(info.name, "gpiochip" + std::to_string(number_));
            Copy(info.label, label_);
            info.lines = lines_;
            call.Out(ToBytes(info));
            break;
        }
        case GPIO_GET_LINEINFO_IOCTL:
            LineInfo(call);
            return;
        case GPIO_GET_LINEHANDLE_IOCTL:
            RequestLines(call);
            return;
        case kBindLineHandle: {
            // The number is the one RequestLines returned in the fd field. From here on, calls on
            // this file act on that request's lines.
            const auto handle = FromBytes<std::uint32_t>(call.In());
            if (handles_.count(handle) == 0) {
                call.Complete(-1, EINVAL);
                return;
            }
            bound_[call.Client()] = handle;
            break;
        }
        case GPIOHANDLE_SET_LINE_VALUES_IOCTL: {
            // Values can only be set through an output request's own file.
            if (bound == bound_.end() || !handles_.at(bound->second).output) {
                // ENOTTY when the file is no line request at all, EPERM when it is one for inputs.
                call.Complete(-1, bound == bound_.end() ? ENOTTY : EPERM);
                return;
            }
            const auto data = FromBytes<gpiohandle_data>(call.In());
            SetValues(handles_.at(bound->second), data.values);
            // One entry per call, holding the levels of all wired outputs and not just the lines
            // set by this call.
            writes_.push_back(levels_);
            break;
        }
        case GPIOHANDLE_GET_LINE_VALUES_IOCTL: {
            if (bound == bound_.end()) {
                call.Complete(-1, ENOTTY);
                return;
            }
            gpiohandle_data data{};
            const LineHandle& handle = handles_.at(bound->second);
            for (std::size_t i = 0; i < handle.offsets.size(); ++i) {
                // Values are reported in the order the lines were requested. Lines other than DOUT
                // read as 0 and do not count as DOUT reads.
                if (handle.offsets[i] == wiring_.dout) {
                    ++doutReads_;
                    data.values[i] = chain_.Dout() ? 1 : 0;
                }
            }
            call.Out(ToBytes(data));
            break;
        }
        default:
            unknown_.push_back(call.Request());
            // Returns without completing the call, so HandleIoctl answers ENOTTY; the cases that
            // break out of the switch succeed below.
            return;
    }
    call.Complete(0);
}

void EmulatedGpioChip::LineInfo(IoctlCall& call) {
    // The caller fills in just the line offset; the rest of the structure is the answer.
    auto info = FromBytes<gpioline_info>(call.In());
    if (info.line_offset >= lines_) {
        call.Complete(-1, EINVAL);
        return;
    }
    info.flags = 0;
    Copy(info.name, "GPIO" + std::to_string(info.line_offset));
    Copy(info.consumer, "");
    if (const auto held = consumers_.find(info.line_offset); held != consumers_.end()) {
        // Set for any line with a consumer, including those the program itself has requested,
        // since RequestLines records them in the same map.
        info.flags |= GPIOLINE_FLAG_KERNEL;
        Copy(info.consumer, held->second);
    }
    for (const auto& [number, handle] : handles_) {
        for (const unsigned offset : handle.offsets) {
            if (offset == info.line_offset && handle.output) {
                info.flags |= GPIOLINE_FLAG_IS_OUT;
            }
        }
    }
    call.Out(ToBytes(info));
    call.Complete(0);
}

// All or nothing: each offset is checked before the first line is marked as taken, so a refused
// request leaves no line held.
void EmulatedGpioChip::RequestLines(IoctlCall& call) {
    auto request = FromBytes<gpiohandle_request>(call.In());
    if (request.lines == 0 || request.lines > GPIOHANDLES_MAX) {
        call.Complete(-1, EINVAL);
        return;
    }
    LineHandle handle;
    handle.output = (request.flags & GPIOHANDLE_REQUEST_OUTPUT) != 0;
    for (unsigned i = 0; i < request.lines; ++i) {
        const unsigned offset = request.lineoffsets[i];
        if (offset >= lines_) {
            call.Complete(-1, EINVAL);
            return;
        }
        if (consumers_.count(offset) != 0) {
            call.Complete(-1, EBUSY);
            return;
        }
        handle.offsets.push_back(offset);
    }
    for (const unsigned offset : handle.offsets) {
        consumers_[offset] = request.consumer_label;
    }
    if (handle.output) {
        // The chain sees the default levels as part of the request, before the program sets a
        // value. They are not added to writes_.
        SetValues(handle, request.default_values);
    }
    const std::uint32_t number = nextHandle_++;
    handles_[number] = handle;
    // A handle number stands in the field for the file descriptor; the bind call later presents
    // it.
    request.fd = static_cast<int>(number);
    call.Out(ToBytes(request));
    call.Complete(0);
}

void EmulatedGpioChip::SetValues(const LineHandle& handle, const std::uint8_t* values) {
    for (std::size_t i = 0; i < handle.offsets.size(); ++i) {
        const unsigned offset = handle.offsets[i];
        // A line not wired to the chain gets bit 0, which leaves the levels as they are.
        const std::uint8_t bit = offset == wiring_.clk    ? wire::kClk
                                 : offset == wiring_.load ? wire::kLoadCs
                                 : offset == wiring_.din  ? wire::kDin
                                                          : 0;
        levels_ = values[i] != 0 ? (levels_ | bit) : (levels_ & ~bit);
    }
    // Driven once after all lines are updated, so the chain sees them change together. Setting CLK
    // and DIN high and LOAD low in one call gives one new state with no steps between; lines
    // outside the handle keep their level.
    chain_.Drive(levels_);
}

void EmulatedGpioChip::Close(UMockdevIoctlClient* client) {
    const auto bound = bound_.find(client);
    // A file without a line request, such as the chip's own, has nothing to give back.
    if (bound == bound_.end()) {
        return;
    }
    // Closing a request's file gives its lines back.
    for (const unsigned offset : handles_.at(bound->second).offsets) {
        consumers_.erase(offset);
    }
    // Comes after the loop, which still needs the handle's offsets, and before the binding that
    // holds its number is erased.
    handles_.erase(bound->second);
    bound_.erase(bound);
}

}  // namespace kld::testing
