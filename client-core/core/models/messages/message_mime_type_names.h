#pragma once

#include <QByteArray>

// The kinds of message (a message's fileMimeType) that the messages model's files tell apart, in
// one place rather than again in each file that compares with one. Any thread.

inline const QByteArray kTextMessage = QByteArrayLiteral("com.zorbel.textmessage");
inline const QByteArray kTextWithPreview = QByteArrayLiteral("com.zorbel.textmessagewithpreview");
inline const QByteArray kMiniBubble = QByteArrayLiteral("com.zorbel.minibubble");
inline const QByteArray kImageMessage = QByteArrayLiteral("com.zorbel.imagemessage");
inline const QByteArray kRemovedMessage = QByteArrayLiteral("com.zorbel.removedmessage");
inline const QByteArray kRemovedHidden = QByteArrayLiteral("com.zorbel.removedmessagehidden");
