/*
 * Loads the port-I/O library by name at run time and calls two of its functions through pointers,
 * so that a missing DLL becomes a PortError with the Windows reason and the remedy. The
 * constructor loads the library, looks up both functions and stores the handle last; the
 * destructor gives the handle back. Accesses go to the base address selected last, or to the
 * status register above it.
 */
#include "ports/windows_dll_port.h"

#include <windows.h>

#include <string>

namespace kld {

namespace {

constexpr const char* kLibrary = "dlportio.dll";
constexpr const char* kInstallFix =
    "Fix: install the port-I/O driver that comes with dlportio.dll and put the DLL in the "
    "program's folder or in the Windows system folder, then start the program again.";

std::string SystemReason(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = "Windows error " + std::to_string(error);
    if (length > 0 && text != nullptr) {
        std::string message(text, length);
        // System messages usually end in a full stop and a line break; both are cut because the
        // text goes inside parentheses in the middle of a sentence.
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.')) {
            message.pop_back();
        }
        reason += ": " + message;
    }
    LocalFree(text);
    return reason;
}

// GetProcAddress hands out a generic pointer; the library documents each one's type.
template <typename Function>
Function Lookup(HMODULE library, const char* name) {
    FARPROC address = GetProcAddress(library, name);
    if (address == nullptr) {
        // The error code is read before FreeLibrary, which may replace it. The library is freed
        // here because a constructor that throws runs no destructor.
        const std::string reason = SystemReason(GetLastError());
        FreeLibrary(library);
        throw PortError(std::string("The parallel port cannot be used: ") + kLibrary +
                        " has no function " + name + " (" + reason +
                        "); it is not the port-I/O library. " + kInstallFix);
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

}  // namespace

WindowsDllPort::WindowsDllPort() {
    HMODULE library = LoadLibraryA(kLibrary);
    if (library == nullptr) {
        throw PortError(std::string("The parallel port cannot be used: ") + kLibrary +
                        " could not be loaded (" + SystemReason(GetLastError()) + "). " +
                        kInstallFix);
    }
    write_ = Lookup<WritePortUchar>(library, "DlPortWritePortUchar");
    read_ = Lookup<ReadPortUshort>(library, "DlPortReadPortUshort");
    library_ = library;
}

WindowsDllPort::~WindowsDllPort() { FreeLibrary(static_cast<HMODULE>(library_)); }

void WindowsDllPort::Write(std::uint8_t lines) { write_(base_, lines); }

std::uint8_t WindowsDllPort::Read() {
    // The low byte is the register; the high byte is the next address's, unused here.
    return static_cast<std::uint8_t>(read_(base_ + wire::kStatusOffset) & 0xFF);
}

}  // namespace kld
