/*
 * Drives a ChatMessageModel over a fake repository that records requests and leaves the answers to
 * the test. CommentsTimeline stores posts with chosen comments URLs, opens chat 3 and answers the
 * first fetch by hand, so a test starts with the posts on their way into the model. Tests then
 * call the model's update methods and read what the repository recorded, or invoke a recorded
 * callback and check the signals and roles that follow. The last test builds a bare model to cover
 * the case with no repository.
 */
#include "entries/text_message_entry.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "models/chat_message_model.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace chat_message_model_comments_test {

using CoreApi::APIResult;

// A text of chat 3 that names a comments chat. No entry class of the application does yet.
class CommentedEntry : public TextMessageEntry
{
public:
    CommentedEntry(qint64 id, const QString &url) : TextMessageEntry(id), url_(url)
    {
        GhostDataType ghost;
        ghost.messageId = id;
        ghost.chatId = {APIResult::Ok, 3};
        ghost.text = {APIResult::Ok, "post %1"_s.arg(id)};
        ghost.messageType = {APIResult::Ok, CoreApi::MessageType::Incoming};
        // Each post is sent id minutes after 09:00 UTC, so post 1 is at 09:01 and post 4 at 09:04:
        // time order follows id order and all stay on one day.
        ghost.dateTime = {APIResult::Ok, QDateTime(QDate(2026, 5, 1), QTime(9, 0).addSecs(id * 60), Qt::UTC)};
        setData(ghost);
        markLoaded();
    }
    // An empty string stands for a post without a comments chat, as post 4 has in the first test.
    QString commentsReferenceUrl() const override { return url_; }

private:
    QString url_;
};

// Chat 3's timeline of the given posts over the fake repository, its first page answered.
struct CommentsTimeline
{
    explicit CommentsTimeline(const QList<QPair<qint64, QString>> &posts)
    {
        QList<qint64> ids;
        for (const auto &post : posts) {
            // The page answered below carries only ids, so the entries they refer to are put in
            // the repository first. The shared pointer takes ownership of the new entry.
            repository->addEntry(QSharedPointer<MessageEntry>(new CommentedEntry(post.first, post.second)));
            ids.append(post.first);
        }
        model = std::make_unique<ChatMessageModel>();
        // Checks the model's signals and indexes against the item model contract for the whole
        // test and reports a breach as a QtTest failure. It is attached before the chat is set, so
        // the first rows are covered too.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Setting the chat is what makes the model fetch, so the recorded fetch can be read only
        // after this call. The answer is then given through its own delegate with its own options.
        model->setChatId(Int64(3));
        const FakeMessageRepository::Fetch fetch = repository->fetches.value(0);
        FetchResult page;
        page.ids = ids;
        fetch.delegate(3, fetch.options, page, 1);
    }
    ~CommentsTimeline()
    {
        // The tester watches the model through a raw pointer, so it goes first. The model follows
        // while the repository member is still alive.
        tester.reset();
        model.reset();
    }

    // Rows are looked up by id, because the model holds one row more than there are posts and a
    // post's position is not simply its place in the list.
    int rowOf(qint64 id) const { return model->getMessageIndex(Int64(id)); }
    QVariant roleOf(qint64 id, ChatMessageModel::Role role) const { return model->index(rowOf(id), 0).data(role); }

    RegisteredMessageRepository repository;
    std::unique_ptr<ChatMessageModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace chat_message_model_comments_test

using namespace chat_message_model_comments_test;

// The timeline's comments: each row's request of its post's comments info, once per URL and message,
// the stored answers in the comment roles, and the refresh of every row of an answered URL; and the
// rows' update requests.
class TstChatMessageModelComments : public QObject
{
    Q_OBJECT

private slots:
    void eachUrlAndMessageAsksOnce()
    {
        CommentsTimeline timeline({{1, "u1"_s}, {2, "u1"_s}, {3, "u2"_s}, {4, QString()}});
        // Waits for the page to reach the model, since the rows need not be there when the
        // constructor returns. Four posts give five rows.
        QTRY_COMPARE(timeline.model->rowCount(), 5);
        timeline.model->updateMessageCommentsInfo(Int64(1));
        // The repeat is dropped although the first request is still unanswered. Message 2 below
        // shares the URL but asks for itself, which gives u1, u1, u2 in the end.
        timeline.model->updateMessageCommentsInfo(Int64(1));
        timeline.model->updateMessageCommentsInfo(Int64(2));
        timeline.model->updateMessageCommentsInfo(Int64(3));
        // No URL, and not cached: nothing to ask.
        timeline.model->updateMessageCommentsInfo(Int64(4));
        timeline.model->updateMessageCommentsInfo(Int64(99));
        QStringList asked;
        for (const auto &request : timeline.repository->commentsRequests)
            asked << request.first;
        QCOMPARE(asked, (QStringList {"u1"_s, "u1"_s, "u2"_s}));
    }

    void anAnswerRefreshesEveryRowOfItsUrl()
    {
        CommentsTimeline timeline({{1, "u1"_s}, {2, "u1"_s}, {3, "u2"_s}});
        QTRY_COMPARE(timeline.model->rowCount(), 4);
        QCOMPARE(timeline.roleOf(1, ChatMessageModel::CommentsLoaded).toBool(), false);
        QCOMPARE(timeline.roleOf(1, ChatMessageModel::CommentsCount).toInt(), 0);
        timeline.model->updateMessageCommentsInfo(Int64(1));
        timeline.model->updateMessageCommentsInfo(Int64(2));
        timeline.model->updateMessageCommentsInfo(Int64(3));
        // Created after the rows are in and the requests made, so that only signals caused by the
        // answer are counted.
        QSignalSpy changed(timeline.model.get(), &QAbstractItemModel::dataChanged);
        CommentsInfo info;
        info.commentsCount = 5;
        info.commentatorsIds = {7, 8};
        // Answers only the request made for message 1. Message 2 has the same URL and must be
        // filled from this answer while its own request stays open.
        timeline.repository->commentsRequests.at(0).second("u1"_s, info);
        QTRY_COMPARE(changed.size(), 2);
        // The comparison below is of whole vectors, so the model has to announce exactly these
        // roles in this order.
        const QVector<int> roles {ChatMessageModel::CommentsLoaded, ChatMessageModel::CommentsCount,
                                  ChatMessageModel::CommentatorsIds};
        QList<int> rows;
        for (const QList<QVariant> &signal : changed) {
            rows << signal.at(0).toModelIndex().row();
            QCOMPARE(signal.at(2).value<QVector<int>>(), roles);
        }
        // The order in which the rows are announced is left open; only the set of rows matters.
        std::sort(rows.begin(), rows.end());
        QCOMPARE(rows, (QList<int> {timeline.rowOf(1), timeline.rowOf(2)}));
        for (const qint64 id : {1, 2}) {
            QCOMPARE(timeline.roleOf(id, ChatMessageModel::CommentsLoaded).toBool(), true);
            QCOMPARE(timeline.roleOf(id, ChatMessageModel::CommentsCount).toInt(), 5);
            QCOMPARE(timeline.roleOf(id, ChatMessageModel::CommentatorsIds).value<Int64List>(),
                     (Int64List {Int64(7), Int64(8)}));
            QCOMPARE(timeline.roleOf(id, ChatMessageModel::CommentsReferenceUrl).toString(), "u1"_s);
        }
        // Post 3 has asked as well, but its URL u2 got no answer, so it stays unloaded.
        QCOMPARE(timeline.roleOf(3, ChatMessageModel::CommentsLoaded).toBool(), false);
    }

    void aRowAsksForItsUpdate()
    {
        CommentsTimeline timeline({{1, "u1"_s}});
        timeline.model->updateMessage(Int64(1));
        timeline.model->updateMessage(Int64(1));
        // Unlike comments requests, update requests are not merged: two calls for message 1 are
        // recorded as 1, 1.
        QCOMPARE(timeline.repository->updateRequests, (QList<qint64> {1, 1}));
    }

    void withoutARepositoryNothingIsAsked()
    {
        // No CommentsTimeline here, so no repository is registered when the model is built and
        // used.
        ChatMessageModel model;
        // The rule switches the model's log category on, and the capture has to exist before the
        // calls whose lines it collects.
        LogCapture log(QStringLiteral("app.messagesModel=true"));
        model.updateMessage(Int64(1));
        model.updateMessageCommentsInfo(Int64(1));
        // One line per call, each starting with the method's name, shows that both calls reached
        // the missing repository check and returned. The filter keeps unrelated log lines out of
        // the comparison.
        QCOMPARE(log.lines.filter("not available"_s),
                 (QStringList {"updateMessage Message repository is not available!"_s,
                               "updateMessageCommentsInfo Message repository is not available!"_s}));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code is included
// below, after the definition.
ZORBEL_TEST(TstChatMessageModelComments)
#include "tst_chat_message_model_comments.moc"
