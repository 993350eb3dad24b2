// Texts the layout gives the chain frame, which the KLD5312 choice puts back.
#pragma once

#include <QString>

namespace kld {

inline const QString kCascadeCaption = QStringLiteral("Cascaded SPI/3-Wire Driver Configuration");
inline const QString kDriversToolTip =
    QStringLiteral("Number of SPI drivers arranged as daisy-chain. Driver 1 is the first");

}  // namespace kld
