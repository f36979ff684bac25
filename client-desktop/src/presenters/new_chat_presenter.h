#pragma once

#include "base/int64.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/new_chat_descriptor.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

class Contact;

// What the main window gathers to start a conversation: a single chat with one contact, or a group
// chat or channel with a name, an avatar picture and members. It tells QML whether the input is
// complete (canCreateChat, checked once per event-loop turn after the changes) and which chat to
// open once the chat service answers; an answer that names no chat is reported as a failure, never
// as a chat to open. One instance lives as long as the main window. GUI thread.
class NewChatPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int chatType READ chatType WRITE setChatType NOTIFY chatTypeChanged)
    Q_PROPERTY(QString chatName READ chatName WRITE setChatName RESET resetChatName NOTIFY chatNameChanged)
    Q_PROPERTY(QUrl chatAvatarUrl READ chatAvatarUrl WRITE setChatAvatarUrl NOTIFY chatAvatarUrlChanged)
    Q_PROPERTY(QVariantList contacts READ contacts NOTIFY contactsChanged)
    Q_PROPERTY(bool canCreateChat READ canCreateChat NOTIFY canCreateChatChanged)
    Q_PROPERTY(int maxGroupSize READ maxGroupSize CONSTANT)
    Q_PROPERTY(int maxChannelSize READ maxChannelSize CONSTANT)
    Q_PROPERTY(bool encrypted READ encrypted WRITE setEncrypted NOTIFY encryptedChanged)

public:
    enum Type { SingleChat = 0, GroupChat = 1, Channel = 2 };
    Q_ENUM(Type)

    static constexpr int kMaxGroupSize = 100;
    static constexpr int kMaxChannelSize = 500;

    explicit NewChatPresenter(QObject *parent = nullptr);

    int chatType() const { return chatType_; }
    QString chatName() const { return chatName_; }
    QUrl chatAvatarUrl() const { return chatAvatarUrl_; }
    QVariantList contacts() const;
    QList<qint64> contactIds() const { return contacts_; }
    bool canCreateChat() const { return canCreateChat_; }
    int maxGroupSize() const { return kMaxGroupSize; }
    int maxChannelSize() const { return kMaxChannelSize; }
    bool encrypted() const { return encrypted_; }

public slots:
    // A switch from a channel to a group keeps the first 99 contacts: with the user, a group's most.
    void setChatType(int type);
    void setChatName(const QString &name);
    void setChatAvatarUrl(const QUrl &url);
    void resetChatName();
    void setEncrypted(bool encrypted);
    void addContact(Int64 contactId);
    void removeContact(Int64 contactId);
    void clearContacts();
    // Type back to a single chat, no name, no contacts; the avatar and the encryption stay.
    void resetState();
    // Ends a run without creating anything: rejected first, then the reset.
    void reject();
    // Opens the single chat, or asks for the group or channel; the reset follows the answer.
    void accept();
    void openChatWithContact(Int64 contactId);

signals:
    void chatTypeChanged();
    void chatNameChanged();
    void chatAvatarUrlChanged();
    void contactsChanged();
    void canCreateChatChanged(bool acceptable);
    void encryptedChanged();
    void accepted();
    void rejected();
    void chatOpened(Int64 chatId);
    // The chat service opened or created no chat; nothing is opened.
    void chatCreationFailed();

protected slots:
    void onOpenSingleChatResult(OpenChatResult result, qint64 chatId);
    void onCreateGroupChatResult(qint64 chatId);
    void onContactInvalidated(QSharedPointer<Contact> contact);
    void onContactDataChanged(QSharedPointer<Contact> contact);
    bool createChannel();
    bool createGroupChat();

private:
    using CreateRequest = void (IChatService::*)(const NewChatDescriptor &, Delegate<long long>);
    // Cleans the name up and asks the chat service; false when the name or the service is missing.
    bool requestCreation(const char *operation, CreateRequest request);
    void queueStateUpdate();
    void updateState();
    // Cleans the name up in place; whether the result is a usable name.
    bool cleanUpName();

    QList<qint64> contacts_;
    QString chatName_;
    QUrl chatAvatarUrl_;
    int chatType_ = SingleChat;
    bool canCreateChat_ = false;
    bool stateUpdateQueued_ = false;
    bool encrypted_ = false;
};

// The record the chat service takes for the presenter's group chat or channel: its contacts, name
// and encryption, and the avatar picture prepared at 512 and 120 pixels when it is a readable local
// image (otherwise both images stay empty). GUI thread.
NewChatDescriptor getNewChatDescriptor(const NewChatPresenter &presenter);
