#include <QApplication>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/display_guard.h"
#include "app/session.h"
#include "resources/program_icon.h"

int main(int argc, char* argv[]) {
    // Answered before Qt starts, so --help and --version work without a display.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const kld::CommandLine commandLine = kld::ParseCommandLine(arguments);
    if (const auto status = kld::AnswerWithoutStarting(commandLine, std::cout, std::cerr)) {
        return *status;
    }
    // Held only while Qt looks for a display.
    std::optional<kld::DisplayGuard> guard(std::in_place);
    QApplication application(argc, argv);
    guard.reset();
    // Every window that sets no icon of its own carries the program's.
    QApplication::setWindowIcon(kld::ProgramIcon());
    kld::Session session(commandLine);
    return session.Run();
}
