#include <io.h>

#include <csignal>
#include <cstdlib>

#include "cli/system.h"
#include "cli/system_platform.h"

namespace kld::cli {

// Windows has no SIGHUP, and a broken pipe is only an error of the write.
StopRequests::StopRequests() {
    std::signal(SIGINT, platform::RememberStopSignal);
    std::signal(SIGTERM, platform::RememberStopSignal);
}

bool StandardErrorIsTerminal() { return _isatty(2) != 0; }

// Windows gives standard input no name in the file system to compare with.
std::filesystem::path StandardInputPath() { return {}; }

std::string HostName() {
    const char* name = std::getenv("COMPUTERNAME");
    return name != nullptr && *name != '\0' ? name : "localhost";
}

namespace platform {

// Windows has no hang-up signal.
bool IsHangUp(int) { return false; }

long WriteStandardOutput(const char* data, std::size_t size) {
    return _write(1, data, static_cast<unsigned>(size));
}

// A closed standard output shows only when a write to it fails.
bool StandardOutputBroken() { return false; }

std::tm LocalTime(std::time_t time) {
    std::tm local{};
    localtime_s(&local, &time);
    return local;
}

}  // namespace platform
}  // namespace kld::cli
