#include "core/models/accounts/key_set_request_task.h"

#include "core/models/accounts/accounts_model.h"
#include "core/network/frontend_connection_interface.h"
#include "core/storages/local_account_storage_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/crypto/x509_utils.h"

namespace {

// The certificate the server issued for this key, or an empty array when it sent none, one that
// does not parse, or one for another key: such a certificate must never be stored with the key.
QByteArray issuedFor(const QList<QByteArray> &certificates, const QByteArray &privateKey, const char *which)
{
    if (certificates.isEmpty()) {
        qCCritical(lcAccountsModel) << "KeySetRequest: no" << which << "certificate issued";
        return QByteArray();
    }
    zorbel::ossl::X509Ptr certificate;
    if (!tryOpenCertificateFile(certificates.first(), certificate)) {
        qCCritical(lcAccountsModel) << "KeySetRequest: the" << which << "certificate does not parse";
        return QByteArray();
    }
    if (!x509MatchesPrivateKey(certificate.get(), privateKey)) {
        qCCritical(lcAccountsModel) << "KeySetRequest: the" << which << "certificate is not for the requested key";
        return QByteArray();
    }
    return certificates.first();
}

} // namespace

void KeySetRequest::start(FrontendConnectionInterface *connection, quint64 deviceHash, const QString &deviceName)
{
    QByteArray loginRequest;
    QByteArray encRequest;
    const QByteArray name = deviceName.toUtf8();
    generateECKeyAndCertReq(deviceHash, name, loginPrivateKey_, loginRequest);
    generateRSAKeyAndCertReq(deviceHash, name, encPrivateKey_, encRequest);
    reqId_ = 0;
    loginCertificate_.clear();
    encCertificate_.clear();
    const quint64 opaque = connection->getUniqueOpaque();
    pendingOpaque_ = opaque;
    postCall(
        connection,
        [connection, opaque, loginRequest, encRequest] { connection->sendCertReq(opaque, loginRequest, encRequest); },
        "sendCertReq");
}

KeySetRequest::Step KeySetRequest::takeCertReqAnswer(FrontendConnectionInterface *connection, quint64 opaqueData,
                                                     quint64 result, quint64 reqId)
{
    if (pendingOpaque_ == 0 || opaqueData != pendingOpaque_)
        return Step::NotOurs;
    pendingOpaque_ = 0;
    if (result != 0)
        return Step::Failed;
    reqId_ = reqId;
    const quint64 opaque = connection->getUniqueOpaque();
    pendingOpaque_ = opaque;
    postCall(
        connection, [connection, opaque, reqId] { connection->sendCertMake(opaque, reqId); }, "sendCertMake");
    return Step::Waiting;
}

KeySetRequest::Step KeySetRequest::takeCertMakeAnswer(quint64 opaqueData, quint64 result,
                                                      const CertMakeResultParams &params)
{
    if (pendingOpaque_ == 0 || opaqueData != pendingOpaque_)
        return Step::NotOurs;
    pendingOpaque_ = 0;
    if (result != 0)
        return Step::Failed;
    loginCertificate_ = issuedFor(params.loginCertificates, loginPrivateKey_, "login");
    encCertificate_ = issuedFor(params.encryptionCertificates, encPrivateKey_, "encryption");
    if (loginCertificate_.isEmpty() || encCertificate_.isEmpty())
        return Step::Failed;
    return Step::Issued;
}

bool KeySetRequest::store(LocalAccountStorageInterface &storage) const
{
    return storage.updateAccountKeysAndCertificates(loginPrivateKey_, encPrivateKey_, loginCertificate_,
                                                    encCertificate_, qint64(reqId_));
}
