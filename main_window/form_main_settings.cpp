// The main window's own lines of the settings file: its place, enabled states, chip type.
#include <QCheckBox>
#include <QRadioButton>
#include <QScrollBar>

#include "form_kit/screen_fit.h"
#include "form_kit/twips.h"
#include "form_kit/window_place.h"
#include "main_window/form_main.h"
#include "settings_file/setup_settings.h"

namespace kld {
namespace {

// An option button can be cleared only with its exclusivity lifted for the moment.
void SetOptionSelected(QRadioButton& option, bool selected) {
    if (selected) {
        option.setChecked(true);
        return;
    }
    option.setAutoExclusive(false);
    option.setChecked(false);
    option.setAutoExclusive(true);
}

}  // namespace

void FormMain::LoadSettings() {
    settingsFile_.Load(*this);
    if (const std::optional<std::string> message = settingsFile_.LoadMessage()) {
        ShowMessage(QString::fromStdString(*message));
    }
}

void FormMain::SaveSettings() {
    SaveSettings([this](const QString& message) { ShowMessage(message); });
}

void FormMain::SaveSettings(const MessageSink& tell) {
    if (const std::optional<std::string> message = settingsFile_.Save(CurrentSettings())) {
        tell(QString::fromStdString(*message));
    }
}

SettingsRecord FormMain::CurrentSettings() const {
    SettingsRecord record;
    record.left = pos().x() * kTwipsPerPixel;
    record.top = pos().y() * kTwipsPerPixel;
    if (restoredPlace_) {
        if (pos().x() == restoredPlace_->pixels.x()) {
            record.left = restoredPlace_->twips.x();
        }
        if (pos().y() == restoredPlace_->pixels.y()) {
            record.top = restoredPlace_->twips.y();
        }
    }
    // The values are the setup's, but for the chip type, which is the window's own.
    SetupSettings::Record(setup_, record);
    for (const SettingsControl chip : {SettingsControl::Kld5310, SettingsControl::Kld5312}) {
        record[chip].value =
            qobject_cast<const QAbstractButton*>(SettingsWidget(chip))->isChecked() ? 1 : 0;
    }
    for (std::size_t i = 0; i < kSettingsControlCount; ++i) {
        const auto control = static_cast<SettingsControl>(i);
        const QWidget* widget = SettingsWidget(control);
        bool& enabled = record[control].enabled;
        enabled = widget->isEnabledTo(this);
        // Disabled only for this run's adapter: the file keeps what the user had.
        if (fixedPortEnabled_ && widget == optLPT1) {
            enabled = (*fixedPortEnabled_)[0];
        } else if (fixedPortEnabled_ && widget == optLPT2) {
            enabled = (*fixedPortEnabled_)[1];
        }
    }
    return record;
}

QWidget* FormMain::SettingsWidget(SettingsControl control) const {
    // In the order of the file's lines.
    const std::array<QWidget*, kSettingsControlCount> widgets = {
        chkGlobalWrite, chkAutoInc, chkFastSlow, hsbDrivers, hsbCurrentDriver,
        optKLD5310,     optKLD5312, optLPT1,     optLPT2,
    };
    return widgets[static_cast<std::size_t>(control)];
}

// A place that would leave the title bar off every screen (saved with another screen, or
// written by hand) gives the start-up's place: no mouse could reach the window there. The
// file keeps the place until Exit saves the new one.
void FormMain::ApplyPosition(std::int16_t left, std::int16_t top) {
    const QPoint pixels(TwipsToPixels(left), TwipsToPixels(top));
    const QMargins frame = FrameMarginsOf(*this);
    const QRect frameRect(pixels, size().grownBy(frame));
    if (!TitleBarWithinReach(frameRect, TitleBarHeight(*this, frame), AvailableAreas())) {
        ApplyDefaultPosition();
        return;
    }
    move(pixels);
    restoredPlace_ = RestoredPlace{QPoint(left, top), pixels};
    FitInPlace();
}

// A place saved beyond 16 bits of twips: the start-up's place at the top right stays.
void FormMain::ApplyDefaultPosition() {
    restoredPlace_.reset();
    PlaceAtTopRight();
}

void FormMain::ApplyEnabled(SettingsControl control, bool enabled) {
    SettingsWidget(control)->setEnabled(enabled);
}

// The setup takes the value as the user's change would; the control then shows it and
// raises its handler, so that captions and enabled states follow in the order of the lines.
bool FormMain::ApplyValue(SettingsControl control, std::int16_t value) {
    if (SetupSettings::IsSetupLine(control) && !SetupSettings::Apply(setup_, control, value)) {
        return false;
    }
    SettingsRecord shown;
    SetupSettings::Record(setup_, shown);
    QWidget* widget = SettingsWidget(control);
    if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
        bar->setValue(shown[control].value);
    } else if (auto* option = qobject_cast<QRadioButton*>(widget)) {
        // The chip type is the window's alone: an option the file clears is cleared.
        const bool selected =
            SetupSettings::IsSetupLine(control) ? shown[control].value != 0 : value != 0;
        SetOptionSelected(*option, selected);
    } else {
        qobject_cast<QCheckBox*>(widget)->setChecked(shown[control].value == 1);
    }
    return true;
}
}  // namespace kld
