// The main window's start-up and exit, place on the screen, messages, port options, other windows.
#include "main_window/form_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include "bench_core/bench_session.h"
#include "chain_setup/chain_setup.h"
#include "form_kit/focus_button.h"
#include "form_kit/fonts.h"
#include "form_kit/screen_fit.h"
#include "form_kit/twips.h"
#include "form_kit/window_place.h"
#include "help_window/about.h"
#include "help_window/connection_help.h"
#include "protocol/wire.h"
#include "utility_window/register_utility.h"

namespace kld {
namespace {

// The client area as laid out, in twips.
constexpr int kClientWidth = 10176;
constexpr int kClientHeight = 4380;

}  // namespace

FormMain::FormMain(BenchSession& bench, std::function<void()> endProgram, MessageSink showMessage,
                   QWidget* parent)
    : QWidget(parent),
      bench_(bench),
      setup_(bench.Setup()),
      endProgram_(std::move(endProgram)),
      showMessage_(std::move(showMessage)) {
    setWindowTitle(QStringLiteral("KLD5310 & KLD5312 LED Driver Test Bench"));
    // Fixed size, moved by its title bar; no system menu, close, minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight));
    setFont(FormDefaultFont());
    // Frame captions sit on the frame's top line, and the boxes of check boxes and option
    // buttons stand close to their captions, so the captions fit the widths laid out.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0px 2px; }"
        "QCheckBox, QRadioButton { spacing: 3px; }"));
    CreateControls();
    setup_.AddListener([this] { ShowChainSetup(); });
    Form_Load();
}

// The help window is a window of its own, without a parent to take it along.
FormMain::~FormMain() { delete help_.data(); }

void FormMain::Form_Load() {
    PlaceAtTopRight();
    hsbCurrentDriver->setMaximum(1);
    hsbDrivers->setMaximum(wire::kMaxDrivers);
    // The controls as laid out show the setup a bench starts with, which the settings then
    // change.
    setup_.RestoreDefaults();
    LoadSettings();
    hsbGlobalIntensity_Change();
    hsbScan_Change();
    chkShutdown_Click();
    chkTest_Click();
    if (optKLD5312->isChecked()) {
        optKLD5312_Click();
    } else {
        optKLD5310_Click();
    }
    hsbDrivers_Change();
}

// The outer frame's size is known only once the window manager has framed the window; the
// start-up places it with what is known then, and the window is placed again when its
// frame comes.
void FormMain::PlaceAtTopRight() {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame = FrameMarginsOf(*this);
    const QSize client = FitToScreen(available, frame);
    move(TopRightPlace(available, client.grownBy(frame)));
}

// As large as the layout where the screen has room; smaller, with the content scrolling,
// where it has not.
QSize FormMain::FitToScreen(const QRect& available, const QMargins& frame) {
    const QSize natural(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight));
    const QSize client = FitClient(natural, available, frame, ScrollBarExtent(*this));
    SetClientSize(*this, natural, client);
    return client;
}

// Fits the window to the screen its title bar is on, at the place it has: a platform may
// move a window that changes its size, so the place is set again.
void FormMain::FitInPlace() {
    const QPoint place = pos();
    const QMargins frame = FrameMarginsOf(*this);
    const QPoint titleBar = pos() + QPoint(frameGeometry().width() / 2, frame.top() / 2);
    const QScreen* screen = QGuiApplication::screenAt(titleBar);
    FitToScreen(
        (screen != nullptr ? screen : QGuiApplication::primaryScreen())->availableGeometry(),
        frame);
    if (pos() != place) {
        move(place);
    }
    // Some platforms move it only once the new size has gone through.
    QTimer::singleShot(0, this, [this, place] {
        if (pos() != place) {
            move(place);
        }
    });
}

void FormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) {
        return;
    }
    shownOnce_ = true;
    // The window manager frames the window after it is shown, which moves it by the
    // frame's top and left: then the frame's size is known and the window fits anew.
    const QWindow* handle = windowHandle();
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged}) {
        connect(handle, changed, this, &FormMain::FrameChanged);
    }
    QTimer::singleShot(0, this, &FormMain::FrameChanged);
}

void FormMain::FrameChanged() {
    const QMargins frame = FrameMarginsOf(*this);
    if (fittedFrame_ && *fittedFrame_ == frame) {
        return;
    }
    fittedFrame_ = frame;
    if (restoredPlace_) {
        FitInPlace();
    } else {
        PlaceAtTopRight();
    }
}

// Closed by other means than Exit (the window manager, the session ending): leave as Exit
// does, so the settings are kept.
void FormMain::closeEvent(QCloseEvent* event) {
    event->ignore();
    cmdExit_Click();
}

void FormMain::cmdExit_Click() {
    SaveSettings();
    endProgram_();
}

void FormMain::ExitUnattended(const MessageSink& tell) {
    SaveSettings(tell);
    endProgram_();
}

void FormMain::Notify(const QString& message) { NotifyOver(*this, message); }

void FormMain::NotifyOver(QWidget& over, const QString& message) {
    if (noticeLog_) {
        noticeLog_(message);
    }
    if (showMessage_) {
        showMessage_(message);
    } else {
        notice_.Show(over, QMessageBox::Warning, over.windowTitle(), message);
    }
}

NoticeSink FormMain::NoticeSinkOfWindows() {
    return [this](QWidget& over, const QString& message) { NotifyOver(over, message); };
}

QWidget* FormMain::OpenNotice() const { return notice_.Box(); }

void FormMain::ShowMessage(const QString& message) {
    if (showMessage_) {
        showMessage_(message);
    } else {
        QMessageBox::warning(this, windowTitle(), message);
    }
}
void FormMain::ShowFixedPort(const QString& portName) {
    fixedPortEnabled_ = {optLPT1->isEnabledTo(this), optLPT2->isEnabledTo(this)};
    for (QRadioButton* option : {optLPT1, optLPT2}) {
        option->setEnabled(false);
        option->setToolTip(
            QStringLiteral("This run drives %1 (--port), whatever is selected here").arg(portName));
    }
}

void FormMain::optLPT1_Click() { setup_.SetPortBase(wire::kLpt1Base); }

void FormMain::optLPT2_Click() { setup_.SetPortBase(wire::kLpt2Base); }

void FormMain::cmdAbout_Click() {
    About dialog(this);
    dialog.exec();
}

void FormMain::cmdUtility_Click() {
    RegisterUtility dialog(bench_, this, NoticeSinkOfWindows());
    dialog.exec();
}

// One help window at a time: pressed again, the button brings the open one to the front.
void FormMain::cmdTestStream_Click() {
    ConnectionHelp::ShowOne(help_, bench_, cmdExit, NoticeSinkOfWindows());
}
}  // namespace kld
