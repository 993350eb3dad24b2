#pragma once

#include <QPointer>

class QWidget;

namespace kld {
class SerialLink;
class Test_Help;

// Shows the connection help window and runs the No-Op test stream until it closes.
class TestModule {
public:
    explicit TestModule(SerialLink& link);

    // Shows the help window without blocking and sends No-Op writes while the stream
    // is on, handling every pending event between two writes; returns once the help
    // window has closed. Called again while the window is open, it brings the window to
    // the front and the inner call does the sending.
    void RunTestStream();

private:
    SerialLink& link_;
    QPointer<Test_Help> window_;
};

}  // namespace kld
