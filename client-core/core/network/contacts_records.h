#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMetaType>

// One part of an address-book import session, as the contacts API fills it. The four lists run
// in parallel: item i of each belongs to the same contact. A value; any thread.
struct ImportContactsSessionRequestNetworkData
{
    // The part's request id; 0 asks the connection for a fresh one.
    quint64 opaque = 0;
    // The same in every part of the session.
    qint64 sessionId = 0;
    // Over the whole session: the contacts whose credential is not empty.
    qint64 normalizedPhonesCount = 0;
    // The contacts of this part, the length of each list.
    qint64 contactsCount = 0;
    // Signed 8-bit on the wire, so a session has at most 127 parts.
    qint8 partsCount = 0;
    // Counted from 0.
    qint8 partNumber = 0;
    QList<QByteArray> credentialHashes;
    QList<QByteArray> credentials; // normalized, UTF-8
    QList<QByteArray> addressBookPhones; // as the address book holds them, UTF-8
    QList<QByteArray> names; // display names, UTF-8
};

// The request body after its opaque. The scalars go in the server's order, which is not the
// order of the members: session, the two part numbers, then the two counts.
QDataStream &operator<<(QDataStream &stream, const ImportContactsSessionRequestNetworkData &data);

Q_DECLARE_METATYPE(ImportContactsSessionRequestNetworkData)
