#include "core/models/accounts/accounts_model.h"

#include "core/models/accounts/signup_session_task.h"
#include "core/network/frontend_connection_interface.h"
#include "core/storages/local_account_storage_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/clock.h"
#include "core/utils/config/config.h"
#include "core/utils/invokeblockedqueuedconnectionwithoutdeadlock.h"

#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QThread>

// The TLS session tickets of both endpoints, kept so a later handshake, after a restart too, can
// resume instead of doing a full one; and the change of the login password.

namespace {

constexpr quint64 kWrongOldPassword = 0x4000000200000020ULL;

CoreApi::ChangeLoginPasswordResult mapChangePasswordResult(quint64 result)
{
    if (signup::isConnectionFailure(result))
        return CoreApi::ChangeLoginPasswordResult::NetworkError;
    if (result == 0)
        return CoreApi::ChangeLoginPasswordResult::Ok;
    if (result == kWrongOldPassword)
        return CoreApi::ChangeLoginPasswordResult::WrongOldPassword;
    return CoreApi::ChangeLoginPasswordResult::UnknownError;
}

} // namespace

void AccountsModel::onFrontendNewSessionTicketReceived()
{
    // The socket belongs to the connection's thread: its configuration is copied there.
    const std::shared_ptr<FrontendConnectionInterface> connection = frontendConnection_;
    QSslConfiguration configuration;
    if (connection->thread() == QThread::currentThread()) {
        configuration = connection->getSocketSslConfiguration();
    } else if (!invokeBlockedQueuedConnectionWithoutDeadlock(
                   connection.get(), [connection] { return connection->getSocketSslConfiguration(); },
                   &configuration)) {
        return;
    }
    const QByteArray ticket = configuration.sessionTicket();
    const int lifetimeHint = configuration.sessionTicketLifeTimeHint();
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::onFrontendNewSessionTicketReceived"
                                       << ticket.size() << "lifetimeHint:" << lifetimeHint;
    // A hint of 0 gives a ticket that is never offered again.
    const QDateTime validTill = clock_->currentDateTimeUtc().addSecs(lifetimeHint);
    localAccountStorage_->storeFrontendSessionTicket(ticket, validTill);
    Config::setTlsTicketFrontend(ticket, validTill);
}

void AccountsModel::storeSMApiSessionTicket(const QByteArray &ticket, const QDateTime &validTill)
{
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1()
                                       << "AccountsModel::storeSMApiSessionTicket len:" << ticket.size()
                                       << "valid:" << validTill.toString(Qt::ISODate);
    Config::setTlsTicketSMApi(ticket, validTill);
    localAccountStorage_->storeSMApiSessionTicket(ticket, validTill);
}

void AccountsModel::requestChangeLoginPassword(const QString &oldPassword, const QString &newPassword)
{
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::requestChangeLoginPassword";
    if (oldPassword == newPassword) {
        emit callbackChangeLoginPasswordResult(CoreApi::ChangeLoginPasswordResult::PasswordsAreTheSame);
        return;
    }
    connect(frontendConnection_.get(), &FrontendConnectionInterface::callbackChangeLoginPasswordResult, this,
            &AccountsModel::onCallbackChangeLoginPasswordResult, Qt::UniqueConnection);
    const QByteArray oldHash = QCryptographicHash::hash(oldPassword.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray newHash = QCryptographicHash::hash(newPassword.toUtf8(), QCryptographicHash::Sha256);
    const std::shared_ptr<FrontendConnectionInterface> connection = frontendConnection_;
    const quint64 opaque = connection->getUniqueOpaque();
    changePasswordOpaque_ = opaque;
    postCall(
        connection.get(),
        [connection, opaque, oldHash, newHash] { connection->sendChangeLoginPassword(opaque, oldHash, newHash); },
        "sendChangeLoginPassword");
}

void AccountsModel::onCallbackChangeLoginPasswordResult(qulonglong opaqueData, qulonglong result)
{
    // Only the answer to the latest request: a late one for an earlier request says nothing of it.
    if (changePasswordOpaque_ == 0 || opaqueData != changePasswordOpaque_)
        return;
    changePasswordOpaque_ = 0;
    const CoreApi::ChangeLoginPasswordResult mapped = mapChangePasswordResult(result);
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1()
                                       << "AccountsModel::onCallbackChangeLoginPasswordResult" << mapped;
    emit callbackChangeLoginPasswordResult(mapped);
}
