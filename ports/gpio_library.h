#pragma once

#include <gpiod.h>

#include <string>
#include <vector>

namespace kld {

// One GPIO chip the system has, as its character device shows it.
struct GpioChipInfo {
    std::string path;  // "/dev/gpiochip0"
    std::string name;  // "gpiochip0"; empty when the chip could not be opened
    std::string label;
    unsigned lines = 0;
    int error = 0;  // the errno of a chip that could not be opened, else 0
};

// The libgpiod (1.6 API) calls that GpioPort makes, behind one small interface so that a
// test can play a board's chips: missing, refused, lines held elsewhere, or gone. Calls
// fail as the library's do: -1 or a null pointer, with errno saying why.
class GpioLibrary {
public:
    virtual ~GpioLibrary() = default;

    // Every GPIO character device, opened in turn to read its name, label and size.
    virtual std::vector<GpioChipInfo> Chips() = 0;
    // Whether the program runs as root, to whom advice about groups does not apply.
    virtual bool RunsAsRoot() const = 0;
    virtual gpiod_chip* OpenLookup(const char* description) = 0;
    virtual void Close(gpiod_chip* chip) = 0;
    virtual std::string Name(gpiod_chip* chip) = 0;
    virtual unsigned NumLines(gpiod_chip* chip) = 0;
    virtual gpiod_line* GetLine(gpiod_chip* chip, unsigned offset) = 0;
    // Who holds a line now (after gpiod_line_update); empty when no one names itself.
    virtual std::string Consumer(gpiod_line* line) = 0;
    virtual int RequestBulkOutput(gpiod_line_bulk& bulk, const char* consumer,
                                  const int* values) = 0;
    virtual int RequestInput(gpiod_line* line, const char* consumer) = 0;
    virtual int SetValueBulk(gpiod_line_bulk& bulk, const int* values) = 0;
    virtual int GetValue(gpiod_line* line) = 0;
    virtual void ReleaseBulk(gpiod_line_bulk& bulk) = 0;
    virtual void Release(gpiod_line* line) = 0;

    // The installed library itself.
    static GpioLibrary& System();
};

}  // namespace kld
