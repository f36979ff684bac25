#include "test_registry.h"
#include "tst_chats_links_support.h"

#include "core/controllers/chatscontroller.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/utils/config/config.h"

#include <QFile>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

using CoreApi::PreviewImageResult;
using zorbel::test::Answers;
using zorbel::test::ChatsSession;
using zorbel::test::op;

namespace {

// Injected for the tests: a download ends after this much silence, and a body over this size is
// refused. Only the silent host's case has the short bound, so that a download slowed by a loaded
// machine is never taken for a silent host.
constexpr int kShortTimeoutMs = 300;
constexpr int kLongTimeoutMs = 10000;
constexpr qint64 kSmallLimit = 1000;

using ImageAnswers = Answers<PreviewImageResult, const QByteArray &>;

} // namespace

// The full preview image of a message, fetched from the address another user's preview gives: only
// over http or https, within a size and a time bound, and kept once fetched.
class TstChatsLinksPreviews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        controller_ = std::dynamic_pointer_cast<CoreApi::ChatsController>(session_->chats());
        QVERIFY(controller_);
        setImageTimeout(kLongTimeoutMs);
        // The file host's "https" listener has a certificate of the tests' root; "foreign" has not.
        Config::setRootSslCertificates(QSslCertificate::fromPath(QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE)));
        ports_ = files(op("file_host")).value(QStringLiteral("ports")).toObject();
        QVERIFY(ports_.value(QStringLiteral("http")).toInt() != 0);
    }

    void cleanup()
    {
        files(op("file_rules_off"));
        setImageTimeout(kLongTimeoutMs);
    }

    void cleanupTestCase()
    {
        if (session_ && controller_)
            session_->onCore([this] { controller_->setLinkLimits({}); });
    }

    // Answered within the call, so from the store: a download answers only later. The address
    // refuses every connection besides.
    void storedImageAnsweredWithoutRequest()
    {
        const qint64 message = messageWithImageAt(fileUrl(QStringLiteral("refused"), QStringLiteral("f1")));
        session_->onCore([&] { session_->messagesModel()->setMessagePreviewImage(message, "kept image"); });
        ImageAnswers answers;
        session_->onCore([&] { controller_->requestMessagePreviewImage(message, answers.direct()); });
        QCOMPARE(answers.count(), 1);
        QCOMPARE(std::get<0>(answers.at(0)), PreviewImageResult::Ok);
        QCOMPARE(std::get<1>(answers.at(0)), QByteArray("kept image"));
    }

    void downloadedOnceThenKept_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::newRow("http") << QStringLiteral("http");
        QTest::newRow("https") << QStringLiteral("https");
    }

    void downloadedOnceThenKept()
    {
        QFETCH(QString, listener);
        const QByteArray image(600, 'i');
        const QString id = putFile(image);
        const qint64 message = messageWithImageAt(fileUrl(listener, id));
        QCOMPARE(fetch(message), (std::make_pair(PreviewImageResult::Ok, image)));
        QByteArray stored;
        QString imageUrl;
        session_->onCore([&] { session_->messagesModel()->getMessagePreviewImage(message, stored, imageUrl); });
        QCOMPARE(stored, image);
        ImageAnswers again;
        session_->onCore([&] { controller_->requestMessagePreviewImage(message, again.direct()); });
        QCOMPARE(again.count(), 1);
        QCOMPARE(again.at(0), (ImageAnswers::Tuple {PreviewImageResult::Ok, image}));
    }

    // Every failure answers DownloadError with nothing stored; the next call tries again. The network
    // access tries a dropped connection once more, so both attempts are dropped.
    void downloadFailures_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("times");
        QTest::newRow("404") << QStringLiteral("http") << QJsonObject {{QStringLiteral("status"), 404}} << 100 << 1;
        QTest::newRow("silence") << QStringLiteral("http") << QJsonObject {{QStringLiteral("silence"), true}} << 100
                                 << 1;
        QTest::newRow("dropped") << QStringLiteral("http") << QJsonObject {{QStringLiteral("drop"), true}} << 100 << 2;
        QTest::newRow("oversized, announced") << QStringLiteral("http") << QJsonObject() << int(kSmallLimit) + 1 << 1;
        QTest::newRow("oversized, not announced")
            << QStringLiteral("http") << QJsonObject {{QStringLiteral("framing"), QStringLiteral("close")}}
            << int(kSmallLimit) * 4 << 1;
        QTest::newRow("untrusted root") << QStringLiteral("foreign") << QJsonObject() << 100 << 1;
    }

    void downloadFailures()
    {
        QFETCH(QString, listener);
        QFETCH(QJsonObject, rule);
        QFETCH(int, bytes);
        QFETCH(int, times);
        const QString id = putFile(QByteArray(bytes, 'o'));
        if (!rule.isEmpty()) {
            rule.insert(QStringLiteral("method"), QStringLiteral("GET"));
            rule.insert(QStringLiteral("file"), id);
            rule.insert(QStringLiteral("times"), times);
            files(op("file_rule", rule));
        }
        if (rule.value(QStringLiteral("silence")).toBool())
            setImageTimeout(kShortTimeoutMs);
        const qint64 message = messageWithImageAt(fileUrl(listener, id));
        QCOMPARE(fetch(message).first, PreviewImageResult::DownloadError);
        QByteArray stored;
        QString imageUrl;
        auto kept = UserMessagesModelInterface::Done;
        session_->onCore([&] { kept = session_->messagesModel()->getMessagePreviewImage(message, stored, imageUrl); });
        QCOMPARE(kept, UserMessagesModelInterface::NoPreviewImage);
        QVERIFY(stored.isEmpty());
        // The rule is spent: the next call asks again and, for a body within the limit, gets it.
        setImageTimeout(kLongTimeoutMs);
        if (listener == QLatin1String("http") && bytes <= kSmallLimit)
            QCOMPARE(fetch(message), (std::make_pair(PreviewImageResult::Ok, QByteArray(bytes, 'o'))));
    }

    // A peer's preview never makes the core read a local file, nor fetch by another scheme.
    void onlyWebAddressesFetched_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("file") << QStringLiteral("file");
        QTest::newRow("data") << QStringLiteral("data");
    }

    void onlyWebAddressesFetched()
    {
        QFETCH(QString, scheme);
        QTemporaryFile secret;
        QVERIFY(secret.open());
        secret.write("not for peers");
        secret.close();
        QString url = QUrl::fromLocalFile(secret.fileName()).toString();
        if (scheme == QLatin1String("data"))
            url = QStringLiteral("data:text/plain,not%20for%20peers");
        const qint64 message = messageWithImageAt(url);
        ImageAnswers answers;
        session_->onCore([&] { controller_->requestMessagePreviewImage(message, answers.direct()); });
        // Refused within the call: no request was started.
        QCOMPARE(answers.count(), 1);
        QCOMPARE(std::get<0>(answers.at(0)), PreviewImageResult::DownloadError);
        QVERIFY(std::get<1>(answers.at(0)).isEmpty());
    }

    void previewStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<PreviewImageResult>("result");
        QTest::newRow("unknown message") << 0 << PreviewImageResult::NoPreview;
        QTest::newRow("message without preview") << 1 << PreviewImageResult::NoPreview;
        QTest::newRow("preview without image address") << 2 << PreviewImageResult::NoImageUrl;
    }

    void previewStates()
    {
        QFETCH(int, state);
        QFETCH(PreviewImageResult, result);
        qint64 message = 88888888;
        if (state == 1)
            message = session_->sendText(session_->privateChat(), QStringLiteral("plain")).messageId;
        else if (state == 2)
            message = messageWithImageAt(QString());
        ImageAnswers answers;
        session_->onCore([&] { controller_->requestMessagePreviewImage(message, answers.direct()); });
        QCOMPARE(answers.count(), 1);
        QCOMPARE(std::get<0>(answers.at(0)), result);
    }

private:
    void setImageTimeout(int timeoutMs)
    {
        session_->onCore([this, timeoutMs] {
            CoreApi::ChatsController::LinkLimits limits;
            limits.previewImageTimeoutMs = timeoutMs;
            limits.previewImageMaxBytes = kSmallLimit;
            controller_->setLinkLimits(limits);
        });
    }

    // A command of the message service's file host.
    QJsonObject files(QJsonObject command)
    {
        command.insert(QStringLiteral("service"), QStringLiteral("messages"));
        return session_->fixture().service().command(command);
    }

    QString putFile(const QByteArray &bytes)
    {
        return files(op("file_put", {{QStringLiteral("data"), QString::fromLatin1(bytes)}}))
            .value(QStringLiteral("file"))
            .toString();
    }

    QString fileUrl(const QString &listener, const QString &id) const
    {
        const bool plain = listener == QLatin1String("http") || listener == QLatin1String("refused");
        const QString scheme = plain ? QStringLiteral("http") : QStringLiteral("https");
        return QStringLiteral("%1://127.0.0.1:%2/files/%3").arg(scheme).arg(ports_.value(listener).toInt()).arg(id);
    }

    // A message of alice's private chat whose preview shows an image at that address.
    qint64 messageWithImageAt(const QString &imageUrl)
    {
        CoreApi::MessagePreviewInfo preview;
        preview.url = QStringLiteral("https://example.com/page");
        preview.normalizedUrl = QStringLiteral("http://example.com/page");
        preview.title = QStringLiteral("Page");
        preview.imageUrl = imageUrl;
        return zorbel::test::sendWithPreview(*session_, session_->privateChat(), preview);
    }

    std::pair<PreviewImageResult, QByteArray> fetch(qint64 message)
    {
        ImageAnswers answers;
        session_->onCore([&] { controller_->requestMessagePreviewImage(message, answers.direct()); });
        [&] { QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 20000); }();
        if (answers.count() != 1)
            return {PreviewImageResult::NoPreview, "no answer"};
        return {std::get<0>(answers.at(0)), std::get<1>(answers.at(0))};
    }

    ChatsSession *session_ = nullptr;
    std::shared_ptr<CoreApi::ChatsController> controller_;
    QJsonObject ports_;
};

ZORBEL_TEST(TstChatsLinksPreviews)
#include "tst_chats_links_previews.moc"
