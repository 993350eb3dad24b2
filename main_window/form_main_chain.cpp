// The main window's driver chain controls and chip type, and the current driver's advance.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>

#include "chain_setup/chain_setup.h"
#include "form_kit/form_controls.h"
#include "main_window/form_main.h"
#include "main_window/form_main_captions.h"

namespace kld {

void FormMain::hsbDrivers_Change() {
    const int count = hsbDrivers->value();
    lblDrivers->setText(QStringLiteral("Number of Drivers is ") + SignedNumber(count));
    // One change of the setup: it lowers the current driver itself when it must, and the
    // current-driver scroll bar follows it before its limit is lowered.
    setup_.SetDrivers(count);
    hsbCurrentDriver->setMaximum(count);
    if (count == 1) {
        lblCurrentDriver->setEnabled(false);
        hsbCurrentDriver->setEnabled(false);
        chkGlobalWrite->setEnabled(false);
        chkAutoInc->setEnabled(false);
    } else {
        chkGlobalWrite->setEnabled(true);
        if (!chkGlobalWrite->isChecked()) {
            lblCurrentDriver->setEnabled(true);
            hsbCurrentDriver->setEnabled(true);
            chkAutoInc->setEnabled(true);
        }
    }
}

void FormMain::hsbCurrentDriver_Change() {
    setup_.SetCurrentDriver(hsbCurrentDriver->value());
    lblCurrentDriver->setText(CurrentDriverCaption(hsbCurrentDriver->value()));
}

void FormMain::chkGlobalWrite_Click() {
    const bool global = chkGlobalWrite->isChecked();
    setup_.SetGlobalWrite(global);
    lblCurrentDriver->setEnabled(!global);
    hsbCurrentDriver->setEnabled(!global);
    chkAutoInc->setEnabled(!global);
}

void FormMain::optKLD5312_Click() {
    lblDrivers->setToolTip(kDriversToolTip);
    fraCascade->setTitle(kCascadeCaption);
    hsbCurrentDriver_Change();
}

// Both chip types are driven with the same daisy-chain frame; nothing changes.
void FormMain::optKLD5310_Click() {}

void FormMain::chkAutoInc_Click() { setup_.SetAutoIncrement(chkAutoInc->isChecked()); }

void FormMain::chkFastSlow_Click() { setup_.SetPaced(!chkFastSlow->isChecked()); }

// Whoever changed the setup (this window, the help window's chain check, the settings, a
// write's advance), every chain control shows it. Setting a control raises its handler as a
// user's change would, so that captions, limits and enabled states follow; the handler
// sends the same value back to the setup, which then changes nothing. The count comes
// first, so that the current driver's limit has room for it.
void FormMain::ShowChainSetup() {
    hsbDrivers->setValue(setup_.Drivers());
    hsbCurrentDriver->setMaximum(setup_.Drivers());
    hsbCurrentDriver->setValue(setup_.CurrentDriver());
    chkGlobalWrite->setChecked(setup_.GlobalWrite());
    chkAutoInc->setChecked(setup_.AutoIncrement());
    chkFastSlow->setChecked(!setup_.Paced());
}

}  // namespace kld
