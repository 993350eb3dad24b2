/*
 * Runs the parallel, FTDI and GPIO scans in turn and gathers what they offer, with their notes,
 * into one PortScan.
 */
#include "ports/port_scan.h"

#include "ports/ftdi_library.h"
#include "ports/ftdi_port.h"
#include "ports/gpio_library.h"
#include "ports/gpio_port.h"
#include "ports/ieee1284_library.h"
#include "ports/ieee1284_port.h"

namespace kld {

PortScan ScanPorts() {
    PortScan scan;
    std::string note;
    scan.parallel = ScanParallelPorts(Ieee1284Library::System(), note);
    for (auto [offered, kind] : {std::pair{&scan.ftdi, 0}, std::pair{&scan.gpio, 1}}) {
        if (!note.empty()) {
            scan.notes.push_back(note);
            note.clear();
        }
        *offered = kind == 0 ? ScanFtdi(FtdiLibrary::System(), note)
                             : ScanGpio(GpioLibrary::System(), note);
    }
    // The loop stores a note only before the next scan, so one left by the GPIO scan is still
    // pending here.
    if (!note.empty()) {
        scan.notes.push_back(note);
    }
    return scan;
}

}  // namespace kld
