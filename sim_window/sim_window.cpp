#include "sim_window/sim_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "chain_sim/driver_chain.h"
#include "form_kit/screen_fit.h"
#include "protocol/wire.h"
#include "sim_window/chain_texts.h"
#include "sim_window/seven_segment_digit.h"

namespace kld {
namespace {

// Geometry of a row in device-independent pixels, before the window is scaled to fit.
constexpr int kMargin = 10;
constexpr int kRowGap = 6;
constexpr int kDigitWidth = 24;
constexpr int kDigitHeight = 40;
constexpr int kDigitGap = 4;
constexpr int kPanelPadding = 6;
constexpr int kColumnGap = 12;
constexpr int kChainColumnGap = 2 * kMargin;
constexpr int kPanelWidth = 2 * kPanelPadding + 8 * kDigitWidth + 7 * kDigitGap;
constexpr int kPanelHeight = 2 * kPanelPadding + kDigitHeight;
constexpr QColor kPanelColour{16, 12, 12};
// The current driver's mark reaches this far around its row, into the gaps.
constexpr int kMarkPadding = kRowGap / 2;
constexpr double kFallbackRefreshRate = 60.0;

// Widest texts a row can carry, to size the window once for any register contents.
constexpr const char* kWidestRegisterLine = "Decode FF  Intensity FF  Scan FF  Shutdown  Test off";
constexpr const char* kWidestLastFrame = "last frame: address FF data FF";

QFont TextFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

}  // namespace

SimWindow::SimWindow(const sim::DriverChain& chain, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint),
      chain_(chain) {
    setFont(TextFont());
    // Opening beside the main window must not take the keyboard from it, and the
    // program ends with its main window whether or not this one is open.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen != nullptr && screen->refreshRate() > 1.0 ? screen->refreshRate()
                                                                         : kFallbackRefreshRate;
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    connect(&refreshTimer_, &QTimer::timeout, this, &SimWindow::Refresh);
    chain_.SetObserver([this] { ChainChanged(); });

    SetPortName(wire::PortName(wire::kLpt1Base));
    rows_ = Capture();
    Place();
}

SimWindow::~SimWindow() { chain_.SetObserver({}); }

void SimWindow::SetPortName(const std::string& portName) {
    portName_ = portName;
    ShowTitle();
}

void SimWindow::ShowTitle() {
    const QString title = QString::fromStdString(SimWindowTitle(portName_, chain_.Wiring()));
    if (title != windowTitle()) {
        setWindowTitle(title);
    }
}

void SimWindow::SetCurrentDriver(int number) {
    if (number == currentDriver_) {
        return;
    }
    // Only the two rows whose mark changes.
    for (const int changed : {currentDriver_, number}) {
        if (changed >= 1 && changed <= static_cast<int>(rows_.size())) {
            update(RowRect(changed - 1));
        }
    }
    currentDriver_ = number;
}

void SimWindow::PlaceBeside(const QWidget& mainWindow) {
    mainWindow_ = &mainWindow;
    FollowMainWindow();
    Place();
}

void SimWindow::FollowMainWindow() {
    for (const QMetaObject::Connection& connection : mainWindowWatch_) {
        disconnect(connection);
    }
    mainWindowWatch_.clear();
    const QWindow* handle = mainWindow_ ? mainWindow_->windowHandle() : nullptr;
    if (handle == nullptr) {
        return;
    }
    // The window manager adds the main window's frame after it is shown, and the frame
    // moves the window; the user may move it too. Either way this window stays beside it.
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                         &QWindow::heightChanged}) {
        mainWindowWatch_.push_back(connect(handle, changed, this, &SimWindow::Place));
    }
}

SimContentMeasures SimWindow::Measures() const {
    const QFontMetrics metrics(font());
    const int labelWidth = metrics.horizontalAdvance(
        QString::fromStdString(DriverLabel(sim::DriverChain::kMaxDrivers)));
    const int textWidth = std::max(metrics.horizontalAdvance(kWidestRegisterLine),
                                   metrics.horizontalAdvance(kWidestLastFrame));
    return {
        .margin = kMargin,
        .rowWidth = labelWidth + kColumnGap + kPanelWidth + kColumnGap + textWidth + kMarkPadding,
        .rowHeight = kPanelHeight,
        .rowGap = kRowGap,
        .columnGap = kChainColumnGap};
}

void SimWindow::Place() {
    const int drivers = static_cast<int>(rows_.size());
    if (mainWindow_) {
        const QScreen* screen = mainWindow_->screen();
        // Until the window manager has framed this window, its frame will be as the main
        // window's.
        const QMargins ownMargins = OwnFrameMargins(*this);
        const QMargins margins = ownMargins.isNull() ? OwnFrameMargins(*mainWindow_) : ownMargins;
        placement_ = PlaceSimWindow(screen->availableGeometry(), mainWindow_->frameGeometry(),
                                    margins, drivers, Measures());
        placedMargins_ = ownMargins;
        setFixedSize(placement_.size);
        // Placed by its client area: whether or not the window manager has framed it yet,
        // it then builds the frame round the client where the placement expects it.
        setGeometry(QRect(placement_.frameTopLeft + QPoint(margins.left(), margins.top()),
                          placement_.size));
    } else {
        // Not placed yet: only the size, within the screen it is on.
        const QScreen* screen =
            this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
        placement_ = PlaceSimWindow(screen->availableGeometry(), QRect(), OwnFrameMargins(*this),
                                    drivers, Measures());
        setFixedSize(placement_.size);
    }
}

QSize SimWindow::sizeHint() const { return placement_.size; }

std::vector<SimWindow::RowState> SimWindow::Capture() const {
    std::vector<RowState> rows;
    rows.reserve(static_cast<std::size_t>(chain_.Drivers()));
    for (int number = 1; number <= chain_.Drivers(); ++number) {
        const sim::Driver& driver = chain_.driver(number);
        const sim::DriverDisplay display = driver.Display();
        const bool reachable = chain_.Reachable(number);
        rows.push_back({display.segments, display.brightness, RegisterLine(driver.Registers()),
                        reachable ? LastFrameText(driver) : UnreachableText(chain_.Wiring()),
                        reachable});
    }
    return rows;
}

void SimWindow::ChainChanged() {
    // A hidden or minimised window catches up when it is shown again.
    if (refreshTimer_.isActive() || !isVisible() || isMinimized()) {
        return;
    }
    refreshTimer_.start();
}

void SimWindow::Refresh() {
    // A latch that leaves every digit and register as it was (the No-Op frames of the
    // test stream) costs no repaint.
    ShowTitle();
    std::vector<RowState> rows = Capture();
    if (rows.size() != rows_.size()) {
        rows_ = std::move(rows);
        Place();
        update();
        return;
    }
    // Only the rows that changed: a write reaches one driver.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] != rows_[i]) {
            update(RowRect(static_cast<int>(i)));
        }
    }
    rows_ = std::move(rows);
}

QRect SimWindow::ContentRowRect(int index) const {
    const SimContentMeasures measures = Measures();
    const int column = index / placement_.rowsPerColumn;
    const int row = index % placement_.rowsPerColumn;
    return {measures.margin + column * (measures.rowWidth + measures.columnGap),
            measures.margin + row * (measures.rowHeight + measures.rowGap), measures.rowWidth,
            measures.rowHeight};
}

QRect SimWindow::RowRect(int index) const {
    const QRectF strip =
        ContentRowRect(index).adjusted(-kMarkPadding, -kMarkPadding, kMarkPadding, kMarkPadding);
    const double scale = placement_.scale;
    return QRectF(strip.left() * scale, strip.top() * scale, strip.width() * scale,
                  strip.height() * scale)
        .toAlignedRect();
}

void SimWindow::showEvent(QShowEvent* event) {
    Refresh();
    QWidget::showEvent(event);
}

void SimWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager has just framed this window: place it again with its own frame,
    // when the main window's has surely arrived too. A move by the user changes no frame.
    if (mainWindow_ && OwnFrameMargins(*this) != placedMargins_) {
        Place();
    }
}

void SimWindow::hideEvent(QHideEvent* event) {
    refreshTimer_.stop();
    QWidget::hideEvent(event);
}

void SimWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close (a close box it draws whatever the hints say, Alt+F4)
    // would lose the display for the rest of the run: it minimises instead. Only the
    // program itself closes it, when it ends.
    if (event->spontaneous()) {
        event->ignore();
        showMinimized();
        return;
    }
    QWidget::closeEvent(event);
}

void SimWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    painter.scale(placement_.scale, placement_.scale);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int index = static_cast<int>(i);
        if (event->region().intersects(RowRect(index))) {
            PaintRow(painter, index + 1, rows_[i], ContentRowRect(index));
        }
    }
}

void SimWindow::PaintRow(QPainter& painter, int number, const RowState& row,
                         const QRect& strip) const {
    const QFontMetrics metrics(font());
    const bool current = number == currentDriver_;
    if (current) {
        painter.fillRect(strip.adjusted(-kMarkPadding, -kMarkPadding, kMarkPadding, kMarkPadding),
                         palette().highlight());
    }
    const QColor textColour =
        current ? palette().highlightedText().color() : palette().windowText().color();
    const int labelWidth = metrics.horizontalAdvance(
        QString::fromStdString(DriverLabel(sim::DriverChain::kMaxDrivers)));
    painter.setPen(textColour);
    painter.drawText(QRect(strip.left(), strip.top(), labelWidth, kPanelHeight),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromStdString(DriverLabel(number)));

    const int panelLeft = strip.left() + labelWidth + kColumnGap;
    painter.fillRect(QRect(panelLeft, strip.top(), kPanelWidth, kPanelHeight), kPanelColour);
    // Digit 7 on the left down to digit 0 on the right, as on a real module.
    for (int position = 0; position < 8; ++position) {
        const int digit = 7 - position;
        const QRectF cell(panelLeft + kPanelPadding + position * (kDigitWidth + kDigitGap),
                          strip.top() + kPanelPadding, kDigitWidth, kDigitHeight);
        SevenSegmentDigit::Paint(painter, cell, row.segments[static_cast<std::size_t>(digit)],
                                 row.brightness);
    }
    if (!row.reachable) {
        // Veiled in the window's colour: the module is there, but nothing the port sends
        // reaches it.
        QColor veil = palette().window().color();
        veil.setAlphaF(0.6);
        painter.fillRect(QRect(panelLeft, strip.top(), kPanelWidth, kPanelHeight), veil);
        painter.setPen(QPen(textColour, 1, Qt::DashLine));
        painter.drawRect(QRect(panelLeft, strip.top(), kPanelWidth - 1, kPanelHeight - 1));
    }

    const int textLeft = panelLeft + kPanelWidth + kColumnGap;
    const int textWidth = strip.right() + 1 - textLeft;
    const int lineHeight = metrics.height();
    const int textTop = strip.top() + (kPanelHeight - 2 * lineHeight) / 2;
    painter.setPen(textColour);
    painter.drawText(QRect(textLeft, textTop, textWidth, lineHeight), Qt::AlignLeft,
                     QString::fromStdString(row.registers));
    painter.drawText(QRect(textLeft, textTop + lineHeight, textWidth, lineHeight), Qt::AlignLeft,
                     QString::fromStdString(row.lastFrame));
}

}  // namespace kld
