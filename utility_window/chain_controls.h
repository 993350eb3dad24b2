#pragma once

#include <QString>

namespace kld {

// The main window's chain controls as the other windows see them.
class ChainControls {
public:
    virtual ~ChainControls() = default;
    // Moves the current-driver scroll bar on when auto-increment is ticked and global
    // write is not.
    virtual void AdvanceCurrentDriver() = 0;
    // The value of the current-driver scroll bar.
    virtual int CurrentDriverValue() const = 0;
    // The caption of the current-driver label, as it reads now.
    virtual QString CurrentDriverCaption() const = 0;
};

}  // namespace kld
