#pragma once

#include "core/types/account_results.h"
#include "core/types/credential_types.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

namespace CoreApi {

// Where a key set stands. Stored as its number in the account keys table, so the values never
// change.
enum class CertificateState : int {
    New = 0, // stored, not yet confirmed by a successful certificate sign-in
    Current = 1, // confirmed and in use
    Expired = 2, // superseded by a newer key set
};

inline QDebug operator<<(QDebug debug, CertificateState state)
{
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace();
    switch (state) {
    case CertificateState::New:
        return debug << "New";
    case CertificateState::Current:
        return debug << "Current";
    case CertificateState::Expired:
        return debug << "Expired";
    }
    return debug << "::CoreApi::CertificateState(<Invalid>)";
}

// This device as the server knows it. The hash stays the same for the life of the container; the
// name and the unique hash are read from the platform anew each time one is made.
struct DeviceIdent
{
    qint64 deviceHash = 0; // never negative
    QString deviceName;
    QByteArray deviceUniqueHash; // UTF-8 of the platform's unique device identifier

    bool operator==(const DeviceIdent &other) const
    {
        return deviceHash == other.deviceHash && deviceName == other.deviceName
            && deviceUniqueHash == other.deviceUniqueHash;
    }
    bool operator!=(const DeviceIdent &other) const { return !(*this == other); }
};

} // namespace CoreApi

// One key pair of a key set. A key set is a login pair and an encryption pair issued under one
// certificate request; both pairs carry the request's id, which the account storage keeps unique.
struct KeyPair
{
    qint64 reqId = 0;
    CoreApi::CertificateState state = CoreApi::CertificateState::New;
    QByteArray privateKey; // PEM, PKCS #8, unencrypted
    QByteArray certificate; // PEM, as the server issued it
    // The certificate's subject key identifier, worked out when the pair is loaded; empty without a
    // certificate.
    QByteArray subjectKeyId;
};

// The stored account. An id of 0 means no account is present (the storage writes 1).
struct AccountModelData
{
    qint64 id = 0;
    qint64 contactId = 0;
    qint64 deviceHash = 0;
    QString deviceName;
    QByteArray deviceUniqueHash;
    // Both in storage order: New sets first, then Current, then Expired.
    QList<KeyPair> loginKeyPairs;
    QList<KeyPair> encKeyPairs;
    CoreApi::CredentialType credentialType = CoreApi::CredentialType::Unknown;
    // The credential as the user entered it; the certificate sign-in uses it as the login.
    QString credentialOrigin;
    quint8 testMark = 0;
};

// Where a confirmation code was sent and how long it stays valid, for the user interface.
struct ConfirmationParams
{
    CoreApi::CredentialType credentialType = CoreApi::CredentialType::Unknown;
    QString credentialOrigin;
    qint64 msecsLeft = 0; // never below 0
};

Q_DECLARE_METATYPE(CoreApi::CertificateState)
Q_DECLARE_METATYPE(CoreApi::DeviceIdent)
Q_DECLARE_METATYPE(KeyPair)
Q_DECLARE_METATYPE(AccountModelData)
Q_DECLARE_METATYPE(ConfirmationParams)
