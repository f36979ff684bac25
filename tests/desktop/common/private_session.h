#pragma once

#include <QProcess>
#include <QString>

// A session of the test's own for what talks to the desktop: a D-Bus session bus (dbus-daemon) and
// an X display (Xvfb), each started on demand and ended with the object. Both pick free names
// themselves, so tests running at once never meet. Made before the application object, whose
// platform and session bus then are these. Test thread.
namespace zorbel::test {

// A program that ends with the test process, however that goes: a test aborted by a sanitizer's
// report runs no destructor, and the bus and display it started would be left running.
class ProcessOfTest : public QProcess
{
protected:
    void setupChildProcess() override;
};

class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus() { stop(); }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Empty when started, with DBUS_SESSION_BUS_ADDRESS set to it; otherwise why not.
    QString start();
    void stop();
    QString address() const { return address_; }

private:
    ProcessOfTest daemon_;
    QString address_;
};

class PrivateDisplay
{
public:
    PrivateDisplay() = default;
    ~PrivateDisplay() { stop(); }
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    // Empty when started, with DISPLAY set to it; otherwise why not. The screen is 1280 x 800.
    QString start();
    void stop();
    QString display() const { return display_; }

private:
    ProcessOfTest server_;
    QString display_;
};

} // namespace zorbel::test
