#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// A user's profile card as the server stores and hands it out: an opaque blob to the server, a
// Qt data stream (version 16, big-endian) of our own to us. Values; any thread.
namespace zorbel::vcard {

struct VCardCredential
{
    // A login, phone number or e-mail address.
    QString value;
    // SHA-256 of the UTF-8 of the lower-cased value; filled by reading, never written.
    QByteArray hash;
    // The credential's kind as the contacts model stores it; 0 is the login.
    qint8 type = 0;

    bool operator==(const VCardCredential &other) const
    {
        return value == other.value && hash == other.hash && type == other.type;
    }
};

struct VCard
{
    QString name;
    QString company;
    QByteArray smallAvatar;
    QList<VCardCredential> credentials;

    bool operator==(const VCard &other) const
    {
        return name == other.name && company == other.company && smallAvatar == other.smallAvatar
            && credentials == other.credentials;
    }
};

// The count is one signed byte on the wire.
constexpr int kMaxCredentials = 127;

// The layout written now; the older one has no version byte and is told by a first byte of 0.
constexpr qint8 kCurrentLayout = 1;

// The first kMaxCredentials credentials only; the rest are dropped with a warning, since a
// longer list would write a count that reads back as negative.
QByteArray pack(const VCard &card);

// Takes any bytes, never fails: whatever cannot be read stays empty. A cut blob keeps what came
// before the cut; a length that reaches past the end reads nothing, so a forged length allocates
// nothing. withDebugLines writes the count and each credential's value at debug level.
VCard parse(const QByteArray &blob, bool withDebugLines);

// SHA-256 of the UTF-8 of the lower-cased text: how the server knows a login or a credential.
QByteArray credentialHash(const QString &value);

} // namespace zorbel::vcard

Q_DECLARE_METATYPE(zorbel::vcard::VCard)
Q_DECLARE_METATYPE(zorbel::vcard::VCardCredential)
