#include "commit_watch.h"
#include "core_log_capture.h"
#include "test_registry.h"
#include "tst_chats_session.h"

#include "core/controllers/chatscontroller.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/qsqlite_driver.h"
#include "core/models/chats/chatsmodel.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/storages/abstract_local_storage.h"
#include "core/utils/text/text_entity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

using CoreApi::SendMessageResult;
using zorbel::test::ChatsSession;
using zorbel::test::kStallMs;

namespace {

// Where a text goes and what it answers.
enum ChatsControllerSendTarget : int { UnknownChat, PrivateChat, ChatWithBob };
enum Reply : int { NoReply, UnknownReply, ReplyFromOtherChat, ReplyInChat };

const QString kSessionLogsText = QStringLiteral("Current session logs");

bool hasEntity(const QByteArray &json, TextEntity::Type type, int begin, int end)
{
    for (const TextEntity &entity : TextEntity::listFromJson(json)) {
        if (entity.type == type && entity.begin == begin && entity.end == end)
            return true;
    }
    return false;
}

} // namespace

// Texts, command texts, replies and the other sends through the chats API, alice to bob.
class TstChatsControllerSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        // The session's log, which "/sendLogs" copies into the private chat.
        const QString logPath = session_->fixture().profile() + QStringLiteral("/logs/debug.log");
        QDir().mkpath(QFileInfo(logPath).path());
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::Append));
        log.write("a line of this session's log\n");
        log.close();
        // A message of the private chat, to reply to from the wrong chat.
        const ChatsSession::Sent note = session_->sendText(session_->privateChat(), QStringLiteral("Note to self"));
        QCOMPARE(int(note.result), int(SendMessageResult::Ok));
        privateMessage_ = note.messageId;
    }

    void sendText_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("reply");
        QTest::addColumn<SendMessageResult>("result");
        // Whether bob gets the text, and whether the private chat gets the session's log.
        QTest::addColumn<bool>("reachesBob");
        QTest::addColumn<bool>("logsToPrivateChat");

        const QString text = QStringLiteral("**See** https://example.org/club");
        QTest::newRow("unknown chat") << int(UnknownChat) << text << int(NoReply) << SendMessageResult::InvalidChatId
                                      << false << false;
        QTest::newRow("unknown chat before the command")
            << int(UnknownChat) << QStringLiteral("/sendLogs") << int(NoReply) << SendMessageResult::InvalidChatId
            << false << false;
        QTest::newRow("session logs into the private chat")
            << int(PrivateChat) << QStringLiteral("/sendLogs") << int(NoReply) << SendMessageResult::NotSent << false
            << true;
        // The copy holds the session's log: it never goes to another user.
        QTest::newRow("session logs asked for in bob's chat")
            << int(ChatWithBob) << QStringLiteral("/sendLogs") << int(NoReply) << SendMessageResult::NotSent << false
            << false;
        QTest::newRow("command in other letters") << int(ChatWithBob) << QStringLiteral("/SendLogs") << int(NoReply)
                                                  << SendMessageResult::Ok << true << false;
        QTest::newRow("command after a blank") << int(ChatWithBob) << QStringLiteral(" /sendLogs") << int(NoReply)
                                               << SendMessageResult::Ok << true << false;
        QTest::newRow("debug crash command") << int(ChatWithBob) << QStringLiteral("/produceDebugCrashNative")
                                             << int(NoReply) << SendMessageResult::NotSent << false << false;
        QTest::newRow("reply to an unknown message") << int(ChatWithBob) << text << int(UnknownReply)
                                                     << SendMessageResult::InvalidReplyToMessageId << false << false;
        QTest::newRow("reply to another chat's message")
            << int(ChatWithBob) << text << int(ReplyFromOtherChat) << SendMessageResult::InvalidReplyToMessageId
            << false << false;
        QTest::newRow("reply") << int(ChatWithBob) << text << int(ReplyInChat) << SendMessageResult::Ok << true
                               << false;
        QTest::newRow("text") << int(ChatWithBob) << text << int(NoReply) << SendMessageResult::Ok << true << false;
    }

    void sendText()
    {
        QFETCH(int, target);
        QFETCH(QString, text);
        QFETCH(int, reply);
        QFETCH(SendMessageResult, result);
        QFETCH(bool, reachesBob);
        QFETCH(bool, logsToPrivateChat);
        const qint64 chatId = target == UnknownChat ? 987654
            : target == PrivateChat                 ? session_->privateChat()
                                                    : session_->aliceChat();
        CoreApi::SendOptions options;
        // A bold word.
        options.textEntities = TextEntity::listToJson({TextEntity(TextEntity::Bold, 0, 7)}, TextEntity::Compact);
        if (reply == UnknownReply)
            options.replyToMessageId = 55555555;
        else if (reply == ReplyFromOtherChat)
            options.replyToMessageId = privateMessage_;
        else if (reply == ReplyInChat)
            options.replyToMessageId = session_->messagesOf(session_->aliceChat()).value(0);
        const QList<qint64> chatBefore = session_->messagesOf(session_->aliceChat());
        const QList<qint64> privateBefore = session_->messagesOf(session_->privateChat());
        session_->bob().discardEvents();

        const ChatsSession::Sent sent = session_->sendText(chatId, text, options);
        QCOMPARE(sent.answers, 1);
        QCOMPARE(sent.result, result);
        QCOMPARE(sent.messageId == 0, result != SendMessageResult::Ok);

        const QList<qint64> chatAfter = session_->messagesOf(session_->aliceChat());
        const QList<qint64> privateAfter = session_->messagesOf(session_->privateChat());
        QCOMPARE(chatAfter.size(), chatBefore.size() + (reachesBob ? 1 : 0));
        QCOMPARE(privateAfter.size(), privateBefore.size() + (logsToPrivateChat ? 1 : 0));
        if (logsToPrivateChat) {
            // The chat's order is by date, which the service may still move: the new one by its id.
            QList<qint64> added = privateAfter;
            for (const qint64 id : privateBefore)
                added.removeOne(id);
            QCOMPARE(added.size(), 1);
            QCOMPARE(session_->textOf(added.first()), kSessionLogsText);
            // A file message: its kind is the file's own, not one of the system's.
            QCOMPARE(CoreApi::ChatsController::getMessageMimeType(session_->mimeTypeOf(added.first())),
                     CoreApi::MessageMimeType::FileMessage);
        }
        if (!reachesBob)
            return;
        QVERIFY(chatAfter.contains(sent.messageId));
        const QJsonObject received = session_->bob().takeMessage(true, kStallMs, session_->bobChat());
        QCOMPARE(received.value(QStringLiteral("text")).toString(), text);
        if (text.startsWith(QLatin1String("**"))) {
            const QByteArray entities = received.value(QStringLiteral("entities")).toString().toUtf8();
            // The caller's entities go as given: the model looks for links only when there are none.
            QVERIFY2(hasEntity(entities, TextEntity::Bold, 0, 7), entities.constData());
            QCOMPARE(TextEntity::listFromJson(entities).size(), 1);
        }
    }

    // What the answer to a text's post writes (its server id, its upload's row going) is made
    // again by a kill, which posts the text again: it waits for the next text's commit, which
    // stores the new text and holds those writes too.
    void anAnswerIsCommittedWithTheNextText()
    {
        const auto requests = session_->fixture().member<AbstractLocalStorage>("localCachedRequestsStorage_");
        QVERIFY(requests);
        session_->onCore([&] { requests->setDeferredCommitMs(600000); });
        const auto serverIdOf = [&](qint64 messageId) {
            qint64 serverId = 0;
            session_->onCore([&] { session_->messagesModel()->getMessageServerId(messageId, serverId); });
            return serverId;
        };
        const auto deferred = [&] {
            bool pending = false;
            session_->onCore([&] {
                const auto *driver
                    = qobject_cast<zorbel::sql::QSQLiteDriver *>(session_->container()->getSqlDatabase().driver());
                pending = driver && driver->hasDeferredCommit();
            });
            return pending;
        };

        // The chat's first text fetches and stores what the next ones reuse.
        const ChatsSession::Sent opening = session_->sendText(session_->aliceChat(), QStringLiteral("Before two"));
        QCOMPARE(opening.result, SendMessageResult::Ok);
        QVERIFY(QTest::qWaitFor([&] { return serverIdOf(opening.messageId) > 0; }, kStallMs));

        std::unique_ptr<CommitWatch> watch;
        session_->onCore([&] { watch = std::make_unique<CommitWatch>(session_->container()->getSqlDatabase()); });
        QVERIFY(watch && watch->isWatching());
        const ChatsSession::Sent first = session_->sendText(session_->aliceChat(), QStringLiteral("First of two"));
        QCOMPARE(first.result, SendMessageResult::Ok);
        QVERIFY(QTest::qWaitFor([&] { return serverIdOf(first.messageId) > 0; }, kStallMs));
        QVERIFY(deferred());
        const ChatsSession::Sent second = session_->sendText(session_->aliceChat(), QStringLiteral("Second of two"));
        QCOMPARE(second.result, SendMessageResult::Ok);
        QList<CommitWatch::Commit> commits;
        session_->onCore([&] {
            commits = watch->commits();
            watch.reset();
            requests->setDeferredCommitMs(AbstractLocalStorage::kDeferredCommitMs);
        });

        // Each text's own commit stores it; what commits between them (the upload taken on) does
        // not hold the first text's answer, which the second's commit does: its server id, its
        // upload's row gone.
        QList<int> storing;
        for (int index = 0; index < commits.size(); ++index) {
            if (commits.at(index).inserted.contains(QStringLiteral("Messages")))
                storing.append(index);
        }
        QCOMPARE(storing.size(), 2);
        for (int index = storing.first() + 1; index < storing.last(); ++index)
            QVERIFY(!commits.at(index).updated.contains(QStringLiteral("Messages")));
        const CommitWatch::Commit &shared = commits.at(storing.last());
        QVERIFY(shared.updated.contains(QStringLiteral("Messages")));
        QVERIFY(shared.deleted.contains(QStringLiteral("CachedRequests")));
        QVERIFY(QTest::qWaitFor([&] { return serverIdOf(second.messageId) > 0; }, kStallMs));
        session_->bob().discardEvents();
    }

    // The answers to a run of posts come one post after another; while texts still queue behind
    // the answered one, its writes wait for the rest of the run rather than for their own window,
    // which here is too short for any two answers to share: the run commits once, or a few times
    // where the receiver's delivery reports commit in between.
    void theAnswersOfARunShareTheirCommits()
    {
        constexpr int kTexts = 12;
        const auto requests = session_->fixture().member<AbstractLocalStorage>("localCachedRequestsStorage_");
        QVERIFY(requests);
        const std::shared_ptr<CoreApi::ChatsGeneratedInterface> api = session_->chats();
        const auto posted = [&](qint64 messageId) {
            qint64 serverId = 0;
            session_->onCore([&] { session_->messagesModel()->getMessageServerId(messageId, serverId); });
            return serverId > 0;
        };
        // The chat's first text fetches and stores what the run reuses.
        const ChatsSession::Sent opening = session_->sendText(session_->aliceChat(), QStringLiteral("Before the run"));
        QCOMPARE(opening.result, SendMessageResult::Ok);
        QVERIFY(QTest::qWaitFor([&] { return posted(opening.messageId); }, kStallMs));
        QList<qint64> ids;
        std::unique_ptr<CommitWatch> watch;
        session_->onCore([&] {
            requests->setDeferredCommitMs(1);
            watch = std::make_unique<CommitWatch>(session_->container()->getSqlDatabase());
            for (int number = 1; number <= kTexts; ++number)
                api->sendChatMessageV3(session_->aliceChat(), QStringLiteral("Run text %1").arg(number), {},
                                       CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate::direct(
                                           [&](SendMessageResult, long long messageId) { ids.append(messageId); }));
        });
        const auto allAnsweredAndCommitted = [&] {
            bool done = false;
            QList<qint64> answered;
            session_->onCore([&] {
                const auto *driver
                    = qobject_cast<zorbel::sql::QSQLiteDriver *>(session_->container()->getSqlDatabase().driver());
                done = ids.size() == kTexts && driver && !driver->hasDeferredCommit();
                answered = ids;
            });
            return done && std::all_of(answered.cbegin(), answered.cend(), posted);
        };
        QVERIFY(QTest::qWaitFor(allAnsweredAndCommitted, kStallMs));
        QList<CommitWatch::Commit> commits;
        session_->onCore([&] {
            commits = watch->commits();
            watch.reset();
            requests->setDeferredCommitMs(AbstractLocalStorage::kDeferredCommitMs);
        });

        // An answer's commit is the one its upload's row goes in.
        int answering = 0;
        for (const CommitWatch::Commit &commit : qAsConst(commits))
            answering += commit.deleted.contains(QStringLiteral("CachedRequests")) ? 1 : 0;
        QVERIFY2(answering >= 1 && answering <= kTexts / 2, qPrintable(QString::number(answering)));
        QStringList received;
        while (received.size() < kTexts) {
            const QJsonObject message = session_->bob().takeMessage(true, kStallMs, session_->bobChat());
            QVERIFY2(!message.isEmpty(), qPrintable(received.join(QLatin1Char('|'))));
            const QString text = message.value(QStringLiteral("text")).toString();
            if (text.startsWith(QLatin1String("Run text")))
                received.append(text);
        }
        QCOMPARE(received.size(), kTexts);
    }

    // Texts asked for in one turn of alice's core thread are stored by one commit, and none is
    // answered before it returns: an answer says "kept", which a kill before the commit would
    // take back. The answers, the ids and the chat keep the order asked; a text refused among
    // them (an unknown chat) is answered in its place and does not hold the others back.
    void queuedTextsShareOneCommitAndAreAnsweredAfterIt()
    {
        const std::shared_ptr<CoreApi::ChatsGeneratedInterface> api = session_->chats();
        const QStringList texts
            = {QStringLiteral("Queued one"), QStringLiteral("Queued two"), QStringLiteral("Queued three")};
        struct Answer
        {
            SendMessageResult result;
            qint64 messageId;
            int storingCommits;
        };
        QList<Answer> answers;
        int answeredInsideTheCall = -1;
        std::unique_ptr<CommitWatch> watch;
        const auto storingCommits = [&] {
            int storing = 0;
            for (const CommitWatch::Commit &commit : watch->commits())
                storing += commit.inserted.contains(QStringLiteral("Messages")) ? 1 : 0;
            return storing;
        };
        const auto answer = [&] {
            return CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate::direct(
                [&](SendMessageResult result, long long messageId) {
                    answers.append({result, messageId, storingCommits()});
                });
        };
        session_->onCore([&] {
            watch = std::make_unique<CommitWatch>(session_->container()->getSqlDatabase());
            api->sendChatMessageV3(session_->aliceChat(), texts.at(0), {}, answer());
            api->sendChatMessageV3(987654, texts.at(1), {}, answer());
            api->sendChatMessageV3(session_->aliceChat(), texts.at(1), {}, answer());
            api->sendChatMessageV3(session_->aliceChat(), texts.at(2), {}, answer());
            answeredInsideTheCall = answers.size();
        });
        int answered = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                session_->onCore([&] { answered = answers.size(); });
                return answered == 4;
            },
            kStallMs));
        QList<Answer> got;
        session_->onCore([&] {
            got = answers;
            watch.reset();
        });

        QCOMPARE(answeredInsideTheCall, 0);
        QCOMPARE(got.at(1).result, SendMessageResult::InvalidChatId);
        got.removeAt(1);
        QList<qint64> ids;
        for (const Answer &one : qAsConst(got)) {
            QCOMPARE(one.result, SendMessageResult::Ok);
            // The one commit that stored them had returned, and no other stored any of them.
            QCOMPARE(one.storingCommits, 1);
            ids.append(one.messageId);
        }
        QVERIFY(std::is_sorted(ids.cbegin(), ids.cend()));
        // The chat's order is by date, which each post moves to the service's: the ids show the
        // order stored, bob's arrivals the order sent.
        const QList<qint64> chat = session_->messagesOf(session_->aliceChat());
        for (int index = 0; index < ids.size(); ++index) {
            QVERIFY(chat.contains(ids.at(index)));
            QCOMPARE(session_->textOf(ids.at(index)), texts.at(index));
        }
        // An earlier case's last text may still be on its way to bob.
        QStringList received;
        while (received.size() < texts.size()) {
            const QJsonObject message = session_->bob().takeMessage(true, kStallMs, session_->bobChat());
            QVERIFY2(!message.isEmpty(), qPrintable(received.join(QLatin1Char('|'))));
            const QString text = message.value(QStringLiteral("text")).toString();
            if (text.startsWith(QLatin1String("Queued")))
                received.append(text);
        }
        QCOMPARE(received, texts);
    }

    // Excluded from bob's group, alice sends nothing into it, by any of the sends.
    void excludedUserSendsNothing()
    {
        const qint64 group = session_->group(true);
        QVERIFY2(group != 0, qPrintable(session_->groupFailure()));
        const QString file = session_->putFile(QStringLiteral("/excluded.bin"), QByteArray(64, 'x'));
        QVERIFY(!file.isEmpty());
        const QList<qint64> before = session_->messagesOf(group);
        CoreLogCapture logs;

        QCOMPARE(session_->sendText(group, QStringLiteral("Can I still post?")).result,
                 SendMessageResult::UserExcluded);
        // The command texts come before the role: still handled here, still nothing sent.
        QCOMPARE(session_->sendText(group, QStringLiteral("/sendLogs")).result, SendMessageResult::NotSent);
        const auto chats = session_->chats();
        const qint64 answered = session_->groupText();
        session_->onCore([&] {
            chats->sendChatMessageWithFile(group, file, QStringLiteral("file"));
            chats->sendChatVoiceMessage(group, file, QStringLiteral("voice"));
            chats->sendChatImageMessage(group, file, QStringLiteral("image"));
            chats->sendChatSticker(group, QStringLiteral("sticker"));
            chats->sendChatContactMessage(group, session_->bobContact());
            chats->replyWithChatMessage(answered, QStringLiteral("reply"));
            chats->replyWithChatMessageWithFile(answered, file, QStringLiteral("reply with file"));
            chats->replyWithChatVoiceMessage(answered, file, QStringLiteral("reply with voice"));
            chats->replyWithChatImageMessage(answered, file, QStringLiteral("reply with image"));
            chats->replyWithChatSticker(answered, QStringLiteral("reply with sticker"));
        });
        QCOMPARE(chats->sendChatImageMessageV3(group, file, QStringLiteral("resized"), 0,
                                               {CoreApi::ResizeInfoForSend {10, 10, 1, 70, file}}),
                 CoreApi::ChatImageMessageV3Result::UnknownError);
        QCOMPARE(session_->messagesOf(group), before);
        // Each dropped send says so.
        QCOMPARE(logs.holding(QStringLiteral("not sent: user role == Excluded")).size(), 12);
    }

    void imageWithoutResizesIsRefused()
    {
        const QString file = session_->putFile(QStringLiteral("/picture.jpg"), QByteArray(128, 'p'));
        QVERIFY(!file.isEmpty());
        const auto chats = session_->chats();
        CoreApi::ChatImageMessageV3Result result = CoreApi::ChatImageMessageV3Result::Ok;
        session_->onCore([&] { result = chats->sendChatImageMessageV3(session_->aliceChat(), file, {}, 0, {}); });
        QCOMPARE(result, CoreApi::ChatImageMessageV3Result::InvalidResizes);
        session_->onCore([&] { result = chats->sendChatImageMessageV3(424242, file, {}, 0, {}); });
        QCOMPARE(result, CoreApi::ChatImageMessageV3Result::InvalidChatId);
    }

    // A contact card's text is the contact's login hash in lower-case hexadecimal.
    void contactCardCarriesTheHash()
    {
        const auto chats = session_->chats();
        const auto contacts = session_->contactsModel();
        QByteArray hash;
        const QList<qint64> before = session_->messagesOf(session_->aliceChat());
        session_->onCore([&] {
            contacts->getContactHash(session_->bobContact(), hash);
            chats->sendChatContactMessage(session_->aliceChat(), session_->bobContact());
        });
        QVERIFY(!hash.isEmpty());
        const QList<qint64> after = session_->messagesOf(session_->aliceChat());
        QList<qint64> added = after;
        for (const qint64 id : before)
            added.removeOne(id);
        QCOMPARE(added.size(), 1);
        const QString text = session_->textOf(added.first());
        QCOMPARE(text, QString::fromLatin1(hash.toHex()));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]+$")).match(text).hasMatch());
        QCOMPARE(session_->mimeTypeOf(added.first()), QByteArray("com.zorbel.contactmessage"));

        // An unknown contact sends nothing.
        session_->onCore([&] { chats->sendChatContactMessage(session_->aliceChat(), 99999999); });
        QCOMPARE(session_->messagesOf(session_->aliceChat()), after);
    }

    void entitiesAroundTheCallersOwn()
    {
        const auto chats = session_->chats();
        const QString text = QStringLiteral("Bold then https://example.org then @bob");
        const int mention = text.indexOf(QLatin1Char('@'));
        const QByteArray own
            = TextEntity::listToJson({TextEntity::createContactMention(mention, text.size(), session_->bobContact()),
                                      TextEntity(TextEntity::Bold, 0, 4)},
                                     TextEntity::Compact);
        QByteArray found;
        QByteArray fromGarbage;
        QByteArray plain;
        session_->onCore([&] {
            found = chats->findTextEntitiesV2(text, own);
            fromGarbage = chats->findTextEntitiesV2(text, QByteArrayLiteral("{not json"));
            plain = chats->findTextEntities(text);
        });
        const int link = text.indexOf(QLatin1String("https"));
        QVERIFY2(hasEntity(found, TextEntity::Bold, 0, 4), found.constData());
        QVERIFY2(hasEntity(found, TextEntity::Mention, mention, text.size()), found.constData());
        QVERIFY2(hasEntity(found, TextEntity::InlineUrl, link, link + 19), found.constData());
        QCOMPARE(TextEntity::listFromJson(found).size(), 3);
        // A list that does not parse counts as none.
        QCOMPARE(fromGarbage, plain);
        QCOMPARE(TextEntity::listFromJson(plain).size(), 1);
        QCOMPARE(chats->getSendChatAttachCountMax(), 50);
        QCOMPARE(chats->getSendChatAttachSizeMax(), 209715200);
    }

private:
    ChatsSession *session_ = nullptr;
    qint64 privateMessage_ = 0;
};

ZORBEL_TEST(TstChatsControllerSend)
#include "tst_chats_controller_send.moc"
