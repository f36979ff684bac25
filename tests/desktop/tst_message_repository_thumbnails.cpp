/*
 * Checks how thumbnail bytes travel from the core to a caller's delegate. The fake chats area
 * answers with the message id's digits and notes the thread it was read on, so a test can tell
 * both which message was asked for and where the reading took place. Answers come back through the
 * event loop, which has to run before they can be compared.
 */
#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "log_capture.h"
#include "messages/message_repository.h"
#include "registry/registry.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

#include <atomic>

namespace message_repository_thumbnails_test {

// The messages fake whose thumbnails are the message id's digits, read on the chats area's thread.
class ThumbnailChats : public FakeMessagesChatsManager
{
public:
    CoreApi::ByteArrayResult getMessageThumbnail(qlonglong messageId) override
    {
        // Noted before the answer is returned, so it is set by the time the answer reaches the
        // test.
        readOn = QThread::currentThread();
        return {CoreApi::APIResult::Ok, QByteArray::number(messageId)};
    }

    // Written on the thread that reads the thumbnail and loaded on the test's thread, hence
    // atomic. It stays null until the first read.
    std::atomic<QThread *> readOn {nullptr};
};

} // namespace message_repository_thumbnails_test

// The message repository's thumbnail bytes: read from the core on its thread at every request,
// for a message the cache does not hold as well, and never answered without a chats area.
class TstMessageRepositoryThumbnails : public QObject
{
    Q_OBJECT

private slots:
    void readFromTheCoreEachTime()
    {
        using message_repository_thumbnails_test::ThumbnailChats;
        FakeCoreKit kit;
        const auto chats = kit.fake<ThumbnailChats>();
        // The repository is built on the same root afterwards, so it finds this fake there.
        kit.apiRoot()->setChatsManager(chats);
        MessageRepository repository(kit.apiRoot());
        QObject receiver;
        QList<QPair<qint64, QByteArray>> answers;
        const Delegate<long long, QByteArray const &> delegate(&receiver,
                                                               [&answers](long long id, const QByteArray &bytes) {
                                                                   answers.append({id, bytes});
                                                               });
        // No message 41 was added to the repository, so the bytes cannot depend on a cached entry.
        repository.requestMessageThumbnailData(41, delegate);
        // Asked again before the first answer is in: the two requests are not merged, and each
        // gets its own answer.
        repository.requestMessageThumbnailData(41, delegate);
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers.at(0), (QPair<qint64, QByteArray>(41, "41")));
        QCOMPARE(answers.at(1), (QPair<qint64, QByteArray>(41, "41")));
        // Reading on the caller's thread would give the same bytes, so this is the check that the
        // work was moved off it.
        QVERIFY(chats->readOn.load() != QThread::currentThread());
        // Lets the kit finish its work before the locals it may still use go out of scope.
        kit.settle();
    }

    void withoutAChatsAreaNothingAnswers()
    {
        FakeCoreKit kit;
        kit.apiRoot()->setChatsManager(nullptr);
        LogCapture log(QStringLiteral("app.MessageRepository=true"));
        MessageRepository repository(kit.apiRoot());
        QObject receiver;
        bool answered = false;
        repository.requestMessageThumbnailData(
            41, Delegate<long long, QByteArray const &>(&receiver, [&answered](long long, const QByteArray &) {
                answered = true;
            }));
        // Events are processed both before and after the kit settles, so an answer queued at
        // either point would set the flag.
        QCoreApplication::processEvents();
        kit.settle();
        QCoreApplication::processEvents();
        QVERIFY(!answered);
        // The missing area shows in the log alone, as one line; the caller's delegate stays
        // silent.
        QCOMPARE(log.lines.filter("requestMessageThumbnailData"_s),
                 QStringList {"\"MessageRepository\" requestMessageThumbnailData Chat manager is not available!"_s});
    }
};

ZORBEL_TEST(TstMessageRepositoryThumbnails)
#include "tst_message_repository_thumbnails.moc"
