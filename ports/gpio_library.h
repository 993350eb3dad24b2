#pragma once

#include <gpiod.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace kld {

// One GPIO chip the system has, as its character device shows it.
struct GpioChipInfo {
    std::string path;  // "/dev/gpiochip0"
    dev_t device = 0;  // its device number, which a path the user names must have
    std::string name;  // "gpiochip0"; empty when the chip could not be opened
    std::string label;
    unsigned lines = 0;
    // The errno of a chip that could not be opened, else 0; ENODEV for a node that the
    // kernel's GPIO bus does not list, which is never opened.
    int error = 0;
};

// The libgpiod (1.6 API) calls that GpioPort makes, behind one small interface so that a
// test can play a board's chips: missing, refused, lines held elsewhere, or gone. Calls
// fail as the library's do: -1 or a null pointer, with errno saying why.
class GpioLibrary {
public:
    virtual ~GpioLibrary() = default;

    // The GPIO chips the system lists: each /dev/gpiochipN that is a character device with
    // the device number the kernel's GPIO bus gives it, opened in turn (only then) to read
    // its name, label and size.
    virtual std::vector<GpioChipInfo> Chips() = 0;
    // What stat(2) says of `path`, links followed: 0, or the errno. Nothing is opened.
    virtual int Stat(const char* path, struct stat& status) = 0;
    // Whether the program runs as root, to whom advice about groups does not apply.
    virtual bool RunsAsRoot() const = 0;
    // Opens the device file of a chip that Chips listed.
    virtual gpiod_chip* Open(const char* path) = 0;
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
