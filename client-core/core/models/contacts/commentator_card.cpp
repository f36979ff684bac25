#include "core/models/contacts/commentator_card.h"

#include "core/network/frame_stream_reading.h"

#include <QDataStream>

namespace zorbel::contacts {

namespace {

constexpr QDataStream::Version kCardStreamVersion = QDataStream::Qt_5_4;

bool ok(const QDataStream &in)
{
    return in.status() == QDataStream::Ok;
}

} // namespace

CommentatorCard readCommentatorCard(const QByteArray &data)
{
    CommentatorCard card;
    QDataStream in(data);
    in.setVersion(kCardStreamVersion);
    qint8 kind = 0;
    in >> kind;
    // A field that fails to read is left empty, and so is every field after it.
    if (ok(in))
        FrameStream::readString(in, card.name);
    if (ok(in))
        FrameStream::readString(in, card.company);
    if (ok(in))
        FrameStream::readBytes(in, card.photo);
    return card;
}

} // namespace zorbel::contacts
