/*
 * Runs ChatService::resolveTextPreviewUrl against the fake core in two data-driven tests. In
 * resolved, the fake chats area is told beforehand what to answer to requestIVForMessage, and each
 * row says which kind and addresses the delegate must get from it. In refused, a zero id or an
 * absent area must give a log line, no answer and no request to the core. Every row builds its own
 * kit and service, so rows share no state.
 */
#include "desktop_test_kit.h"
#include "repositories/resolved_url_info.h"
#include "services/chat_service.h"
#include "test_registry.h"

#include <QTest>

namespace chat_service_previews_test {

ChatService::ChatsApiSource previewsAreaOf(FakeCoreKit &kit)
{
    return [chats = kit.chatsManager()]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; };
}

struct PreviewAnswer
{
    long long messageId = 0;
    ResolvedUrlInfo info;
};

} // namespace chat_service_previews_test

using namespace chat_service_previews_test;

// What a message's link preview opens, as the core resolves it, and the requests refused before the
// core is asked.
class TstChatServicePreviews : public QObject
{
    Q_OBJECT

private slots:
    void resolved_data()
    {
        // The enum values travel as plain ints, so the columns need no metatype declarations.
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("originalUrl");
        // The core's answer holds both addresses in every row, so an empty column here means that
        // the service has to leave that address out.
        QTest::newRow("address to open") << 0 << 0 << int(ResolvedUrlInfo::Kind::UrlOnly) << "https://iv.example/"
                                         << "";
        QTest::newRow("instant view") << 0 << 1 << int(ResolvedUrlInfo::Kind::BothUrls) << "https://iv.example/"
                                      << "https://o.example/";
        QTest::newRow("chat link") << 0 << 2 << int(ResolvedUrlInfo::Kind::Unresolved) << ""
                                   << "";
        // Type 0 gives UrlOnly when the result is 0; with result 2 the result must win over the
        // type.
        QTest::newRow("failed") << 2 << 0 << int(ResolvedUrlInfo::Kind::Unresolved) << ""
                                << "";
        QTest::newRow("not asked") << 1 << 1 << int(ResolvedUrlInfo::Kind::Unresolved) << ""
                                   << "";
    }

    void resolved()
    {
        QFETCH(int, result);
        QFETCH(int, type);
        QFETCH(int, kind);
        QFETCH(QString, url);
        QFETCH(QString, originalUrl);
        FakeCoreKit kit;
        ChatService service(previewsAreaOf(kit));
        // The answer has to be in place before the request is made. The original address comes
        // first here and the one to open second, the reverse of the url and originalUrl columns.
        kit.chatsManager()->tell(
            QStringLiteral("requestIVForMessage"),
            {QVariant::fromValue(CoreApi::IVForMessageResult(result)),
             QVariant::fromValue(CoreApi::IVUrlInfo {QStringLiteral("https://o.example/"),
                                                     QStringLiteral("https://iv.example/"), type})});
        QList<PreviewAnswer> answers;
        service.resolveTextPreviewUrl(3, 9, {this, [&answers](long long messageId, const ResolvedUrlInfo &info) {
                                                 answers.append({messageId, info});
                                             }});
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first().messageId, 9);
        QCOMPARE(int(answers.first().info.kind), kind);
        QCOMPARE(answers.first().info.url, url);
        QCOMPARE(answers.first().info.originalUrl, originalUrl);
        const auto calls = kit.chatsManager()->calls(QStringLiteral("requestIVForMessage"));
        // Chat id 3 passes the service's check but is no argument of the core call, which gets the
        // message id 9.
        QCOMPARE(calls.first().arguments, (QVariantList {9LL, true}));
        kit.settle();
    }

    void refused_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<bool>("withArea");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("line");
        // Each row spoils one input and keeps the others good, so the expected line can come from
        // that input alone.
        QTest::newRow("chat id 0") << 0LL << 9LL << true << int(QtCriticalMsg)
                                   << "\"ChatService\" resolveTextPreviewUrl Chat ID is not valid!";
        QTest::newRow("message id 0") << 3LL << 0LL << true << int(QtCriticalMsg)
                                      << "\"ChatService\" resolveTextPreviewUrl Message ID is not valid!";
        QTest::newRow("no chats area") << 3LL << 9LL << false << int(QtWarningMsg)
                                       << "\"ChatService\" resolveTextPreviewUrl No chat manager";
    }

    void refused()
    {
        QFETCH(qint64, chatId);
        QFETCH(qint64, messageId);
        QFETCH(bool, withArea);
        QFETCH(int, level);
        QFETCH(QString, line);
        FakeCoreKit kit;
        // The second source can be called but yields a null area, which is the case the service
        // has to notice.
        ChatService service(withArea ? previewsAreaOf(kit)
                                     : [] { return std::shared_ptr<CoreApi::ChatsGeneratedInterface>(); });
        // Must come before the call that logs. It also fails the test if no message of this level
        // and text is written.
        QTest::ignoreMessage(QtMsgType(level), qPrintable(line));
        int answers = 0;
        service.resolveTextPreviewUrl(chatId, messageId,
                                      {this, [&answers](long long, const ResolvedUrlInfo &) { ++answers; }});
        // A wrong answer could come late, so pending work and queued events are run before the
        // zeros are checked.
        kit.settle();
        QCoreApplication::processEvents();
        QCOMPARE(answers, 0);
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("requestIVForMessage")), 0);
    }
};

ZORBEL_TEST(TstChatServicePreviews)
#include "tst_chat_service_previews.moc"
