#pragma once

#include <QByteArray>
#include <QString>

namespace zorbel::contacts {

// The card that comes with the comments of a channel's comment chat for each author: a kind byte
// (not used), the name, the company and the small avatar, as a Qt data stream (version 16,
// big-endian).
struct CommentatorCard
{
    QString name;
    QString company;
    QByteArray photo;
};

// Takes any bytes: whatever the stream cannot supply (a cut or malformed card) stays empty, and a
// length larger than what follows reads nothing. Any thread.
CommentatorCard readCommentatorCard(const QByteArray &data);

} // namespace zorbel::contacts
