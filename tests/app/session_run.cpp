/*
 * Plays the bench's user in a death test's child process and lets the parent judge the files left
 * behind. RunBench builds the application and the session, sets timers for the message box poll
 * and the test's steps, and turns the event loop's result into the exit status. Steps find and
 * click controls, and a step that cannot go on ends the child through ChildFails. In the parent,
 * ReadCapture replays a capture file into counts and levels, which the Expect functions compare
 * with whole frames.
 */
#include "tests/app/session_run.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "app/session.h"
#include "help_window/connection_help.h"

namespace kld::testing {

namespace fs = std::filesystem;

// Leaves with 97, which a test expecting status 0 cannot take for success. std::_Exit runs no
// destructors or exit handlers, so this also works from inside a modal box's event loop.
void ChildFails(const std::string& why) {
    std::cerr << "child: " << why << '\n';
    std::_Exit(97);
}

void Press(QPushButton& button) { QTest::mouseClick(&button, Qt::LeftButton); }

void PressEsc(FormMain& form) { QTest::keyClick(&form, Qt::Key_Escape); }

void PressStartTestStream() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* start = window->findChild<QPushButton*>(QStringLiteral("cmdStartTestNoOps"));
        if (start != nullptr && window->isVisible()) {
            Press(*start);
            return;
        }
    }
    ChildFails("the help window is not open");
}

ConnectionHelp* OpenHelpWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* help = qobject_cast<ConnectionHelp*>(window);
            help != nullptr && help->isVisible()) {
            return help;
        }
    }
    return nullptr;
}

namespace {

// Set on the application once the child has sent itself a signal.
constexpr char kSignalSent[] = "kldSignalSent";

// A modal message box would hold the run: each one is answered as a user would, and its
// text goes to the child's error output, where the parent reads it. Once a signal was
// sent, a box that opens, or the one open then that is still there a second later, fails
// the child.
void AnswerMessageBoxes(int boxSignal) {
    // Polling works because a modal box runs its own event loop, in which this timer still fires.
    auto* timer = new QTimer(qApp);
    QObject::connect(
        timer, &QTimer::timeout,
        [boxSignal, openAtSignal = QPointer<QMessageBox>(), ticksSinceSignal = 0]() mutable {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (qApp->property(kSignalSent).toBool()) {
                // A box other than the remembered one fails at once; only ticks that find the same
                // box count. At 20 ms a tick the 51st fails the child, about a second after the
                // signal. When a step sent the signal, openAtSignal is null and the first box seen
                // fails.
                if (box != nullptr && (box != openAtSignal || ++ticksSinceSignal > 50)) {
                    ChildFails("a message box waits for a click after the signal: " +
                               box->text().toStdString());
                }
                return;
            }
            if (box == nullptr) {
                return;
            }
            std::cerr << "message: " << box->text().replace('\n', ' ').toStdString() << '\n';
            if (boxSignal == 0) {
                box->done(QMessageBox::Ok);
                return;
            }
            // The box is remembered before the signal goes out and is left open; from the next
            // tick on, the branch above watches whether it closes.
            openAtSignal = box;
            SendSignal(boxSignal);
        });
    timer->start(20);
}

}  // namespace

void SendSignal(int signal) {
    // The mark comes first because raise() returns only after a handler has run, and a box opened
    // from there on must count as one after the signal.
    qApp->setProperty(kSignalSent, true);
    ::raise(signal);
}

void LimitFileSize(rlim_t bytes) {
    // SIGXFSZ kills the process by default; once it is ignored, a write beyond the limit returns
    // an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit changes: setrlimit() sets both, so the hard limit just read is handed
    // back as it was.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ChildFails("the file size limit cannot be set");
    }
}

void RunBench(const fs::path& folder, const std::vector<std::string>& arguments,
              const std::vector<Step>& steps, int boxSignal) {
    // The order up to Start() matters: the folder must be current before the session runs, the
    // timers need the QApplication, and the box poll must be going so that a box opened during
    // Start() is answered too.
    fs::current_path(folder);
    // QApplication refers to argc and argv for as long as it lives, hence the statics.
    static int argc = 1;
    static char name[] = "kld-testbench";
    static char* argv[] = {name, nullptr};
    // Neither is ever destroyed: the child leaves with the status the run ends with.
    new QApplication(argc, argv);
    AnswerMessageBoxes(boxSignal);
    QTimer::singleShot(60000, [] { ChildFails("the bench did not end within a minute"); });

    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    auto* session = new Session(ParseCommandLine(views));
    if (const auto status = session->Start()) {
        std::_Exit(*status);  // as the program's main() returns it
    }
    FormMain& form = session->MainWindow();
    // The simulated chain's window opens last; the user starts in the main window.
    QTimer::singleShot(0, &form, [&form] { form.activateWindow(); });
    for (const Step& step : steps) {
        // The delay counts from here, after Start() has returned, not from the start of the
        // process.
        QTimer::singleShot(step.atMs, [&form, step] { step.act(form); });
    }
    // Only Exit ends the event loop.
    std::_Exit(session->Exec());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> SettingsLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            return {};
        }
        const std::string line = content.substr(start, end - start);
        // Catches a CR or LF on its own: "a\nb\r\n" gives no lines at all, while "a\r\nb\r\n"
        // gives a and b.
        if (line.find_first_of("\r\n") != std::string::npos) {
            return {};
        }
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

std::string SettingsFile(int drivers, bool fast) {
    const std::vector<std::string> lines = {
        "\"KLD5312 v1.0\"",
        "0,0",
        "#TRUE#,0",
        "#TRUE#,0",
        std::string("#TRUE#,") + (fast ? "1" : "0"),
        "#TRUE#," + std::to_string(drivers),
        "#TRUE#,1",
        "#TRUE#,#FALSE#",
        "#TRUE#,#TRUE#",
        "#TRUE#,#TRUE#",
        "#TRUE#,#FALSE#",
    };
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

CaptureSummary ReadCapture(const fs::path& path) {
    CaptureSummary summary;
    std::istringstream in(ReadAll(path));
    std::map<char, std::string> names;
    std::string line;
    bool definitionsEnded = false;
    while (!definitionsEnded && std::getline(in, line)) {
        std::istringstream words(line);
        std::string keyword, type, width, code, name, end;
        words >> keyword;
        // A line such as "$var wire 1 ! CLK $end" makes '!' stand for CLK; wider signals and
        // longer codes are passed over.
        if (keyword == "$var" && words >> type >> width >> code >> name >> end && width == "1" &&
            code.size() == 1 && end == "$end") {
            names[code[0]] = name;
        }
        definitionsEnded = line == "$enddefinitions $end";
    }
    if (!definitionsEnded) {
        summary.problems.push_back("no $enddefinitions");
    }
    std::map<std::string, char> levels;
    for (const auto& [code, name] : names) {
        // Starting from x keeps the first dumped value from counting as an edge: x to 1 on LOAD_CS
        // is no latch.
        levels[name] = 'x';
    }
    for (const char* wire : {"CLK", "LOAD_CS", "DIN", "DOUT"}) {
        if (!levels.contains(wire)) {
            summary.problems.push_back(std::string("no wire ") + wire);
        }
    }
    bool timed = false;
    unsigned long long lastTime = 0;
    int pulses = 0;
    while (std::getline(in, line)) {
        if (line == "$dumpvars" || line == "$end") {
            continue;
        }
        if (line.size() > 1 && line[0] == '#') {
            const unsigned long long time = std::stoull(line.substr(1));
            if (timed && time <= lastTime) {
                summary.problems.push_back("time " + line + " does not increase");
            }
            timed = true;
            lastTime = time;
            continue;
        }
        if (!timed || line.size() != 2 ||
            std::string_view("01xz").find(line[0]) == std::string_view::npos ||
            !names.contains(line[1])) {
            summary.problems.push_back("unreadable line \"" + line + "\"");
            continue;
        }
        const std::string& wire = names[line[1]];
        const char before = levels[wire];
        levels[wire] = line[0];
        // A rise of LOAD_CS closes a frame: 16 CLK rises and then the latch add a 16 to
        // pulsesPerLatch and restart the count. Eight rises with no latch after them end up in
        // pulsesAfterLastLatch.
        if (wire == "CLK" && before == '0' && line[0] == '1') {
            if (levels["LOAD_CS"] != '0') {
                summary.problems.push_back("CLK rises while LOAD_CS is not low");
            }
            ++pulses;
        } else if (wire == "LOAD_CS" && before == '0' && line[0] == '1') {
            summary.pulsesPerLatch.push_back(pulses);
            pulses = 0;
        }
    }
    summary.pulsesAfterLastLatch = pulses;
    summary.finalLevels = levels;
    return summary;
}

void ExpectAtRest(const CaptureSummary& capture) {
    EXPECT_EQ(capture.pulsesAfterLastLatch, 0) << "a frame was cut short";
    const std::map<std::string, char> rest = {{"CLK", '0'}, {"LOAD_CS", '1'}, {"DIN", '0'}};
    for (const auto& [wire, level] : rest) {
        const auto found = capture.finalLevels.find(wire);
        // A wire missing from the capture compares as '?' and fails.
        EXPECT_EQ(found != capture.finalLevels.end() ? found->second : '?', level) << wire;
    }
}

void ExpectWholeFramesOnly(const CaptureSummary& capture, int drivers) {
    // The message, and with it front(), is evaluated only on failure, when the list has an entry.
    EXPECT_TRUE(capture.problems.empty()) << capture.problems.front();
    ASSERT_FALSE(capture.pulsesPerLatch.empty());
    for (const int pulses : capture.pulsesPerLatch) {
        ASSERT_EQ(pulses, drivers * 16);
    }
    ExpectAtRest(capture);
}

void SessionTest::SetUp() {
    // In this style the child runs the test afresh, SetUp() included: it empties the folder again,
    // and the test body ahead of the death statement refills it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test.test_suite_name()) + "-" + test.name();
    // Names of parameterised tests contain slashes, which would turn one folder into nested ones.
    std::replace(name.begin(), name.end(), '/', '-');
    const std::size_t build = std::hash<std::string>{}(fs::read_symlink("/proc/self/exe").string());
    folder_ = fs::temp_directory_path() / ("kld-app-" + std::to_string(build) + "-" + name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    settings_ = folder_ / "KLD5312.ini";
    capture_ = folder_ / "capture.vcd";
}

// A child that ends in RunBench leaves through std::_Exit and does not get here, so its files
// remain for the parent to read.
void SessionTest::TearDown() { fs::remove_all(folder_); }

void SessionTest::WriteSettings(const std::string& content) const {
    std::ofstream(settings_, std::ios::binary) << content;
}

std::vector<std::string> SessionTest::CaptureArguments() const {
    return {"--port", "sim", "--capture", capture_.string()};
}

}  // namespace kld::testing
