#pragma once

#include "core/models/accounts/key_set_request_task.h"
#include "core/network/frontend_connection_interface.h"
#include "core/types/account_results.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LocalAccountStorageInterface;

// Renews the device's key set inside the live session (signed in by password or certificate):
// makes a new set (see KeySetRequest) and stores it as New, every older one Expired. The session
// stays up; the owner signs in with the new certificate afterwards.
//
// Made without a parent by the account model and reused across starts; each signal of the
// connection reaches it once however often it is started, and only the answers to the newest
// requests are taken. It reports only through the continuation. Whoever releases it from the
// continuation must do so once the continuation has returned.
// The model's thread (the core execution thread).
class RenewCertificatesTask : public QObject
{
    Q_OBJECT
public:
    RenewCertificatesTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
                          const std::shared_ptr<LocalAccountStorageInterface> &localAccountStorage);

    void start(const QString &login, qint64 deviceHash, const QString &deviceName, const QByteArray &deviceUniqueHash,
               const QString &osVersion, std::function<void(CoreApi::RenewKeyPairsResult)> taskResultFunc);

public slots:
    void onCallbackCertReq(qulonglong opaqueData, qulonglong result, qulonglong reqId);
    void onCallbackCertMakeResult(qulonglong opaqueData, qulonglong result, CertMakeResultParams params);

private:
    void unsubscribe();
    bool storeKeyPairsIntoLocalDataBase();
    void report(CoreApi::RenewKeyPairsResult result);

    std::shared_ptr<FrontendConnectionInterface> frontendConnection_;
    std::shared_ptr<LocalAccountStorageInterface> localAccountStorage_;
    // The login, the unique hash and the OS version are kept for the record: the renewal sends
    // neither, since it runs inside a session signed in already.
    QString login_; // lower-cased
    qint64 deviceHash_ = 0;
    QString deviceName_;
    QByteArray deviceUniqueHash_;
    QString osVersion_;
    KeySetRequest keySet_;
    std::function<void(CoreApi::RenewKeyPairsResult)> taskResultFunc_;
};
