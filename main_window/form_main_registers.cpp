// The main window's register panel: its rows' events and the writes of their values.
#include "bench_core/bench_session.h"
#include "main_window/form_main.h"
#include "ports/port_io.h"

namespace kld {

// The write buttons' handlers below end here, so a port that fails becomes a message instead of an
// exception escaping into Qt's event handling. Other exceptions than PortError pass on to the
// caller.
void FormMain::WriteRow(std::uint8_t address, std::uint8_t value) {
    try {
        bench_.Write(address, value);
    } catch (const PortError& error) {
        Notify(QString::fromStdString(error.what()));
    }
}

// The index goes to digitRows_ with no range check, so the caller must pass one that has a row.
void FormMain::txtHexDigit_Change(int index) { digitRows_[index]->Pair().HexChanged(); }

void FormMain::txtHexDigit_LostFocus(int index) { digitRows_[index]->Pair().HexLeft(); }

void FormMain::txtBinDigit_LostFocus(int index) { digitRows_[index]->Pair().BinaryLeft(); }

// The data is worked out from the binary box at the click, not from a kept copy.
void FormMain::cmdDigit_Click(int index) {
    WriteRow(digitRows_[index]->Address(), digitRows_[index]->Data());
}

void FormMain::txtHexDecode_Change() { decodeRow_->Pair().HexChanged(); }

void FormMain::txtHexDecode_LostFocus() { decodeRow_->Pair().HexLeft(); }

void FormMain::txtBinDecode_LostFocus() { decodeRow_->Pair().BinaryLeft(); }

void FormMain::cmdDecode_Click() { WriteRow(decodeRow_->Address(), decodeRow_->Data()); }

void FormMain::hsbGlobalIntensity_Change() { intensityRow_->Refresh(); }

// The position comes as an argument because the bar has not taken it yet; reading the bar here
// would show the old value.
void FormMain::hsbGlobalIntensity_Scroll(int position) { intensityRow_->Show(position); }

void FormMain::lblGlobalIntensityString_Click() {
    intensityRow_->Step();
    // Called outright, so label and data follow whether or not the bar's change raises the event.
    // Refresh just reads the bar, so running it twice does no harm.
    hsbGlobalIntensity_Change();
}

void FormMain::cmdGlobalIntensity_Click() {
    WriteRow(intensityRow_->Address(), intensityRow_->Data());
}

void FormMain::hsbScan_Change() { scanRow_->Refresh(); }

void FormMain::hsbScan_Scroll(int position) { scanRow_->Show(position); }

void FormMain::lblScanString_Click() {
    scanRow_->Step();
    hsbScan_Change();
}

void FormMain::cmdScan_Click() { WriteRow(scanRow_->Address(), scanRow_->Data()); }

void FormMain::chkShutdown_Click() { shutdownRow_->Refresh(); }

// Toggle changes the box alone; the handler after it brings label and data into line.
void FormMain::lblShutdownString_Click() {
    shutdownRow_->Toggle();
    chkShutdown_Click();
}

void FormMain::cmdShutdown_Click() { WriteRow(shutdownRow_->Address(), shutdownRow_->Data()); }

void FormMain::chkTest_Click() { testRow_->Refresh(); }

void FormMain::lblTestString_Click() {
    testRow_->Toggle();
    chkTest_Click();
}

void FormMain::cmdTest_Click() { WriteRow(testRow_->Address(), testRow_->Data()); }
}  // namespace kld
