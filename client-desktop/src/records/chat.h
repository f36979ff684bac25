#pragma once

#include "records/draft.h"
#include "records/loadable.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>

// One chat as the GUI side shows it. The chat repository owns it and fills it through the mapper;
// it holds data only and announces nothing. GUI thread (deviceBotChatId(): any thread).
class Chat : public ILoadableObject
{
    Q_GADGET

public:
    enum Type : int { UnknownChat = -1, SingleChat = 0, GroupChat = 1, Private = 2, Channel = 3 };
    Q_ENUM(Type)
    enum ContactRole : int { UnknownRole = 0, Admin = 1, User = 2, Excluded = 3, PendingUser = 4 };
    Q_ENUM(ContactRole)

    struct Member
    {
        qint64 contactId = 0;
        ContactRole role = UnknownRole;
        QString comment;

        bool operator==(const Member &other) const
        {
            return contactId == other.contactId && role == other.role && comment == other.comment;
        }
        bool operator!=(const Member &other) const { return !(*this == other); }
    };

    explicit Chat(qint64 id) : ILoadableObject(id) { }

    // The device bot's chat id for the whole process, 0 until the chat repository learns it; no
    // real chat has id 0, so until then no chat is the device bot's.
    static std::atomic<qint64> &deviceBotChatId();
    static QString privateMessagesChatName();

    Type getType() const { return type_; }
    int getTypeInt() const { return int(type_); }
    bool getEncrypted() const { return encrypted_; }
    bool isFreeToJoin() const { return freeToJoin_; }
    bool joined() const { return joined_; }
    bool getMuted() const { return muted_; }
    int getUnreadMessageCount() const { return unreadMessageCount_; }
    int getUnreadMentionCount() const { return unreadMentionCount_; }
    Draft getDraft() const { return draft_; }
    QDateTime getCreationDateTime() const { return creationDateTime_; }
    const QList<Member> &getMembers() const { return members_; }
    int membersCount() const { return members_.size(); }
    // The private chat and the device bot's chat have fixed names and images of their own.
    QString getName() const;
    QUrl getAvatarUrl() const;
    bool isBroadcast() const { return type_ == Channel && !encrypted_; }
    // Holds the comments of a channel post.
    bool isCommentChat() const { return type_ != Channel && !encrypted_ && freeToJoin_; }
    bool isDeviceBotChat() const { return getId() == deviceBotChatId().load(); }
    bool canSendMessage() const { return !isDeviceBotChat(); }
    // The first member of the id in list order; contact id 0 and UnknownRole when none.
    Member findMemberById(qint64 contactId) const;
    bool isContactAdmin(qint64 contactId) const { return findMemberById(contactId).role == Admin; }
    bool isClosedForContact(qint64 contactId) const { return findMemberById(contactId).role == Excluded; }
    QString getActivities() const { return QString(); }

    void setType(Type type) { type_ = type; }
    void setEncrypted(bool encrypted) { encrypted_ = encrypted; }
    void setFreeToJoin(bool freeToJoin) { freeToJoin_ = freeToJoin; }
    void setJoined(bool joined) { joined_ = joined; }
    void setName(const QString &name) { name_ = name; }
    void setAvatarUrl(const QUrl &url) { avatarUrl_ = url; }
    void setUnreadMessageCount(int count) { unreadMessageCount_ = count; }
    void setUnreadMentionCount(int count) { unreadMentionCount_ = count; }
    void setMuted(bool muted) { muted_ = muted; }
    void setDraft(const Draft &draft) { draft_ = draft; }
    void setCreationDateTime(const QDateTime &dateTime) { creationDateTime_ = dateTime; }
    void setMembers(const QList<Member> &members);
    void setActivities(const QString &) { }

private:
    Type type_ = UnknownChat;
    bool encrypted_ = false;
    bool freeToJoin_ = false;
    bool joined_ = false;
    QString name_;
    QUrl avatarUrl_;
    int unreadMessageCount_ = 0;
    int unreadMentionCount_ = 0;
    bool muted_ = false;
    QDateTime creationDateTime_;
    QList<Member> members_;
    Draft draft_;
};

Q_DECLARE_METATYPE(Chat::Member)
