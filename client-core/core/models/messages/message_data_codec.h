#pragma once

#include "core/storages/local_messages_storage_interface.h"
#include "core/types/message_types.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The body of a message as it travels: its UTF-8 text, one zero byte, then tagged entries in a
// version-16 QDataStream (1 the reply, 2 the image resizes, 3 the text entities), and the signed
// link preview that may come with it. Peers write both, so every reader takes any bytes: a cut or
// unknown entry stops the reading and keeps what came before it. Pure functions, any thread.
namespace messagedata {

enum Tag : qint8 {
    SkippedTag = 0,
    ReplyTag = 1,
    ResizesTag = 2,
    EntitiesTag = 3,
};

struct Decoded
{
    QString text;
    qint64 replyMessageId = 0; // the replied message's sender message id
    QByteArray replySenderHash;
    QString displayName; // of the image the resizes were made from
    // Each with a plain file name as its path and a download address from the files list.
    QList<ResizeInfoInternal> resizes;
    QByteArray textEntities; // JSON; mentions carry login hashes
    bool hasEntities = false;
    bool stoppedAtUnknownTag = false;
    qint8 unknownTag = 0;
};

// files: the message's download references, one per resize, in resize order.
Decoded decode(const QByteArray &data, const QList<QPair<QByteArray, qint64>> &files);

// extraData goes in raw, before the reply; entities are already in their wire form.
QByteArray encode(const QString &text, const QByteArray &replySenderHash, qint64 replyMessageId,
                  const QByteArray &wireEntities, const QByteArray &extraData);

// The description of an image's resizes that follows the resizes tag: version 1, the count cut to
// 8 bits, the display name, then per resize its size, format and the file name part of its path.
QByteArray encodeResizes(const QString &displayName, const QList<ResizeInfoInternal> &resizes);

// Cuts an incomplete UTF-8 sequence off the end of a text of three bytes or more.
void fixUtf8String(QByteArray &bytes);

// The last segment of a name a peer sent, when it can name a file inside one directory: empty for
// an empty name and for "." or "..".
QString plainFileName(const QString &name);

struct Preview
{
    bool readable = false; // the record read whole; without it nothing else holds
    CoreApi::MessagePreviewInfo info;
    QByteArray signedBytes; // the record's bytes, over which the signature was made
    QByteArray signature; // empty when it is missing or cut
};

// The serialized preview record, then its signature as a byte array.
Preview readPreview(const QByteArray &previewData);

} // namespace messagedata
