#pragma once

// The chats model's announcements in the order it made them, one line each, so a test compares
// what came and in which order:
//
//   ChatsModelEvents events(*f.model);
//   QCOMPARE(events.lines, (QStringList {"myRole 5 2", "closed 5 by 0"}));
//
// Lines (ids are local chat ids and contact ids; roles and flags as numbers):
//   created C | added C | groupCreated C by P | membersUpdated C | muted C | bigAvatar C
//   memberAdded C M by P fake=F | memberRemoved C M by P fake=F   (F: 0, 1, or - for none)
//   memberLeft C M | memberJoined C M | myRole C R | setAdmin C M by P role=R
//   closed C by P | kicked C by P | renamed C by P | avatar C by P
//   deletedOnOtherDevice C | closedAndDeleted C | removed C
//   <operation>Result C R      the result signals, R as a number: addResult, removeResult,
//     setAdminResult, screenshotResult, createResult, deleteResult, deleteForAllResult,
//     closeResult, leaveResult, renameResult, avatarResult, nameAndAvatarResult, joinResult,
//     getOrCreateResult, temporaryResult, chatByUrlResult
//   activity C M A | joinUrlResult C R URL | commentsResult URL R count=N vCards=K

#include "core/models/chats/chatsmodel.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <initializer_list>

class ChatsModelEvents : public QObject
{
    Q_OBJECT
public:
    explicit ChatsModelEvents(ChatsModel &model);

    QStringList lines;
    // The lines that begin with the word.
    QStringList named(const QString &word) const;
    // A continuation (an event's onSuccess, say) that adds the line when it runs.
    std::function<void()> noting(const QString &line = QStringLiteral("onSuccess"));

private:
    template<typename Result>
    void resultOf(ChatsModel &model, void (ChatsModelInterface::*signal)(qint64, Result), const QString &word);
};

// The lines with %1 replaced by the chat's id.
QStringList forChat(QStringList lines, qint64 chatId);
// Expected lines written as UTF-8 literals.
QStringList lines(std::initializer_list<const char *> texts);
