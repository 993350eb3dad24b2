#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kld {
class SerialLink;
namespace sim {
class DriverChain;
}

// Shows what the simulated chain's digits would show, one row per driver, repainted at
// the screen's frame rate when the chain has latched something new. Modeless, no close box.
class SimWindow : public QWidget {
    Q_OBJECT
public:
    SimWindow(const sim::DriverChain& chain, const SerialLink& link, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What one driver's row shows; the window draws only from these, never from the chain.
    struct RowState {
        std::array<std::uint8_t, 8> segments{};
        int brightness = 0;
        std::string registers;
        std::string lastFrame;
        bool operator==(const RowState&) const = default;
    };

    // Called once a frame: looks at the chain and asks for a repaint only when what the
    // window shows would change, so the link's writes never wait for the screen.
    void Refresh();
    std::vector<RowState> Capture() const;
    void ShowPort();
    // The size at full scale, for the rows the window shows now.
    QSize NaturalSize() const;
    // Sets the scale at which the whole chain fits the screen's height, and the size.
    void FitToScreen();
    // The strip of the window that driver index + 1 is drawn in, in window pixels.
    QRect RowRect(int index) const;
    void PaintRow(QPainter& painter, int number, const RowState& row, int top) const;
    int TextWidth() const;

    const sim::DriverChain& chain_;
    const SerialLink& link_;
    QTimer frameTimer_;
    std::vector<RowState> rows_;
    std::uint64_t seenLatchCount_ = 0;
    std::int16_t shownPort_ = 0;
    double scale_ = 1.0;
};

}  // namespace kld
