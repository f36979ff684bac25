#pragma once

#include "core/models/accounts/signup_session_task.h"
#include "core/types/account_results.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Asks the server whether a login is still free, in a session nobody has signed in to.
//
// Made once without a parent by the account model and reused for every check; each signal of the
// connection reaches it once however often it is started, from the start until its answer. Only the
// answer to its latest request counts: a late answer to an earlier one is ignored.
// The model's thread (the core execution thread).
class CheckLoginAvailableTask : public SignUpSessionTask
{
    Q_OBJECT
public:
    explicit CheckLoginAvailableTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection);

    void start(const QString &login, qint64 deviceHash, const QString &deviceName, const QByteArray &deviceUniqueHash);

signals:
    void finished(CoreApi::CheckLoginResult res);

public slots:
    void onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state);
    void onCheckLoginResult(qulonglong opaqueData, qulonglong resultCode);

private:
    void sendCheck();
    void onNoLink() override;

    QByteArray loginHash_; // SHA-256 of the lower-cased login's UTF-8
    // The request whose answer is awaited; 0 when none is.
    quint64 pendingOpaque_ = 0;
};
