#include <io.h>
#include <windows.h>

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

namespace {

// A look for a stop request this often while an answer is awaited.
constexpr DWORD kAnswerWaitMs = 100;
constexpr std::size_t kLongestAnswer = 80;

// The console of the process, whatever standard input and output are.
class ConsoleTerminal final : public Terminal {
public:
    ConsoleTerminal(HANDLE in, HANDLE out) : in_(in), out_(out) {}
    ~ConsoleTerminal() override {
        CloseHandle(in_);
        CloseHandle(out_);
    }
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    void Write(std::string_view text) override {
        DWORD written = 0;
        WriteFile(out_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

    // The console hands over a line once Enter is pressed; until then it is waited for in
    // slices, so that a stop request is heard.
    std::optional<std::string> ReadLine(const std::function<bool()>& goOn) override {
        std::string line;
        for (;;) {
            if (!goOn()) {
                return std::nullopt;
            }
            if (WaitForSingleObject(in_, kAnswerWaitMs) != WAIT_OBJECT_0) {
                continue;
            }
            char c = 0;
            DWORD got = 0;
            if (!ReadFile(in_, &c, 1, &got, nullptr) || got == 0) {
                return std::nullopt;
            }
            if (c == '\n') {
                return line;
            }
            if (c != '\r' && line.size() < kLongestAnswer) {
                line += c;
            }
        }
    }

private:
    HANDLE in_;
    HANDLE out_;
};

}  // namespace

std::unique_ptr<Terminal> OpenControllingTerminal() {
    const HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
        if (in != INVALID_HANDLE_VALUE) {
            CloseHandle(in);
        }
        if (out != INVALID_HANDLE_VALUE) {
            CloseHandle(out);
        }
        return nullptr;
    }
    return std::make_unique<ConsoleTerminal>(in, out);
}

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

std::tm UtcTime(std::time_t time) {
    std::tm utc{};
    gmtime_s(&utc, &time);
    return utc;
}

}  // namespace platform
}  // namespace kld::cli
