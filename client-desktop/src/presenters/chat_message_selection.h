#pragma once

#include "base/int64.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <functional>

// A chat presenter's selected messages with their three flags, and forwarding and deleting
// messages through the chat service. Only a message the message repository has cached can be
// selected, and only one of the bound chat; its flags are taken when it is. A list of ids with an
// element that is no positive id is refused before anything is asked. The presenter holds it and
// gives it its QML face; the log lines carry the presenter's name. GUI thread.
class ChatMessageSelection : public QObject
{
    Q_OBJECT
public:
    // boundChatId: the presenter's chat at each use (0 while none is bound).
    ChatMessageSelection(const QObject *owner, std::function<qint64()> boundChatId);

    // Ids oldest first; true with nothing selected for canForward, false for canSave and
    // haveAttachment.
    QVariantList ids() const;
    bool haveAttachment() const;
    bool canForward() const;
    bool canSave() const;
    bool contains(qint64 id) const;
    bool isEmpty() const { return selectedMessages_.isEmpty(); }
    // The selected messages that have an attachment, oldest first.
    QList<qint64> attachmentIds() const;

    void add(qint64 id);
    void remove(qint64 id);
    void clear();

    // To a chat, or to a contact's single chat, which is opened first; a failed open shows nothing.
    void forward(qint64 destinationId, qint64 messageId, bool isDestinationChat);
    void forwardToChat(qint64 chatId, const QVariantList &messageIds);
    // Several messages to a contact: its single chat is opened once, then they go there together.
    void forwardToContact(qint64 contactId, const QVariantList &messageIds);
    // To the single chat of the user's own contact.
    void forwardToPrivateMessages(const QVariantList &messageIds);
    void deleteMessage(qint64 messageId);
    // From the bound chat; the removed messages leave the view through the repository's signals.
    void deleteMessages(const QVariantList &messageIds);

signals:
    // Any change of the selection, and so of every flag.
    void changed();
    void forwardResultNotification(const QString &text);
    void actionError(const QString &errorMessage);

private:
    void forwardMessageToChat(qint64 chatId, qint64 messageId, const QString &successText);
    void forwardIdsToChat(qint64 chatId, const QList<qint64> &ids, const char *operation,
                          const QString &successText = QString());

    // Keyed by date-time and id, so the order is oldest first and two messages of the same moment
    // are both kept; the flags are snapshots.
    struct SelectedMessage
    {
        qint64 messageId = 0;
        bool forwardable = false;
        bool hasAttachment = false;
        bool attachmentAvailable = false;
    };

    const QObject *const owner_;
    const std::function<qint64()> boundChatId_;
    QMap<QPair<QDateTime, qint64>, SelectedMessage> selectedMessages_;
};
