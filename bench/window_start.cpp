// How long a program takes from its start to its first window on the screen, and how much
// memory it holds then, against an empty Qt window of the same size. The X server tells
// the moment a top-level window of the program is mapped, so nothing is polled; the
// program is killed there. Printed as "window start: N.NN" (the ratio of the fastest starts)
// and "window memory: N.NN" (of the smallest resident sizes).
//
//   kld-window-bench PROGRAM BARE_WINDOW   (with DISPLAY set, in an X server of its own)

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/spawn.h"

using kld::Spawn;

namespace {

// Starts two programs in alternate rounds and keeps a time, a resident size and a window size from
// each start. main opens one X connection before anything is spawned, so it is already listening
// when the first window is mapped. StartOnce then spawns a program, waits in Display for a map
// event that belongs to the new process, measures it and kills it. The size found for the first
// program is handed to the bare window of the same round. A start that fails ends the whole bench
// with exit code 1; otherwise the least values of both lists are divided and printed.
constexpr int kRounds = 11;
// The limit for one start, not for the whole bench.
constexpr int kTimeoutMilliseconds = 30'000;

struct Start {
    double milliseconds = 0;
    long residentKilobytes = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Owns the X connection and cannot be copied, since two owners would disconnect it twice. Open
// must succeed before the other methods are used: it asks for the map events and finds the atom
// that PidOf needs.
class Display {
public:
    // xcb_connect gives a connection object even when it fails, so the failure shows up in Open
    // and the destructor can disconnect in either case.
    Display() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~Display() { xcb_disconnect(connection_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool Open() {
        if (xcb_connection_has_error(connection_)) {
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        // Waiting for this reply also sends the event mask request queued above, so the server has
        // it before Open returns and any child is started. The length leaves out the terminating
        // zero: 11 characters.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        if (atom == nullptr) {
            return false;
        }
        pidAtom_ = atom->atom;
        std::free(atom);
        return true;
    }

    // The first top-level window that process `pid` maps, or nothing when none comes in time.
    std::optional<xcb_window_t> MappedWindowOf(pid_t pid) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMilliseconds);
        while (std::chrono::steady_clock::now() < end) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (event == nullptr) {
                if (xcb_connection_has_error(connection_)) {
                    return std::nullopt;
                }
                // xcb_poll_for_event returns at once, so the loop sleeps here until the socket has
                // data. The cap of 100 ms brings it back to the deadline when the server stays
                // silent.
                pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
                poll(&wait, 1, 100);
                continue;
            }
            // The top bit only marks an event that a client sent with SendEvent; the mask leaves
            // the event type.
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            const xcb_window_t window = map->window;
            // Menus and tooltips set override_redirect and do not count as the first window. The
            // pid test drops late events of a process from an earlier start.
            const bool ours = mapped && !map->override_redirect && PidOf(window) == pid;
            std::free(event);
            if (ours) {
                return window;
            }
        }
        return std::nullopt;
    }

    // Gives 0 by 0 when the window is gone before the server answers.
    std::pair<std::uint16_t, std::uint16_t> SizeOf(xcb_window_t window) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (geometry == nullptr) {
            return {0, 0};
        }
        const std::pair<std::uint16_t, std::uint16_t> size{geometry->width, geometry->height};
        std::free(geometry);
        return size;
    }

private:
    // Gives 0, which is no spawned child's pid, when the window is gone or carries no process id.
    pid_t PidOf(xcb_window_t window) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = 0;
        // The request asks for one 32-bit unit, so a usable answer is exactly 4 bytes long.
        if (property != nullptr && xcb_get_property_value_length(property) == 4) {
            pid =
                static_cast<pid_t>(*static_cast<std::uint32_t*>(xcb_get_property_value(property)));
        }
        std::free(property);
        return pid;
    }

    xcb_connection_t* connection_;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
};

// A line "VmRSS:   51234 kB" gives 51234: atol skips the blanks after the six characters of the
// label and stops at the unit. Without such a line, as for a process that has exited, the result
// is 0.
long ResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// The least of one measure over all starts.
template <typename Measure>
Measure Least(const std::vector<Start>& starts, Measure Start::*measure) {
    // The list must not be empty. Each measure is searched by itself, so the least time and the
    // least memory may come from different starts.
    return std::ranges::min(starts, {}, measure).*measure;
}

// One start of `words`, in `folder`, killed once its window is there.
std::optional<Start> StartOnce(Display& display, const std::vector<std::string>& words,
                               const std::filesystem::path& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder changes in the child only; the bench stays where it was started.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const auto begin = std::chrono::steady_clock::now();
    const int failed = Spawn(words, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "window bench: %s cannot be started: %s\n", words[0].c_str(),
                     std::strerror(failed));
        return std::nullopt;
    }
    const std::optional<xcb_window_t> window = display.MappedWindowOf(pid);
    // Taken before the size and memory queries, so that they do not count as start time.
    const auto shown = std::chrono::steady_clock::now();
    std::optional<Start> start;
    if (window) {
        const auto [width, height] = display.SizeOf(*window);
        start = Start{std::chrono::duration<double, std::milli>(shown - begin).count(),
                      ResidentKilobytes(pid), width, height};
    } else {
        std::fprintf(stderr, "window bench: %s showed no window\n", words[0].c_str());
    }
    // The memory is read above, while the process still lives. Waiting after the kill reaps the
    // child, so it cannot run on into the next start's timing.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return start;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kld-window-bench PROGRAM BARE_WINDOW\n");
        return 2;
    }
    Display display;
    if (!display.Open()) {
        std::fprintf(stderr, "window bench: no X display (run it under xvfb-run)\n");
        return 1;
    }
    // The program in a folder of its own: its settings file and store stay there.
    std::string made =
        (std::filesystem::temp_directory_path() / "kld-window-bench-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in place, so the path is copied only
    // afterwards.
    if (mkdtemp(made.data()) == nullptr) {
        std::fprintf(stderr, "window bench: no scratch folder: %s\n", std::strerror(errno));
        return 1;
    }
    const std::filesystem::path folder = made;
    // Spawn hands on the bench's own environment, so these must be set before the first start.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);

    // Started in that folder: named from here.
    const std::string programPath = std::filesystem::absolute(argv[1]).string();
    const std::string barePath = std::filesystem::absolute(argv[2]).string();
    std::vector<Start> program;
    std::vector<Start> bare;
    // Taking turns lets a slow spell of the machine hit both programs rather than one whole
    // series.
    for (int round = 0; round < kRounds; ++round) {
        const std::optional<Start> own = StartOnce(display, {programPath}, folder);
        const std::optional<Start> empty =
            own ? StartOnce(display,
                            {barePath, std::to_string(own->width), std::to_string(own->height)},
                            folder)
                : std::nullopt;
        // `empty` has a value only when `own` has one, so this one test covers both before they
        // are dereferenced.
        if (!empty) {
            std::filesystem::remove_all(folder);
            return 1;
        }
        program.push_back(*own);
        bare.push_back(*empty);
    }
    std::filesystem::remove_all(folder);

    const double fastest = Least(program, &Start::milliseconds);
    const double fastestBare = Least(bare, &Start::milliseconds);
    const long smallest = Least(program, &Start::residentKilobytes);
    const long smallestBare = Least(bare, &Start::residentKilobytes);
    // 300 ms against 200 ms prints 1.50. The size shown is that of the first round.
    std::printf("window start: %.2f (%.0f ms, an empty %ux%u Qt window %.0f ms)\n",
                fastest / fastestBare, fastest, static_cast<unsigned>(program.front().width),
                static_cast<unsigned>(program.front().height), fastestBare);
    std::printf("window memory: %.2f (%ld KiB resident, the empty window %ld KiB)\n",
                static_cast<double>(smallest) / static_cast<double>(smallestBare), smallest,
                smallestBare);
    return 0;
}
