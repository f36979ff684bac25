#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

// The unsent text of a chat, with the message it edits or replies to (0 for none). A value; any
// thread.
struct Draft
{
    Q_GADGET

public:
    QString text;
    // The text's entities in their JSON list form.
    QByteArray textEntities;
    qint64 editId = 0;
    qint64 replyId = 0;

    bool operator==(const Draft &other) const
    {
        return text == other.text && textEntities == other.textEntities && editId == other.editId
            && replyId == other.replyId;
    }
    bool operator!=(const Draft &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(Draft)
