#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// A group chat or channel to create, as the new-chat screen gathers it. The avatars are the encoded
// images the screen prepared (512 by 512 and 120 by 120), either may be empty; the core judges the
// name and the avatars' sizes. A value; any thread.
struct NewChatDescriptor
{
    // The contact ids to add besides the user.
    QList<qint64> members;
    QString chatName;
    QByteArray bigAvatar;
    QByteArray smallAvatar;
    // End-to-end encrypted; an unencrypted group is also free to join.
    bool encrypted = true;
};

Q_DECLARE_METATYPE(NewChatDescriptor)
