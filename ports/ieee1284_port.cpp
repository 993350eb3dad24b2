#include "ports/ieee1284_port.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "ports/ieee1284_library.h"
#include "ports/port_message.h"
#include "protocol/hex_text.h"
#include "protocol/wire.h"

namespace kld {

namespace {

constexpr const char* kDriversFix =
    "load the parallel-port drivers: sudo modprobe parport_pc ppdev";
constexpr const char* kGroupFix =
    "add your user to the lp group: sudo adduser $USER lp, then log in again";

class SystemIeee1284 final : public Ieee1284Library {
public:
    int FindPorts(parport_list& list) override { return ieee1284_find_ports(&list, 0); }
    void FreePorts(parport_list& list) override { ieee1284_free_ports(&list); }
    int Open(parport& port) override {
        int capabilities = 0;
        return ieee1284_open(&port, 0, &capabilities);
    }
    int Close(parport& port) override { return ieee1284_close(&port); }
    int Claim(parport& port) override { return ieee1284_claim(&port); }
    void Release(parport& port) override { ieee1284_release(&port); }
    void WriteData(parport& port, std::uint8_t value) override {
        ieee1284_write_data(&port, value);
    }
    int ReadData(parport& port) override { return ieee1284_read_data(&port); }
    int ReadStatus(parport& port) override { return ieee1284_read_status(&port); }
    int ReadControl(parport& port) override { return ieee1284_read_control(&port); }
    int DeviceAccess(const char* path) override {
        return ::access(path, R_OK | W_OK) == 0 ? 0 : errno;
    }
    bool RunsAsRoot() const override { return ::geteuid() == 0; }
};

std::string Hex(unsigned long value) { return HexText(value) + "h"; }

// "LPT1 378h", or "the parallel port 3BCh" for an address without an LPT name.
std::string PortName(std::uint16_t base) {
    const bool named = base == wire::kLpt1Base || base == wire::kLpt2Base;
    return (named ? "" : "the parallel ") + wire::PortName(base);
}

std::string CodeText(int code) {
    switch (code) {
        case E1284_NOTIMPL:
            return "E1284_NOTIMPL: not implemented by the library";
        case E1284_NOTAVAIL:
            return "E1284_NOTAVAIL: not available on this system";
        case E1284_NOMEM:
            return "E1284_NOMEM: out of memory";
        case E1284_INIT:
            return "E1284_INIT: the port could not be initialised";
        case E1284_SYS:
            return "E1284_SYS: the system refused the access";
        case E1284_INVALIDPORT:
            return "E1284_INVALIDPORT: invalid port";
        default:
            return "libieee1284 error " + std::to_string(code);
    }
}

// The device file of a port the system lists. The library leaves the file name empty for
// a port whose file it could not open; the port's name (parport0) still names the file.
std::string DeviceFile(const parport& port) {
    if (port.filename != nullptr && *port.filename != '\0') {
        return port.filename;
    }
    const std::string_view name = port.name != nullptr ? port.name : "";
    return name.starts_with("parport") ? "/dev/" + std::string(name) : std::string();
}

// Reached through /dev/port, the machine's whole I/O space: a port the library only guesses
// at a legacy address (it lists such guesses on every PC without a parallel-port driver),
// or one the kernel lists but offers no device file for. Either way no port the system
// offers the bench.
bool IsGuess(const parport& port) {
    return port.filename != nullptr && std::string_view(port.filename) == "/dev/port";
}

PortAvailability Failure(PortAvailability::Availability availability, std::string_view port,
                         std::string_view reason, std::string_view fix) {
    return {availability, CannotBeUsed(port, reason, fix)};
}

}  // namespace

Ieee1284Library& Ieee1284Library::System() {
    static SystemIeee1284 library;
    return library;
}

// The library's port list is held only while a port is open, so that a port the user
// makes available after a failure (a driver loaded, a permission granted) is found on the
// next attempt.
struct Ieee1284Port::Impl {
    Impl(Ieee1284Library& library, std::optional<LptDevice> fixedPort)
        : lib(library), fixed(std::move(fixedPort)) {}

    // A probe and an access take a port by one rule, so that a port called unusable is
    // never written: a port the library only guesses is absent, unless root insisted on
    // its address with unlisted=yes.
    PortAvailability Open(std::uint16_t base);
    void Close();
    // The selected port, opened and claimed when it is not yet.
    parport& Selected();
    [[noreturn]] void ThrowAccessFailure(std::string_view what, int code) const;
    // The port as messages name it: "LPT1 378h", "the parallel port /dev/parport1".
    std::string Name(std::uint16_t wanted) const;

    Ieee1284Library& lib;
    // The one port driven for the whole run, whatever address is written to.
    std::optional<LptDevice> fixed;
    parport_list list{};
    parport* port = nullptr;
    std::uint16_t base = 0;
    std::uint16_t selected = wire::kLpt1Base;

private:
    PortAvailability OpenFailure(std::uint16_t wanted, const parport& found, int code);
    std::string GroupFix() const;
    std::string PortsFound() const;
    int ListedCount() const;
    // The fix for a port that is not there: with no parallel port listed at all, what the
    // computer may have instead; otherwise `fix`.
    std::string AbsentFix(std::string fix) const;
    bool IsWanted(const parport& candidate, std::uint16_t wanted) const;
    PortAvailability Unlisted(std::uint16_t wanted, unsigned long address) const;
};

std::string Ieee1284Port::Impl::Name(std::uint16_t wanted) const {
    if (!fixed) {
        return PortName(wanted);
    }
    if (fixed->unlisted) {
        return "the I/O address " + Hex(fixed->base) + " (unlisted=yes)";
    }
    return fixed->device.empty() ? "the parallel port at " + Hex(fixed->base)
                                 : "the parallel port " + fixed->device;
}

bool Ieee1284Port::Impl::IsWanted(const parport& candidate, std::uint16_t wanted) const {
    if (!fixed) {
        return candidate.base_addr == wanted;
    }
    if (fixed->device.empty()) {
        return candidate.base_addr == fixed->base;
    }
    // A device file names a port the system lists; /dev/port names every address at once.
    if (IsGuess(candidate)) {
        return false;
    }
    const std::string_view file = candidate.filename != nullptr ? candidate.filename : "";
    const std::string_view name = candidate.name != nullptr ? candidate.name : "";
    return fixed->device == file || fixed->device == name ||
           (!name.empty() && fixed->device == "/dev/" + std::string(name));
}

int Ieee1284Port::Impl::ListedCount() const {
    int count = 0;
    for (int i = 0; i < list.portc; ++i) {
        count += IsGuess(*list.portv[i]) ? 0 : 1;
    }
    return count;
}

std::string Ieee1284Port::Impl::AbsentFix(std::string fix) const {
    if (ListedCount() > 0) {
        return fix;
    }
    return "this computer has no parallel port the system lists: kldctl ports shows what it "
           "has; drive the chain through an FTDI adapter (--port ftdi) or GPIO lines (--port "
           "gpio), or rehearse on the simulated chain (--port sim); " +
           fix;
}

// The ports the system lists, each as lpt: takes it; never the library's guesses at the
// legacy addresses, which it lists on every PC.
std::string Ieee1284Port::Impl::PortsFound() const {
    std::string found;
    int count = 0;
    for (int i = 0; i < list.portc; ++i) {
        const parport& listed = *list.portv[i];
        if (IsGuess(listed)) {
            continue;
        }
        found += count++ == 0 ? "" : ", ";
        if (const std::string file = DeviceFile(listed); !file.empty()) {
            found += file + " at ";
        }
        found += Hex(listed.base_addr);
    }
    if (count == 0) {
        return "the system lists no parallel port";
    }
    return (count == 1 ? "the system lists one parallel port, " : "the system lists ") + found;
}

// Group advice is for users; root is refused for other reasons.
std::string Ieee1284Port::Impl::GroupFix() const {
    return lib.RunsAsRoot() ? std::string() : std::string(kGroupFix);
}

PortAvailability Ieee1284Port::Impl::OpenFailure(std::uint16_t wanted, const parport& found,
                                                 int code) {
    using enum PortAvailability::Availability;
    const std::string file = DeviceFile(found);
    if (file.starts_with("/dev/parport")) {
        const int error = lib.DeviceAccess(file.c_str());
        if (error == ENOENT) {
            return Failure(Unusable, Name(wanted), file + " does not exist",
                           "load the ppdev module: sudo modprobe ppdev");
        }
        if (error == EACCES || error == EPERM) {
            return Failure(Unusable, Name(wanted), "no permission to use " + file,
                           lib.RunsAsRoot() ? "check what denies root the device (ls -l " + file +
                                                  ", the security policy)"
                                            : GroupFix());
        }
    }
    // Without ppdev the library falls back on direct I/O, which only root may do.
    const std::string groupFix = GroupFix();
    return Failure(Unusable, Name(wanted), "it could not be opened (" + CodeText(code) + ")",
                   std::string(kDriversFix) + (groupFix.empty() ? "" : ", then " + groupFix));
}

// Why a port the library only guesses is not driven, and what would make it a port the
// system lists.
PortAvailability Ieee1284Port::Impl::Unlisted(std::uint16_t wanted, unsigned long address) const {
    const std::string groupFix = GroupFix();
    std::string fix = "if this computer has a parallel port there, " + std::string(kDriversFix) +
                      (groupFix.empty() ? "" : ", then " + groupFix);
    if (fixed) {
        fix += "; or name a port the system lists (kldctl ports shows them)";
    }
    return Failure(PortAvailability::Availability::Absent, Name(wanted),
                   "the system lists no parallel port at " + Hex(address) +
                       " (the port library only guesses one at that legacy address; " +
                       PortsFound() + ")",
                   AbsentFix(fix));
}

PortAvailability Ieee1284Port::Impl::Open(std::uint16_t wanted) {
    using enum PortAvailability::Availability;
    Close();
    const int listed = lib.FindPorts(list);
    if (listed != E1284_OK) {
        list = {};
        return Failure(Unusable, Name(wanted),
                       "the list of parallel ports could not be read (" + CodeText(listed) + ")",
                       kDriversFix);
    }
    parport* found = nullptr;
    for (int i = 0; i < list.portc && found == nullptr; ++i) {
        if (IsWanted(*list.portv[i], wanted)) {
            found = list.portv[i];
        }
    }
    if (found == nullptr) {
        PortAvailability absent =
            fixed ? Failure(Absent, Name(wanted),
                            "the system lists no such parallel port (" + PortsFound() + ")" +
                                (fixed->unlisted
                                     ? "; an address it does not list is reached only at "
                                       "378h, 278h and 3BCh, and only while no parallel-port "
                                       "driver is loaded"
                                     : ""),
                            "name a port the system lists (kldctl ports shows them), as "
                            "lpt:/dev/parportN or lpt:0xBASE; a PCIe card's port is listed "
                            "once the drivers are loaded: " +
                                std::string(kDriversFix))
                  : Failure(Absent, Name(wanted),
                            "this computer has no parallel port at " + Hex(wanted) + " (" +
                                PortsFound() + ")",
                            AbsentFix("choose a port that exists, or enable the port in the "
                                      "BIOS setup and " +
                                      std::string(kDriversFix)));
        lib.FreePorts(list);
        return absent;
    }
    if (IsGuess(*found) && !(fixed && fixed->unlisted)) {
        PortAvailability absent = Unlisted(wanted, found->base_addr);
        lib.FreePorts(list);
        return absent;
    }
    const int opened = lib.Open(*found);
    if (opened != E1284_OK) {
        PortAvailability refused = OpenFailure(wanted, *found, opened);
        lib.FreePorts(list);
        return refused;
    }
    const int claimed = lib.Claim(*found);
    if (claimed != E1284_OK) {
        lib.Close(*found);
        lib.FreePorts(list);
        return Failure(Unusable, Name(wanted),
                       "another driver or program holds the port (" + CodeText(claimed) + ")",
                       "close the program that uses the port, or unload the printer driver: "
                       "sudo rmmod lp");
    }
    port = found;
    base = wanted;
    return {Usable, {}};
}

void Ieee1284Port::Impl::Close() {
    if (port == nullptr) {
        return;
    }
    lib.Release(*port);
    lib.Close(*port);
    lib.FreePorts(list);
    port = nullptr;
}

parport& Ieee1284Port::Impl::Selected() {
    if (port == nullptr || (base != selected && !fixed)) {
        PortAvailability opened = Open(selected);
        if (opened.availability != PortAvailability::Availability::Usable) {
            throw PortError(opened.reason);
        }
        base = selected;
    }
    return *port;
}

void Ieee1284Port::Impl::ThrowAccessFailure(std::string_view what, int code) const {
    // Through ppdev the library answers E1284_NOTAVAIL only when the kernel refuses a
    // register access of a port that was claimed: the port itself has gone.
    if (code == E1284_NOTAVAIL) {
        throw PortError(CannotBeUsed(
            Name(base),
            "the device went away during the run: its " + std::string(what) +
                " no longer answers (unplugged, or its driver unloaded), so the last frames "
                "may not have reached the chain",
            "connect the adapter again or load its drivers again (sudo modprobe parport_pc "
            "ppdev), then run again"));
    }
    throw PortError(CannotBeUsed(
        Name(base),
        std::string("its ") + std::string(what) + " could not be read (" + CodeText(code) + ")",
        "use the port through the ppdev driver: sudo modprobe ppdev"));
}

Ieee1284Port::Ieee1284Port() : Ieee1284Port(Ieee1284Library::System()) {}

Ieee1284Port::Ieee1284Port(Ieee1284Library& library)
    : impl_(std::make_unique<Impl>(library, std::nullopt)) {}

Ieee1284Port::Ieee1284Port(const LptDevice& fixed)
    : Ieee1284Port(fixed, Ieee1284Library::System()) {}

Ieee1284Port::Ieee1284Port(const LptDevice& fixed, Ieee1284Library& library)
    : impl_(std::make_unique<Impl>(library, fixed)) {
    // Writing where no driver owns the address can upset whatever sits there; only root
    // can, and only root may ask for it.
    if (fixed.unlisted && !library.RunsAsRoot()) {
        throw PortTextError(CannotBeUsed(
            impl_->Name(fixed.base),
            "unlisted=yes lets root alone drive an address the system does not list as a "
            "parallel port, and this program does not run as root",
            "name a port the system lists (kldctl ports shows them), or load the parallel-port "
            "drivers so that the system lists it: sudo modprobe parport_pc ppdev"));
    }
    // Opened at once, so that a port the system lacks is reported before the first frame.
    impl_->Selected();
}

Ieee1284Port::~Ieee1284Port() { Release(); }

void Ieee1284Port::SelectBase(std::uint16_t base) { impl_->selected = base; }

void Ieee1284Port::Write(std::uint8_t lines) { impl_->lib.WriteData(impl_->Selected(), lines); }

std::uint8_t Ieee1284Port::Read() {
    Impl& state = *impl_;
    const int status = state.lib.ReadStatus(state.Selected());
    if (status < 0) {
        state.ThrowAccessFailure("status register", status);
    }
    // The library reports the status lines as levels; the register inverts BUSY (bit 7).
    // Paper Out (bit 5, DOUT) is not inverted either way: it is the level of pin 12.
    return static_cast<std::uint8_t>((status ^ S1284_INVERTED) & 0xF8);
}

std::uint8_t Ieee1284Port::ReadDataRegister() {
    Impl& state = *impl_;
    const int data = state.lib.ReadData(state.Selected());
    if (data < 0) {
        state.ThrowAccessFailure("data register", data);
    }
    return static_cast<std::uint8_t>(data);
}

std::uint8_t Ieee1284Port::ReadControlRegister() {
    Impl& state = *impl_;
    const int control = state.lib.ReadControl(state.Selected());
    if (control < 0) {
        state.ThrowAccessFailure("control register", control);
    }
    // The library reports the control lines as levels; the register inverts three.
    return static_cast<std::uint8_t>(control ^ C1284_INVERTED);
}

// The library's data write says nothing when the port has gone, so each complete frame is
// followed by one read of the data register, which does, rather than a check per line
// change that would slow the link.
void Ieee1284Port::Flush() {
    Impl& state = *impl_;
    if (state.port == nullptr) {
        return;
    }
    if (const int data = state.lib.ReadData(*state.port); data < 0) {
        state.ThrowAccessFailure("data register", data);
    }
}

void Ieee1284Port::Release() { impl_->Close(); }

PortAvailability Ieee1284Port::Probe(std::uint16_t baseAddress) {
    return Probe(baseAddress, Ieee1284Library::System());
}

PortAvailability Ieee1284Port::Probe(std::uint16_t baseAddress, Ieee1284Library& library) {
    Impl probe(library, std::nullopt);
    PortAvailability result = probe.Open(baseAddress);
    probe.Close();
    return result;
}

std::vector<OfferedPort> ScanParallelPorts(Ieee1284Library& library, std::string& note) {
    parport_list list{};
    if (const int listed = library.FindPorts(list); listed != E1284_OK) {
        note = "the parallel ports could not be listed (" + CodeText(listed) + "); " + kDriversFix;
        return {};
    }
    std::vector<OfferedPort> offered;
    for (int i = 0; i < list.portc; ++i) {
        const parport& port = *list.portv[i];
        if (IsGuess(port)) {
            continue;
        }
        const std::string file = port.filename != nullptr ? port.filename : "";
        const std::string base = Hex(port.base_addr);
        std::string description = "base address " + base;
        description += file.empty() ? "" : ", " + file;
        if (port.base_addr == wire::kLpt1Base || port.base_addr == wire::kLpt2Base) {
            description += "; also --port lpt --lpt " +
                           std::string(port.base_addr == wire::kLpt1Base ? "1" : "2");
        }
        const LptDevice device = file.starts_with("/dev/")
                                     ? LptDevice{file}
                                     : LptDevice{"", static_cast<std::uint16_t>(port.base_addr)};
        offered.push_back({LptDeviceText(device), description});
    }
    library.FreePorts(list);
    return offered;
}

std::unique_ptr<PortIo> OpenLptDevice(const LptDevice& device) {
    return std::make_unique<Ieee1284Port>(device);
}

std::vector<OfferedPort> ListLptDevices(std::string& note) {
    return ScanParallelPorts(Ieee1284Library::System(), note);
}

}  // namespace kld
