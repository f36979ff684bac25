#pragma once

#include "base/int64.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

class Chat;
class MessageEntry;

// "app.NotificationPresenter". Any thread.
Q_DECLARE_LOGGING_CATEGORY(lcNotificationPresenter)

// The content of one popup about a new message: the chat's name and avatar, one line of the
// message's text with highlight ranges, and the in-app link a click on the popup opens. Each popup
// makes its own and binds the chat id first, then the message id; the text is built again whenever
// the message, the chat or the sender's name becomes known or changes. The line is plain text: line
// breaks and other control characters become blanks, it ends after kMaxTextLength UTF-16 units, and
// the sender's own links and mentions are only coloured, so a click anywhere opens the chat. With the
// preview switched off in the preferences it reads "New message", and with the author switched off
// no sender's name is put before it. GUI thread.
class NotificationPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(Int64 messageId READ messageId WRITE setMessageId NOTIFY messageIdChanged)
    Q_PROPERTY(QString chatName READ chatName NOTIFY chatNameChanged)
    Q_PROPERTY(QUrl chatAvatarUrl READ chatAvatarUrl NOTIFY chatAvatarUrlChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageTextChanged)
    Q_PROPERTY(QByteArray messageTextEntitiesData READ messageTextEntitiesData NOTIFY messageTextEntitiesDataChanged)
    Q_PROPERTY(QString callbackUrl READ callbackUrl NOTIFY callbackUrlChanged)

public:
    // The longest line a popup shows, in UTF-16 units; a surrogate pair is never split.
    static constexpr int kMaxTextLength = 200;
    // The custom entity that colours a stretch in the theme's main colour.
    static const QByteArray kHighlight;

    explicit NotificationPresenter(QObject *parent = nullptr);
    ~NotificationPresenter() override;

    Int64 chatId() const { return chatId_; }
    void setChatId(Int64 chatId);
    Int64 messageId() const { return messageId_; }
    void setMessageId(Int64 messageId);
    QString chatName() const;
    QUrl chatAvatarUrl() const;
    QString messageText() const { return messageText_; }
    QByteArray messageTextEntitiesData() const { return messageTextEntitiesData_; }
    QString callbackUrl() const;

    // The text "New message" of a popup whose preview is switched off.
    static QString hiddenPreviewText();

signals:
    void chatIdChanged();
    void messageIdChanged();
    void chatNameChanged();
    void chatAvatarUrlChanged();
    void messageTextChanged();
    void messageTextEntitiesDataChanged();
    void callbackUrlChanged();

public slots:
    void onChatDataLoaded(qlonglong chatId);
    void onChatNameChanged(qlonglong chatId);
    void onChatAvatarUrlChanged(qlonglong chatId);
    void onMessageChanged(qint64 messageId);
    void onMessageLoaded(qlonglong messageId, const QSharedPointer<MessageEntry> &message);
    void onContactDataLoaded(qlonglong contactId);

private:
    void makeConnections();
    void updateMessage();
    // The sender's name and ": " in a group chat, once the sender is known; empty otherwise, and
    // then the message repository announces the message again when the contact has loaded.
    // False when that wait could not be registered.
    bool senderPrefix(QString *prefix) const;
    void setText(const QString &text, const QByteArray &entities);

    Int64 chatId_;
    Int64 messageId_;
    QSharedPointer<Chat> chat_;
    QSharedPointer<MessageEntry> message_;
    QString messageText_;
    QByteArray messageTextEntitiesData_;
};
