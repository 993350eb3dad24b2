#include "ports/ftdi_kind.h"
#include "ports/gpio_kind.h"
#include "ports/lpt_kind.h"
#include "ports/port_message.h"

// The Windows build drives parallel ports through the port-I/O DLL only, by LPT1/LPT2
// address: the adapter kinds are read as anywhere else and refused when opened.
namespace kld {

namespace {

[[noreturn]] void RefuseAdapter(const std::string& name) {
    throw PortError(CannotBeUsed("The port " + name,
                                 "the Windows build has no lpt:, ftdi or gpio ports",
                                 "use --port lpt or auto with dlportio.dll, or the Linux build "
                                 "for USB and GPIO adapters"));
}

}  // namespace

std::unique_ptr<PortIo> OpenLptDevice(const LptDevice& device) {
    RefuseAdapter(LptDeviceText(device));
}

std::unique_ptr<PortIo> OpenFtdi(const FtdiSelection& selection) {
    RefuseAdapter(FtdiSelectionText(selection));
}

std::unique_ptr<PortIo> OpenGpio(const GpioSelection& selection) {
    RefuseAdapter(GpioSelectionText(selection));
}

std::vector<OfferedPort> ListLptDevices(std::string& note) {
    note =
        "on Windows the port-I/O library lists no ports: the parallel port is LPT1 or LPT2 "
        "(--port lpt with --lpt 1 or --lpt 2)";
    return {};
}

std::vector<OfferedPort> ListFtdi(std::string& note) {
    note = "the FTDI adapters are driven by the Linux build only";
    return {};
}

std::vector<OfferedPort> ListGpio(std::string& note) {
    note = "the GPIO adapters are driven by the Linux build only";
    return {};
}

}  // namespace kld
