#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/terminal_run.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace kld::testing {

// One ioctl a program made on an emulated device node, answered by a handler.
class IoctlCall {
public:
    explicit IoctlCall(UMockdevIoctlClient* client) : client_(client) {}

    unsigned long Request() const;
    // The program's connection to the node: the same for every ioctl on one open file.
    // Devices that keep a call's memory past its answer (USB requests) use it directly.
    UMockdevIoctlClient* Client() const { return client_; }
    // The bytes the caller's argument points to (the request's size of them).
    std::vector<std::uint8_t> In() const;
    // Writes `bytes` into the caller's argument.
    void Out(const std::vector<std::uint8_t>& bytes);
    // The answer: the ioctl returns `result`, with errno set to `error` when it is -1.
    void Complete(long result, int error = 0);
    bool Completed() const { return completed_; }

private:
    UMockdevIoctlClient* client_;
    bool completed_ = false;
};

// A umockdev test bed: /dev, /sys and the /proc files it holds are what the programs
// started by Run see, through the unmodified libraries they link, and every ioctl on an
// attached node is answered here, on umockdev's own thread. One test bed at a time; its
// folder is removed when it goes.
class DeviceTestbed {
public:
    DeviceTestbed();
    ~DeviceTestbed();
    DeviceTestbed(const DeviceTestbed&) = delete;
    DeviceTestbed& operator=(const DeviceTestbed&) = delete;

    std::filesystem::path Root() const { return root_; }
    // A device in umockdev's text form ("P: /devices/...", "N: node", "E: KEY=value").
    void AddDevice(std::string_view description);
    // A file below the test bed's root, such as "proc/sys/dev/parport/parport0/irq".
    void AddFile(const std::filesystem::path& relative, std::string_view content);

    using Handler = std::function<void(IoctlCall&)>;
    // Every ioctl on `devnode` ("/dev/parport0") goes to `handler`; a call the handler
    // leaves unanswered fails with ENOTTY, as an unknown request does in the kernel.
    void AttachIoctl(const std::string& devnode, Handler handler);

    // Runs `program` with `arguments` in `folder`, `input` on its standard input, with the
    // umockdev library preloaded (and `extraPreload` before it, when given).
    ProgramRun Run(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& folder, std::string_view input = {},
                   const std::string& extraPreload = {}) const;
    // The same with a pseudo-terminal of the test's as its controlling terminal.
    TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& folder, std::string_view input = {},
                              const std::string& extraPreload = {}) const;

private:
    UMockdevTestbed* testbed_;
    std::filesystem::path root_;
    std::map<std::string, std::unique_ptr<Handler>> handlers_;
    std::vector<UMockdevIoctlBase*> bases_;
};

}  // namespace kld::testing
