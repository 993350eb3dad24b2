#pragma once

#include <QDialog>

class QSvgWidget;

namespace kld {
class PortError;
class SerialLink;
class FocusButton;
class LineBreakLabel;

// The connection help window: the wiring diagram, the instructions and the buttons that
// switch the No-Op test stream on and off. Modeless; TestModule runs the stream while it
// is open.
class Test_Help : public QDialog {
    Q_OBJECT
public:
    explicit Test_Help(SerialLink& link, QWidget* parent = nullptr);

    // The instructions as the window shows them, paragraphs separated by 10, 13, 13.
    static QString InstructionText();

    // Back to the stopped state when a No-Op write could not reach the port.
    void StopAfterPortError(const PortError& error);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void cmdStartTestNoOps_Click();
    void cmdStopTestNoOps_Click();
    void cmdExit_Click();

    SerialLink& link_;
    LineBreakLabel* lblInstructions_;
    FocusButton* cmdStartTestNoOps_;
    FocusButton* cmdStopTestNoOps_;
    FocusButton* cmdExit_;
};

}  // namespace kld
