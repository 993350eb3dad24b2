#include "resources/program_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QSvgRenderer>

namespace kld {

// Drawn once, at the sizes title bars and task switchers use. Handed the SVG itself, each
// window would draw it again at every size the window system is offered, up to 128 pixels,
// before the window is shown.
QIcon ProgramIcon() {
    QSvgRenderer drawing(QStringLiteral(":/resources/kld-testbench.svg"));
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawing.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace kld
