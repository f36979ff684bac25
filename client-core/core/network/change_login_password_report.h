#pragma once

#include <QPointer>
#include <QtGlobal>

class FrontendConnectionInterface;

// What a password change learns from its response watchdog: the time-out or the lost connection,
// reported through the connection's own result signal as any other answer to that request would
// be. Called by the watchdog at most once per request, on the connection's thread; a connection
// already gone hears nothing.
class ChangeLoginPasswordReport
{
public:
    explicit ChangeLoginPasswordReport(FrontendConnectionInterface *connection);

    // timedOut: the time-out fired; false: the connection dropped while the request waited.
    void operator()(bool timedOut, quint64 opaque) const;

private:
    QPointer<FrontendConnectionInterface> connection_;
};
