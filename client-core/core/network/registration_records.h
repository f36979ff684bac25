#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>

// The certificates the server issued for the two key pairs of an account, as the answer to the
// certificate-making request carries them. A value; any thread.
struct CertMakeResultParams
{
    // Carried for the server's sake; no flow reads it.
    qint64 serverValue = 0;
    // The first entry is the certificate of the encryption key pair.
    QList<QByteArray> encryptionCertificates;
    // The first entry is the certificate of the login key pair.
    QList<QByteArray> loginCertificates;
};

Q_DECLARE_METATYPE(CertMakeResultParams)
