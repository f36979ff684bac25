/*
 * Checks how the messages model passes link lookups to the fake service and carries the answers
 * back. A lookup goes out with an opaque number, set through nextOpaque where a test needs to know
 * it, and the answer is fed in under that number, either by emitting the service's signal, which
 * also exercises the connection, or by calling the model's handler directly. Instant view answers
 * leave as a signal, invitation answers go to the delegate given with the request, and previews
 * for sent messages are written to the message itself. Each test builds its own fixture, so no
 * request outlives its test.
 */
#include "test_registry.h"

#include "messages_model_fixture.h"

#include <QDataStream>
#include <QtTest>

// The link lookups: instant views matched to their requests by opaque, invitation cards answered
// exactly once (also when the model goes down first), and the link preview the service makes for a
// sent message.

using Api = CoreApi::ApiV2::MessageSendReceiverApiInterface;
using CoreApi::IVForMessageResult;
using CoreApi::MessageMiniBubbleInfoResult;

namespace {

// One answer as the delegate received it. The collector fills all four fields, so the default
// result never reaches a comparison.
struct MiniBubbleAnswer
{
    MessageMiniBubbleInfoResult result = MessageMiniBubbleInfoResult::Success;
    QString joinUrl;
    QString title;
    QByteArray avatar;
};

// Collects every answer a mini-bubble continuation gets, at the moment it gets it.
UserMessagesModelInterface::MiniBubbleDelegate collect(QList<MiniBubbleAnswer> &answers)
{
    // The delegate holds a reference to the caller's list. The tests declare that list after the
    // fixture, so it is destroyed first; a request must therefore be answered, or the model taken
    // down, before the test ends.
    return UserMessagesModelInterface::MiniBubbleDelegate::direct(
        [&answers](MessageMiniBubbleInfoResult result, const QString &joinUrl, const QString &title,
                   const QByteArray &avatar) {
            answers.append({result, joinUrl, title, avatar});
        });
}

// A preview record as the service sends it, with no signature.
QByteArray linksUnsignedPreview(const CoreApi::MessagePreviewInfo &preview)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The byte layout of QDataStream depends on its version, so writer and reader have to agree on
    // this one.
    stream.setVersion(QDataStream::Qt_5_4);
    stream << preview;
    return bytes;
}

// The two addresses differ only in the case of one letter, which is enough to show whether they
// were passed on in the right order.
CoreApi::MessagePreviewInfo examplePreview()
{
    CoreApi::MessagePreviewInfo preview;
    preview.url = QStringLiteral("https://example.com/Article");
    preview.normalizedUrl = QStringLiteral("https://example.com/article");
    preview.title = QStringLiteral("Example");
    return preview;
}

// A received message of a group chat with that text; its local id.
qint64 receivedText(MessagesModelFixture &f, const QByteArray &text)
{
    // The chat has to exist before the message arrives, since the message names it by its server
    // id 700. The message is then found again by its sender and sender message id 3. A return of 0
    // means it was not stored, and the callers check for that first.
    f.chats->addChat(7, 700);
    f.model->chatMessageReceived(f.incoming(3, f.peerHash(), 700, text), false, nullptr);
    const auto message = f.model->getMessageBySenderMessageId(f.peerHash(), 3);
    return message ? message->id : 0;
}

} // namespace

class TstMessagesModelLinks : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy keeps signal arguments as QVariant, which works only for types known to the
    // meta-type system, so both are registered once before the first test.
    void initTestCase()
    {
        qRegisterMetaType<IVForMessageResult>();
        qRegisterMetaType<CoreApi::IVUrlInfo>();
    }

    // Nothing to look up: the caller hears so before the call returns, and the service is not asked.
    void messageIVNotAsked_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("unknown message") << false;
        QTest::newRow("message without a link preview") << true;
    }

    void messageIVNotAsked()
    {
        QFETCH(bool, stored);
        MessagesModelFixture f;
        // In the first row the fixture is empty, so 404 names no message. In the second the
        // message exists but has no preview to take a link from.
        const qint64 id = stored ? f.storeIncoming(5, 7, f.peerHash()) : 404;
        QVERIFY(id != 0);
        QSignalSpy answered(f.model.get(), &UserMessagesModelInterface::callbackIVResult);

        // An opaque of 0 means that nothing was asked. With no opaque to report, the signal's
        // first argument is the message id; for a request that did go out it is the opaque.
        QCOMPARE(f.model->requestMessageIV(id), quint64(0));
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(0).toLongLong(), id);
        QCOMPARE(answered.at(0).at(1).value<IVForMessageResult>(), IVForMessageResult::NotAsked);
        QCOMPARE(answered.at(0).at(2).value<CoreApi::IVUrlInfo>(), CoreApi::IVUrlInfo());
        QCOMPARE(f.api->callCount(QStringLiteral("requestIV")), 0);
    }

    void messageIVAsksForThePreviewLink()
    {
        MessagesModelFixture f;
        const qint64 id = f.storeIncoming(5, 7, f.peerHash());
        // The preview is what gives the message a link to ask for; without it the request would
        // end as in the test above.
        QVERIFY(f.storage->addMessagePreview(id, examplePreview()));
        f.api->nextOpaque = 40;

        const quint64 opaque = f.model->requestMessageIV(id);
        QCOMPARE(opaque, quint64(40));
        // The address as written goes first and the normalized one second, both as bytes.
        QCOMPARE(f.api->lastCall(QStringLiteral("requestIV")),
                 (QVariantList {quint64(40), QByteArray("https://example.com/Article"),
                                QByteArray("https://example.com/article")}));
    }

    // Each answer goes out under the opaque of its own request, whatever the order; an opaque this
    // model did not issue, or one already answered, is someone else's business.
    void ivAnswersMatchedByOpaque()
    {
        MessagesModelFixture f;
        QSignalSpy answered(f.model.get(), &UserMessagesModelInterface::callbackIVResult);
        // This overload takes two byte strings and hands both to the service unchanged.
        const quint64 comments = f.model->requestUrlIV(QByteArray("https://example.com/c"), QByteArray("second"));
        QCOMPARE(f.api->lastCall(QStringLiteral("requestIV")),
                 (QVariantList {comments, QByteArray("https://example.com/c"), QByteArray("second")}));
        const quint64 link = f.model->requestUrlIV(QStringLiteral("https://example.com/\u00fc"));
        QCOMPARE(f.api->lastCall(QStringLiteral("requestIV")),
                 (QVariantList {link, QByteArray("https://example.com/\xc3\xbc"), QByteArray()}));
        QVERIFY(link != 0 && comments != 0 && link != comments);

        CoreApi::IVUrlInfo info;
        info.url = QStringLiteral("https://iv.example.com/c");
        info.type = 2;
        // The sum is larger than either opaque, so it cannot equal one that was issued, whatever
        // numbers the service gave out.
        f.model->onIVResult(comments + link + 100, Api::IVResult::Success, info);
        QCOMPARE(answered.size(), 0);

        f.model->onIVResult(comments, Api::IVResult::Success, info);
        f.model->onIVResult(link, Api::IVResult::ConnectionError, info);
        // A request is forgotten with its first answer, so this repeat emits nothing: four calls
        // in this test give two signals.
        f.model->onIVResult(comments, Api::IVResult::Success, info);
        QCOMPARE(answered.size(), 2);
        QCOMPARE(answered.at(0).at(0).toULongLong(), comments);
        QCOMPARE(answered.at(0).at(2).value<CoreApi::IVUrlInfo>(), info);
        QCOMPARE(answered.at(1).at(0).toULongLong(), link);
        QCOMPARE(answered.at(1).at(1).value<IVForMessageResult>(), IVForMessageResult::Failed);
    }

    void ivResultValues_data()
    {
        QTest::addColumn<Api::IVResult>("result");
        QTest::addColumn<IVForMessageResult>("answer");
        QTest::addColumn<bool>("withInfo");
        // Only success passes the info on. The two failures become the same Failed, so the caller
        // cannot tell a server code from a lost connection.
        QTest::newRow("success") << Api::IVResult::Success << IVForMessageResult::Success << true;
        QTest::newRow("server code") << Api::IVResult::ServerCode3 << IVForMessageResult::Failed << false;
        QTest::newRow("connection error") << Api::IVResult::ConnectionError << IVForMessageResult::Failed << false;
    }

    void ivResultValues()
    {
        QFETCH(Api::IVResult, result);
        QFETCH(IVForMessageResult, answer);
        QFETCH(bool, withInfo);
        MessagesModelFixture f;
        const qint64 id = f.storeIncoming(5, 7, f.peerHash());
        QVERIFY(f.storage->addMessagePreview(id, examplePreview()));
        QSignalSpy answered(f.model.get(), &UserMessagesModelInterface::callbackIVResult);
        const quint64 opaque = f.model->requestMessageIV(id);
        CoreApi::IVUrlInfo info;
        info.url = QStringLiteral("https://iv.example.com/article");

        emit f.api->callbackIVResult(opaque, result, info);
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(0).toULongLong(), opaque);
        QCOMPARE(answered.at(0).at(1).value<IVForMessageResult>(), answer);
        // The service delivers the same filled info in every row, so an empty one here shows that
        // the model dropped it on failure.
        QCOMPARE(answered.at(0).at(2).value<CoreApi::IVUrlInfo>(), withInfo ? info : CoreApi::IVUrlInfo());
    }

    // Nothing can be asked: the continuation hears 1 at once, with empty values.
    void miniBubbleNotAsked_data()
    {
        QTest::addColumn<int>("message"); // 0 unknown, 1 with text, 2 with an empty text
        QTest::addColumn<bool>("offline");
        // The number of calls that reach the service: an unknown message or an empty text stops
        // before it, while a missing connection is noticed only by calling it, hence 1.
        QTest::addColumn<int>("asked");
        QTest::newRow("unknown message") << 0 << false << 0;
        QTest::newRow("empty text") << 2 << false << 0;
        QTest::newRow("no server connection") << 1 << true << 1;
    }

    void miniBubbleNotAsked()
    {
        QFETCH(int, message);
        QFETCH(bool, offline);
        QFETCH(int, asked);
        MessagesModelFixture f;
        // Only the value 1 gives a text with a link. The empty text is still received and stored,
        // so that row tests the text and not a missing message.
        const qint64 id = message == 0 ? 404 : receivedText(f, message == 1 ? "https://chat.link/x" : "");
        QVERIFY(id != 0);
        f.api->miniBubbleOffline = offline;
        QList<MiniBubbleAnswer> answers;

        f.model->requestMessageMiniBubbleInfo(id, collect(answers));
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0).result, MessageMiniBubbleInfoResult::NotAsked);
        QVERIFY(answers.at(0).joinUrl.isEmpty() && answers.at(0).title.isEmpty() && answers.at(0).avatar.isEmpty());
        QCOMPARE(f.api->callCount(QStringLiteral("requestMiniBubbleInfo")), asked);
    }

    // Answered once with what the service found, or with 2 and nothing when it failed; a repeated
    // or unasked result changes nothing.
    void miniBubbleAnsweredOnce_data()
    {
        QTest::addColumn<Api::MiniBubbleResult>("result");
        QTest::addColumn<MessageMiniBubbleInfoResult>("answer");
        QTest::newRow("success") << Api::MiniBubbleResult::Success << MessageMiniBubbleInfoResult::Success;
        QTest::newRow("server code") << Api::MiniBubbleResult::ServerCode55 << MessageMiniBubbleInfoResult::Failed;
        QTest::newRow("connection error")
            << Api::MiniBubbleResult::ConnectionError << MessageMiniBubbleInfoResult::Failed;
    }

    void miniBubbleAnsweredOnce()
    {
        QFETCH(Api::MiniBubbleResult, result);
        QFETCH(MessageMiniBubbleInfoResult, answer);
        MessagesModelFixture f;
        const qint64 id = receivedText(f, "https://chat.link/x");
        QVERIFY(id != 0);
        f.api->nextOpaque = 70;
        QList<MiniBubbleAnswer> answers;
        f.model->requestMessageMiniBubbleInfo(id, collect(answers));
        // The message's text is the only argument recorded for the request.
        QCOMPARE(f.api->lastCall(QStringLiteral("requestMiniBubbleInfo")),
                 (QVariantList {QByteArray("https://chat.link/x")}));
        QVERIFY(answers.isEmpty());

        const QString joinUrl = QStringLiteral("https://chat.link/join/x");
        // The only open request has opaque 70, so an answer under 71 must not reach its delegate.
        f.model->onMiniBubbleInfoResult(71, Api::MiniBubbleResult::Success, joinUrl, QStringLiteral("?"), "?");
        QVERIFY(answers.isEmpty());
        emit f.api->callbackMiniBubbleInfoResult(70, result, joinUrl, QStringLiteral("Chat"), "avatar");
        // The repeat reports success in every row. In the failure rows it would turn the answer
        // into a found chat if the request were still open.
        emit f.api->callbackMiniBubbleInfoResult(70, Api::MiniBubbleResult::Success, joinUrl, QStringLiteral("Chat"),
                                                 "avatar");
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0).result, answer);
        // The service sends the same address, title and avatar in every row; they are kept only on
        // success, and a failure gives empty values.
        const bool found = answer == MessageMiniBubbleInfoResult::Success;
        QCOMPARE(answers.at(0).joinUrl, found ? joinUrl : QString());
        QCOMPARE(answers.at(0).title, found ? QStringLiteral("Chat") : QString());
        QCOMPARE(answers.at(0).avatar, found ? QByteArray("avatar") : QByteArray());

        // Once answered, going down leaves it alone.
        f.model->deinitialize();
        QCOMPARE(answers.size(), 1);
    }

    // Nobody is left waiting: each caller still waiting when the model goes down hears 2, once.
    void miniBubblesStillWaitingHearTwoAtDeinitialization()
    {
        MessagesModelFixture f;
        const qint64 id = receivedText(f, "https://chat.link/x");
        QVERIFY(id != 0);
        f.api->nextOpaque = 70;
        QList<MiniBubbleAnswer> first;
        QList<MiniBubbleAnswer> second;
        f.model->requestMessageMiniBubbleInfo(id, collect(first));
        // Asking twice for the same message makes two separate waits, so each delegate must be
        // answered, not just the first or the last.
        f.model->requestMessageMiniBubbleInfo(id, collect(second));

        f.model->deinitialize();
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
        QCOMPARE(first.at(0).result, MessageMiniBubbleInfoResult::Failed);
        QCOMPARE(second.at(0).result, MessageMiniBubbleInfoResult::Failed);
        QVERIFY(first.at(0).joinUrl.isEmpty() && first.at(0).avatar.isEmpty());

        // The model is started again so that the late answer meets a working model. The list
        // staying at one entry then shows that the waiting requests were dropped when it went
        // down.
        QVERIFY(f.model->initialize());
        f.model->onMiniBubbleInfoResult(70, Api::MiniBubbleResult::Success, QStringLiteral("late"), QString(), {});
        QCOMPARE(first.size(), 1);
    }

    // The preview the service made for a sent message is verified, stored and announced.
    void previewForASentMessageStored()
    {
        MessagesModelFixture f;
        const ContentKey key;
        QVERIFY2(key.valid(), "openssl could not make a key");
        // The certificate must be known before the preview arrives, because the preview's
        // signature is checked against it.
        f.model->onContentCertReceived(key.certificate);
        const qint64 id = f.storeIncoming(5, 7, f.myHash());
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);

        // No lookup table is involved here: the opaque of a preview request is the local id of the
        // message itself.
        emit f.api->callbackPreviewForUrlResult(quint64(id), Api::PreviewForUrlResult::Success,
                                                key.signedPreview(examplePreview()));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toLongLong(), qint64(5));
        QCOMPARE(changed.at(0).at(1).toLongLong(), id);
        // The preview has to be in both places, on the message the model holds in memory and in
        // the row read back from storage.
        QVERIFY(f.model->getMessageById(id)->preview);
        const auto stored = f.readStored(id);
        QVERIFY(stored->preview);
        QCOMPARE(stored->preview->title, QStringLiteral("Example"));
        QVERIFY(stored->preview->valid);
    }

    // Each row breaks a single condition and keeps the others good, so it is clear which one made
    // the model ignore the result.
    void previewResultIgnored_data()
    {
        QTest::addColumn<Api::PreviewForUrlResult>("result");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("readable");
        QTest::newRow("server code, message exists") << Api::PreviewForUrlResult::ServerCode1 << true << true;
        QTest::newRow("connection error") << Api::PreviewForUrlResult::ConnectionError << true << true;
        QTest::newRow("unknown message") << Api::PreviewForUrlResult::Success << false << true;
        QTest::newRow("unreadable preview") << Api::PreviewForUrlResult::Success << true << false;
    }

    void previewResultIgnored()
    {
        QFETCH(Api::PreviewForUrlResult, result);
        QFETCH(bool, known);
        QFETCH(bool, readable);
        MessagesModelFixture f;
        const qint64 id = f.storeIncoming(5, 7, f.myHash());
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);
        const QByteArray preview = linksUnsignedPreview(examplePreview());

        // Only one message is stored, so id + 1 names none. Nine bytes are too few for even the
        // 27-character address, so the shortened record cannot be read.
        f.model->onPreviewForUrlResult(quint64(known ? id : id + 1), result, readable ? preview : preview.left(9));
        QCOMPARE(changed.size(), 0);
        QVERIFY(!f.model->getMessageById(id)->preview);
        QVERIFY(!f.readStored(id)->preview);
        // Counting the table's rows also catches a preview stored under another message's id,
        // which the two checks above would not see.
        QCOMPARE(f.rows(QStringLiteral("MessagePreviews")), qint64(0));
    }
};

ZORBEL_TEST(TstMessagesModelLinks)

#include "tst_messages_model_links.moc"
