#pragma once

#include <ieee1284.h>

#include <cstdint>

namespace kld {

// The libieee1284 calls that Ieee1284Port makes, behind one small interface so that a
// test can play a machine's ports: ports that are missing, refused or held elsewhere.
// Results follow the library: negative values are E1284_* codes.
class Ieee1284Library {
public:
    virtual ~Ieee1284Library() = default;

    virtual int FindPorts(parport_list& list) = 0;
    virtual void FreePorts(parport_list& list) = 0;
    virtual int Open(parport& port) = 0;
    virtual int Close(parport& port) = 0;
    virtual int Claim(parport& port) = 0;
    virtual void Release(parport& port) = 0;
    virtual void WriteData(parport& port, std::uint8_t value) = 0;
    virtual int ReadData(parport& port) = 0;
    virtual int ReadStatus(parport& port) = 0;
    virtual int ReadControl(parport& port) = 0;
    // 0 when the device file can be read and written, otherwise the errno that says why
    // not; explains a refused open, which the library reports only as E1284_INIT.
    virtual int DeviceAccess(const char* path) = 0;
    // Whether the program runs as root, to whom advice about groups does not apply.
    virtual bool RunsAsRoot() const = 0;

    // The installed library itself.
    static Ieee1284Library& System();
};

}  // namespace kld
