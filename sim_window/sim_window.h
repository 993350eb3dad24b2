#pragma once

#include <QWidget>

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
};

}  // namespace kld
