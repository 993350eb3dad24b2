/*
 * Wraps a umockdev test bed so that programs started from a test find emulated devices and have
 * their ioctls answered by C++ handlers. AttachIoctl stores a handler and hooks it to a node; when
 * a program makes an ioctl there, HandleIoctl wraps it in an IoctlCall, runs the handler and makes
 * sure the call ends with an answer. Devices, files and handlers have to be in place before Run or
 * RunOnTerminal starts a program that needs them. GLib failures arrive as GError objects and leave
 * as std::runtime_error.
 */
#include "tests/support/device_testbed.h"

#include <sys/ioctl.h>
#include <umockdev.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace kld::testing {

namespace {

// Takes over the error and frees it, so the caller's pointer must not be used afterwards. The text
// is copied first because it lives inside the error.
std::string TakeMessage(GError* error) {
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

// The environment of a program run under the test bed: umockdev's library preloaded,
// and AddressSanitizer told that a library before its own is expected.
std::vector<std::string> PreloadedEnvironment(const std::string& extraPreload) {
    std::string preload = "libumockdev-preload.so.0";
    // The dynamic loader loads preloads from left to right. With extraPreload "a.so" and an
    // inherited "b.so" the result is "a.so:libumockdev-preload.so.0:b.so".
    if (!extraPreload.empty()) {
        preload = extraPreload + ":" + preload;
    }
    std::string asan = "verify_asan_link_order=0";
    std::vector<std::string> environment;
    for (const std::string& entry : CurrentEnvironment()) {
        const std::string_view variable(entry);
        if (variable.starts_with("LD_PRELOAD=")) {
            preload += ":" + std::string(variable.substr(11));
        } else if (variable.starts_with("ASAN_OPTIONS=")) {
            // Inherited options go first: AddressSanitizer lets a later setting override an
            // earlier one, so the link order check stays off whatever was inherited.
            asan = std::string(variable.substr(13)) + ":" + asan;
        } else {
            environment.emplace_back(variable);
        }
    }
    environment.push_back("LD_PRELOAD=" + preload);
    environment.push_back("ASAN_OPTIONS=" + asan);
    return environment;
}

// Signal callback; data is the Handler pointer that AttachIoctl registered.
gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
    IoctlCall call(client);
    // No exception may cross umockdev's C frames: the program sees an I/O error instead.
    try {
        (*static_cast<DeviceTestbed::Handler*>(data))(call);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "emulated device: %s\n", error.what());
        if (!call.Completed()) {
            call.Complete(-1, EIO);
        }
    }
    if (!call.Completed()) {
        call.Complete(-1, ENOTTY);
    }
    // TRUE tells umockdev that the ioctl has been dealt with, so it looks for no other answer.
    return TRUE;
}

}  // namespace

unsigned long IoctlCall::Request() const { return umockdev_ioctl_client_get_request(client_); }

// The length comes from the size field encoded in the request number, so a request that encodes no
// size yields no bytes even if its argument points to something.
std::vector<std::uint8_t> IoctlCall::In() const {
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client_), 0,
                                                          _IOC_SIZE(Request()), &error);
    if (data == nullptr) {
        throw std::runtime_error("ioctl argument unreadable: " + TakeMessage(error));
    }
    std::vector<std::uint8_t> bytes(data->data, data->data + data->data_len);
    umockdev_ioctl_data_unref(data);
    return bytes;
}

// Here the length is that of the bytes, not the size in the request. The handlers call this before
// Complete, which sends the program its answer.
void IoctlCall::Out(const std::vector<std::uint8_t>& bytes) {
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client_), 0,
                                                          bytes.size(), &error);
    if (data == nullptr) {
        throw std::runtime_error("ioctl argument unwritable: " + TakeMessage(error));
    }
    std::vector<std::uint8_t> copy = bytes;
    umockdev_ioctl_data_update(data, 0, copy.data(), static_cast<gint>(copy.size()));
    umockdev_ioctl_data_unref(data);
}

// The flag is what keeps HandleIoctl from answering a second time once the handler has done so.
void IoctlCall::Complete(long result, int error) {
    umockdev_ioctl_client_complete(client_, result, error);
    completed_ = true;
}

DeviceTestbed::DeviceTestbed() : testbed_(umockdev_testbed_new()) {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
    // Where the real /dev/port would let the parallel-port library reach the machine's own
    // I/O ports, a folder stands: it cannot be opened for writing.
    std::filesystem::create_directories(root_ / "dev" / "port");
}

// The GLib objects go first, while the handlers they point to still exist: handlers_ is destroyed
// after this body. The error_code form of remove_all keeps a failed removal from throwing out of a
// destructor.
DeviceTestbed::~DeviceTestbed() {
    g_object_unref(testbed_);
    for (UMockdevIoctlBase* base : bases_) {
        g_object_unref(base);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void DeviceTestbed::AddDevice(std::string_view description) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, std::string(description).c_str(), &error)) {
        throw std::runtime_error("umockdev device: " + TakeMessage(error));
    }
}

void DeviceTestbed::AddFile(const std::filesystem::path& relative, std::string_view content) {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

void DeviceTestbed::AttachIoctl(const std::string& devnode, Handler handler) {
    auto& stored = handlers_[devnode];
    // The handler lives on the heap so that its address, handed to the signal below, stays the
    // same whatever happens to the map.
    stored = std::make_unique<Handler>(std::move(handler));
    UMockdevIoctlBase* base = umockdev_ioctl_base_new();
    // Recorded before the attach, so that the destructor releases the object even when attaching
    // throws.
    bases_.push_back(base);
    g_signal_connect(base, "handle-ioctl", G_CALLBACK(HandleIoctl), stored.get());
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, devnode.c_str(), base, &error)) {
        throw std::runtime_error("umockdev ioctl handler for " + devnode + ": " +
                                 TakeMessage(error));
    }
}

ProgramRun DeviceTestbed::Run(const std::string& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& folder, std::string_view input,
                              const std::string& extraPreload) const {
    // By convention the program's own name is argv[0]; its arguments follow.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, folder, input, PreloadedEnvironment(extraPreload), root_);
}

TerminalRun DeviceTestbed::RunOnTerminal(const std::string& program,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& folder,
                                         std::string_view input,
                                         const std::string& extraPreload) const {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return TerminalRun(argv, folder, input, PreloadedEnvironment(extraPreload), root_);
}

}  // namespace kld::testing
