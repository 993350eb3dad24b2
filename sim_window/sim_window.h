#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim_window/sim_placement.h"

namespace kld {
namespace sim {
class DriverChain;
}

// Shows what the simulated chain's digits would show, one row per driver. It sleeps while
// the chain is still and repaints at most once a screen frame after a latch or a new
// length, so the link never waits for the screen. Modeless; it can be minimised but not
// closed.
class SimWindow : public QWidget {
    Q_OBJECT
public:
    // Watches the chain from here on: the chain's observer is this window's until it is
    // destroyed, which must happen before the chain's.
    explicit SimWindow(const sim::DriverChain& chain, QWidget* parent = nullptr);
    ~SimWindow() override;
    SimWindow(const SimWindow&) = delete;
    SimWindow& operator=(const SimWindow&) = delete;

    // The port the bench drives, as wire::PortName gives it; shown in the title.
    void SetPortName(const std::string& portName);
    // The driver the main window writes to, 1 to the chain's length; its row is marked.
    // 0 marks none (global write reaches them all).
    void SetCurrentDriver(int number);

    // Moves and sizes the window beside the main window's frame, where the whole chain
    // fits the screen best, never over it. Call once the main window is shown; from then
    // on the window places itself again when the chain's length changes and whenever the
    // main window moves or changes size (the window manager's frame arriving included).
    void PlaceBeside(const QWidget& mainWindow);

    // How much the rows are shrunk to keep the whole chain on the screen; at most 1.
    double Scale() const { return placement_.scale; }
    // The strip of the window that driver index + 1 is drawn in, in window pixels.
    QRect RowRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What one driver's row shows; the window draws only from these, never from the chain.
    struct RowState {
        std::array<std::uint8_t, 8> segments{};
        int brightness = 0;
        std::string registers;
        std::string lastFrame;
        // Behind a broken link: drawn dimmed, saying so in place of the last frame.
        bool reachable = true;
        bool operator==(const RowState&) const = default;
    };

    // The chain's observer: wakes the refresh one frame later unless it is already due.
    void ChainChanged();
    // Looks at the chain and repaints the rows whose look has changed.
    void Refresh();
    std::vector<RowState> Capture() const;
    SimContentMeasures Measures() const;
    // Lays the rows out for the screen: beside the main window once there is one, else
    // within the screen where the window is.
    void Place();
    void FollowMainWindow();
    // The strip of row index + 1 in unscaled content coordinates.
    QRect ContentRowRect(int index) const;
    void PaintRow(QPainter& painter, int number, const RowState& row, const QRect& strip) const;
    // The title names the port and the chain's own wiring, which may change at any latch.
    void ShowTitle();

    const sim::DriverChain& chain_;
    QTimer refreshTimer_{this};
    std::vector<RowState> rows_;
    std::string portName_;
    int currentDriver_ = 1;
    SimPlacement placement_;
    QPointer<const QWidget> mainWindow_;
    // This window's frame as it was when last placed beside the main window.
    QMargins placedMargins_;
    // To the main window's native window, whose moves and resizes this window follows.
    std::vector<QMetaObject::Connection> mainWindowWatch_;
};

}  // namespace kld
