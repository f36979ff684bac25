#pragma once

#include "core/types/account_types.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>

namespace zorbel::test {

// A certificate authority made for one test, issuing certificates as the server does: for the key
// of a signing request, with the request's subject, a subject key identifier and the expiry the
// test asks for.
class SignInTestCa
{
public:
    SignInTestCa();
    ~SignInTestCa();

    QByteArray certificatePem() const;
    // Empty when the request does not parse.
    QByteArray issue(const QByteArray &requestPem, const QDateTime &notAfter) const;
    // A fresh login (EC) or encryption (RSA) pair with a certificate of this CA.
    KeyPair makeKeyPair(const QDateTime &notAfter, qint64 reqId, CoreApi::CertificateState state,
                        bool rsa = false) const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
};

} // namespace zorbel::test
