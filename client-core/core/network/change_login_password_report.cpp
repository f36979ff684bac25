#include "core/network/change_login_password_report.h"

#include "core/network/connection_helper.h"
#include "core/network/frontend_connection_interface.h"

ChangeLoginPasswordReport::ChangeLoginPasswordReport(FrontendConnectionInterface *connection) : connection_(connection)
{ }

void ChangeLoginPasswordReport::operator()(bool timedOut, quint64 opaque) const
{
    if (!connection_)
        return;
    emit connection_->callbackChangeLoginPasswordResult(
        opaque, timedOut ? ClientResultCode::kTimedOut : ClientResultCode::kConnectionLost);
}
