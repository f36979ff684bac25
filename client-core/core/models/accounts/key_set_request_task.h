#pragma once

#include "core/network/registration_records.h"

#include <QByteArray>
#include <QString>

class FrontendConnectionInterface;
class LocalAccountStorageInterface;

// The step the password sign-in and the renewal share, inside a session signed in either way: a
// new login pair (EC P-256) and encryption pair (RSA 2048), one signing request each (CertReq),
// the certificates for the server's request id (CertMake), and their store as the account's New
// key set. Only the answer to the request sent last is taken: answers to another task's requests,
// or a second delivery of one, change nothing.
// Model's thread.
class KeySetRequest
{
public:
    enum class Step {
        NotOurs, // the answer belongs to another request; nothing changed
        Waiting, // CertReq accepted, CertMake posted
        Issued, // both certificates are there, each issued for its own key
        Failed,
    };

    // Makes both key pairs and posts CertReq.
    void start(FrontendConnectionInterface *connection, quint64 deviceHash, const QString &deviceName);
    Step takeCertReqAnswer(FrontendConnectionInterface *connection, quint64 opaqueData, quint64 result, quint64 reqId);
    Step takeCertMakeAnswer(quint64 opaqueData, quint64 result, const CertMakeResultParams &params);
    // Every stored set becomes Expired, this one New.
    bool store(LocalAccountStorageInterface &storage) const;
    // Takes no further answer.
    void stop() { pendingOpaque_ = 0; }

    quint64 reqId() const { return reqId_; }

private:
    quint64 pendingOpaque_ = 0; // 0: no request is waiting
    QByteArray loginPrivateKey_;
    QByteArray encPrivateKey_;
    quint64 reqId_ = 0;
    QByteArray loginCertificate_;
    QByteArray encCertificate_;
};
