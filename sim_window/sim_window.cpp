#include "sim_window/sim_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "sim_window/chain_texts.h"
#include "chain_sim/driver_chain.h"
#include "serial_link/serial_link.h"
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
constexpr int kPanelWidth = 2 * kPanelPadding + 8 * kDigitWidth + 7 * kDigitGap;
constexpr int kPanelHeight = 2 * kPanelPadding + kDigitHeight;
constexpr QColor kPanelColour{16, 12, 12};
constexpr int kRowPitch = kPanelHeight + kRowGap;
constexpr double kFallbackRefreshRate = 60.0;
// Room the window manager's title bar and borders take from the screen's height.
constexpr int kWindowFrameAllowance = 48;

// Widest texts a row can carry, to size the window once for any register contents.
constexpr const char* kWidestRegisterLine = "Decode FF  Intensity FF  Scan FF  Shutdown  Test off";
constexpr const char* kWidestLabel = "Driver 16";

QFont TextFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

int LabelWidth(const QFontMetrics& metrics) { return metrics.horizontalAdvance(kWidestLabel); }

}  // namespace

SimWindow::SimWindow(const sim::DriverChain& chain, const SerialLink& link, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint),
      chain_(chain),
      link_(link) {
    setFont(TextFont());
    // Opening beside the main window must not take the keyboard from it, and the
    // program ends with its main window whether or not this one is open.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen != nullptr && screen->refreshRate() > 1.0 ? screen->refreshRate()
                                                                         : kFallbackRefreshRate;
    frameTimer_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    connect(&frameTimer_, &QTimer::timeout, this, &SimWindow::Refresh);

    seenLatchCount_ = chain_.LatchCount();
    rows_ = Capture();
    ShowPort();
    FitToScreen();
}

QSize SimWindow::NaturalSize() const {
    const QFontMetrics metrics(font());
    const int width = kMargin + LabelWidth(metrics) + kColumnGap + kPanelWidth + kColumnGap +
                      TextWidth() + kMargin;
    const int rows = static_cast<int>(rows_.size());
    return {width, 2 * kMargin + rows * kPanelHeight + (rows - 1) * kRowGap};
}

QSize SimWindow::sizeHint() const {
    const QSize natural = NaturalSize();
    return {static_cast<int>(std::ceil(natural.width() * scale_)),
            static_cast<int>(std::ceil(natural.height() * scale_))};
}

void SimWindow::FitToScreen() {
    // Sixteen rows are taller than many screens; the whole chain must stay in sight, so
    // the window shrinks as a whole rather than scroll.
    const QScreen* shownOn = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const int natural = NaturalSize().height();
    scale_ = 1.0;
    if (shownOn != nullptr) {
        const int room = shownOn->availableGeometry().height() - kWindowFrameAllowance;
        if (room > 0 && room < natural) {
            scale_ = static_cast<double>(room) / natural;
        }
    }
    setFixedSize(sizeHint());
}

int SimWindow::TextWidth() const {
    return QFontMetrics(font()).horizontalAdvance(kWidestRegisterLine);
}

void SimWindow::ShowPort() {
    shownPort_ = static_cast<std::int16_t>(link_.PortBase());
    setWindowTitle(QString::fromStdString(SimWindowTitle(shownPort_)));
}

std::vector<SimWindow::RowState> SimWindow::Capture() const {
    std::vector<RowState> rows;
    rows.reserve(static_cast<std::size_t>(chain_.Length()));
    for (int number = 1; number <= chain_.Length(); ++number) {
        const sim::Driver& driver = chain_.driver(number);
        const sim::DriverDisplay display = driver.Display();
        rows.push_back({display.segments, display.brightness, RegisterLine(driver.Registers()),
                        LastFrameText(driver)});
    }
    return rows;
}

void SimWindow::Refresh() {
    if (static_cast<std::int16_t>(link_.PortBase()) != shownPort_) {
        ShowPort();
    }
    const bool sameLength = static_cast<std::size_t>(chain_.Length()) == rows_.size();
    if (sameLength && chain_.LatchCount() == seenLatchCount_) {
        return;
    }
    seenLatchCount_ = chain_.LatchCount();
    // A latch that leaves every digit and register as it was (the No-Op frames of the
    // test stream) costs no repaint.
    std::vector<RowState> rows = Capture();
    if (rows == rows_) {
        return;
    }
    if (!sameLength) {
        rows_ = std::move(rows);
        FitToScreen();
        update();
        return;
    }
    // Only the rows that changed: a write reaches one driver, and painting all sixteen at
    // every frame would take its time from the link.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] != rows_[i]) {
            update(RowRect(static_cast<int>(i)));
        }
    }
    rows_ = std::move(rows);
}

QRect SimWindow::RowRect(int index) const {
    return QRectF(0, (kMargin + index * kRowPitch) * scale_, width(), kPanelHeight * scale_)
        .toAlignedRect();
}

void SimWindow::showEvent(QShowEvent* event) {
    Refresh();
    frameTimer_.start();
    QWidget::showEvent(event);
}

void SimWindow::hideEvent(QHideEvent* event) {
    frameTimer_.stop();
    QWidget::hideEvent(event);
}

void SimWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close (Alt+F4) would lose the display for the rest of the run;
    // only the program itself closes it, when it ends.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void SimWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    painter.scale(scale_, scale_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int index = static_cast<int>(i);
        if (event->region().intersects(RowRect(index))) {
            PaintRow(painter, index + 1, rows_[i], kMargin + index * kRowPitch);
        }
    }
}

void SimWindow::PaintRow(QPainter& painter, int number, const RowState& row, int top) const {
    const QFontMetrics metrics(font());
    const int labelWidth = LabelWidth(metrics);
    painter.setPen(palette().windowText().color());
    painter.drawText(QRect(kMargin, top, labelWidth, kPanelHeight),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Driver %1").arg(number));

    const int panelLeft = kMargin + labelWidth + kColumnGap;
    painter.fillRect(QRect(panelLeft, top, kPanelWidth, kPanelHeight), kPanelColour);
    // Digit 7 on the left down to digit 0 on the right, as on a real module.
    for (int position = 0; position < 8; ++position) {
        const int digit = 7 - position;
        const QRectF cell(panelLeft + kPanelPadding + position * (kDigitWidth + kDigitGap),
                          top + kPanelPadding, kDigitWidth, kDigitHeight);
        SevenSegmentDigit::Paint(painter, cell, row.segments[static_cast<std::size_t>(digit)],
                                 row.brightness);
    }

    const int textLeft = panelLeft + kPanelWidth + kColumnGap;
    const int lineHeight = metrics.height();
    const int textTop = top + (kPanelHeight - 2 * lineHeight) / 2;
    painter.setPen(palette().windowText().color());
    painter.drawText(QRect(textLeft, textTop, TextWidth(), lineHeight), Qt::AlignLeft,
                     QString::fromStdString(row.registers));
    painter.drawText(QRect(textLeft, textTop + lineHeight, TextWidth(), lineHeight), Qt::AlignLeft,
                     QString::fromStdString(row.lastFrame));
}

}  // namespace kld
