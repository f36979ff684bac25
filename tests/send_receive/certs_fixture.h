#pragma once

// Device certificates as the service issues them, for the tests of the certificate step: signed by
// the build's test root CA (the one the client trusts), subject CN the owner's login hash in hex
// and serialNumber the device id in hex, with a subject key id.
//
//   certs_test::issued("bob", 0xb0b1)            the same bytes for the same owner and device,
//                                                 within one run: the set hashes stay put
//   certs_test::issued("bob", 0xb0b1, Expired)   signed by the root, but past its end
//   bobIssued(), aliceSecondDevice()             the devices of the tests of the certificate step
//   headerKeyIds(header), sortedKeyIds(pems)     whom a public header wraps the key for
//   postOf(client, id), posted(client, id)       the sendMessage call of an upload
//
// Any thread.

#include "fake_message_service_client.h"
#include "send_devices.h"

#include "core/utils/crypto/x509_utils.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <algorithm>

namespace certs_test {

using Validity = send_test::Validity;
using send_test::Current;
using send_test::Expired;
using IssuedDevice = send_test::Device;

inline IssuedDevice issued(const QByteArray &owner, quint64 deviceId, Validity validity = Current)
{
    return send_test::device(owner, deviceId, validity);
}

// Bob's two devices and a second device of alice's, issued by the service.
inline QList<QByteArray> bobIssued()
{
    return {issued("bob", 0xb0b1).certificatePem, issued("bob", 0xb0b2).certificatePem};
}

inline QByteArray aliceSecondDevice()
{
    return issued("alice", 0xa2).certificatePem;
}

// The key ids a public header wraps the key for, in its order.
inline QList<QByteArray> headerKeyIds(const QByteArray &header)
{
    QList<QByteArray> ids;
    if (header.size() < 2)
        return ids;
    const int count = ((quint8(header.at(0)) << 8) | quint8(header.at(1))) & 0x7fff;
    for (int i = 0; i < count && 2 + 20 * (i + 1) <= header.size(); ++i)
        ids.append(header.mid(2 + 20 * i, 20));
    return ids;
}

inline QList<QByteArray> sortedKeyIds(const QList<QByteArray> &certificates)
{
    QList<QByteArray> ids;
    for (const QByteArray &pem : certificates)
        ids.append(getX509SubjectKeyId(makeSharedX509(pem).get()));
    std::sort(ids.begin(), ids.end());
    return ids;
}

inline QList<QByteArray> sorted(QList<QByteArray> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The post of sendMessage of that sender message id: {public header, body}.
inline QPair<QByteArray, QByteArray> postOf(const FakeMessageServiceClient &client, qint64 senderMessageId)
{
    for (const QVariantList &call : client.callsNamed(QStringLiteral("sendMessage"))) {
        if (call.at(0).toLongLong() == senderMessageId)
            return {call.at(4).toByteArray(), call.at(3).toByteArray()};
    }
    return {};
}

inline bool posted(const FakeMessageServiceClient &client, qint64 senderMessageId)
{
    for (const QVariantList &call : client.callsNamed(QStringLiteral("sendMessage"))) {
        if (call.at(0).toLongLong() == senderMessageId)
            return true;
    }
    return false;
}

} // namespace certs_test
