/*
 * Converts a profile card to a byte blob and back through a QDataStream pinned to one version.
 * pack writes the current layout; parse reads that one and the older one, which differ only up to
 * the avatar, and then runs the same credential loop for both. Hashes are not in the blob: parse
 * recomputes them through credentialHash, so a card survives the round trip unchanged only if its
 * hashes were filled the same way.
 */
#include "vcard.h"

#include "contacts_server_api_log.h"
#include "core/network/frame_stream_reading.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

namespace zorbel::vcard {

namespace {

bool ok(const QDataStream &in)
{
    return in.status() == QDataStream::Ok;
}

} // namespace

QByteArray credentialHash(const QString &value)
{
    return QCryptographicHash::hash(value.toLower().toUtf8(), QCryptographicHash::Sha256);
}

QByteArray pack(const VCard &card)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::ReadWrite);
    out.setVersion(QDataStream::Qt_5_4);
    // parse reads the fields in exactly this order; a nonzero first byte marks the layout.
    out << kCurrentLayout << card.name << card.company << card.smallAvatar;

    int count = card.credentials.size();
    if (count > kMaxCredentials) {
        qCWarning(lcContactsServerApi).noquote() << "packVcard: a vCard carries at most" << kMaxCredentials
                                                 << "credentials, dropped" << count - kMaxCredentials;
        count = kMaxCredentials;
    }
    out << qint8(count);
    for (int i = 0; i < count; ++i) {
        const VCardCredential &credential = card.credentials.at(i);
        out << credential.type << credential.value;
    }
    return blob;
}

// The length checks of the frame readers matter here: Qt's own string reader sizes the string
// from the length field before reading, so a forged length would allocate up to 4 GiB.
VCard parse(const QByteArray &blob, bool withDebugLines)
{
    VCard card;
    QDataStream in(blob);
    in.setVersion(QDataStream::Qt_5_4);

    qint8 layout = 0;
    in >> layout;
    // A string starts with its 32-bit big-endian length, so an older blob whose first string takes
    // 10 bytes begins 00 00 00 0A.
    if (layout != 0) {
        FrameStream::readString(in, card.name);
        if (ok(in))
            FrameStream::readString(in, card.company);
        if (ok(in))
            FrameStream::readBytes(in, card.smallAvatar);
    } else {
        // The older layout begins with the high byte of its first string's length.
        in.device()->seek(0);
        // Seeking does not clear the error that an empty blob has already caused.
        in.resetStatus();
        QString parts[4];
        for (QString &part : parts) {
            if (ok(in))
                FrameStream::readString(in, part);
        }
        if (ok(in))
            FrameStream::readBytes(in, card.smallAvatar);
        // Only the ends are trimmed: "Ann", "", "Lee", "" keeps two spaces in the middle. This
        // layout has no company.
        card.name = QStringList {parts[0], parts[1], parts[2], parts[3]}.join(QLatin1Char(' ')).trimmed();
    }

    qint8 count = 0;
    if (ok(in))
        in >> count;
    if (!ok(in))
        count = 0;
    if (withDebugLines)
        qCDebug(lcContactsServerApi) << "parseVCard" << count;

    // A negative count, such as -1 from byte 0xFF, runs no pass.
    for (int i = 0; i < count; ++i) {
        VCardCredential credential;
        in >> credential.type;
        FrameStream::readString(in, credential.value);
        // A credential cut halfway is dropped whole; those before it stay.
        if (!ok(in))
            break;
        if (withDebugLines)
            qCDebug(lcContactsServerApi) << "parseVCard" << credential.value;
        credential.hash = credentialHash(credential.value);
        card.credentials.append(credential);
    }
    return card;
}

} // namespace zorbel::vcard
