#include "form_kit/notice.h"

namespace kld {

Notice::~Notice() { delete box_.data(); }

void Notice::Show(QWidget& parent, QMessageBox::Icon icon, const QString& title,
                  const QString& message) {
    if (!box_) {
        box_ = new QMessageBox(icon, title, message, QMessageBox::Ok, &parent);
        box_->setWindowModality(Qt::NonModal);
        box_->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        box_->setIcon(icon);
        box_->setWindowTitle(title);
        box_->setText(message);
    }
    box_->show();
    box_->raise();
}

}  // namespace kld
