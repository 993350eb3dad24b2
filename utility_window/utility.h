#pragma once

#include <QDialog>

namespace kld {
class SerialLink;
class ChainControls;

// The register utility window: writes any register address of the current driver, or
// reads one back, and says which driver was accessed and which comes next. Modal.
class Utility : public QDialog {
    Q_OBJECT
public:
    Utility(SerialLink& link, ChainControls& chainControls, QWidget* parent = nullptr);
};

}  // namespace kld
