#include "desktop_peer_process.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace desktop_peer_test {

using desktop_peer::DesktopPeer;
using desktop_peer::op;

// The peer's answers to a command it cannot run come at once.
constexpr int kPeerBadLineMs = 10000;
constexpr int kPeerEndMs = 60000;

} // namespace desktop_peer_test

using namespace desktop_peer_test;

// desktop_peer, the second desktop of the end-to-end tests, against lines a driver gets wrong: each
// is answered with an error line and the next command is still run; closing its input ends it. Its
// service is a port that takes connections and never answers: a fresh profile's onboarding needs
// none.
class TstDesktopPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        QVERIFY(silentService_.listen(QHostAddress::LocalHost));
        peer_ = std::make_unique<DesktopPeer>(QStringLiteral("desktop_peer"), folder_.filePath(QStringLiteral("peer")));
        const QJsonObject ready = peer_->start(silentService_.serverPort());
        QVERIFY2(!ready.isEmpty(), qPrintable(peer_->errorText()));
        QVERIFY2(ready.contains(QStringLiteral("destination")), QJsonDocument(ready).toJson().constData());
        // It answers at all: the onboarding's button is there to be seen. Where the program stands,
        // when it is not, tells a screen that never came from a program that never got that far.
        QVERIFY2(
            peer_->wait(QStringLiteral("onboarding.startMessaging"), QStringLiteral("visible"), true),
            qPrintable(peer_->errorText() + QStringLiteral(", the program: ")
                       + QString::fromUtf8(
                           QJsonDocument(peer_->run(op("program"), kPeerBadLineMs)).toJson(QJsonDocument::Compact))));
    }

    void cleanupTestCase()
    {
        if (peer_)
            peer_->stop();
    }

    void aBadLineIsAnsweredAndTheNextRuns_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("{\"op\": \"click\", \"name\"") << QStringLiteral("not a JSON object");
        QTest::newRow("a JSON array") << QByteArray("[1, 2]") << QStringLiteral("not a JSON object");
        QTest::newRow("unknown op") << QByteArray(R"({"op": "fly", "id": 9001})") << QStringLiteral("unknown op: fly");
        QTest::newRow("no op") << QByteArray(R"({"id": 9002})") << QStringLiteral("unknown op: ");
        QTest::newRow("click on no item")
            << QByteArray(R"({"op": "click", "id": 9003, "name": "no.such.item", "timeout_ms": 300})")
            << QStringLiteral("no.such.item names no shown item");
        QTest::newRow("state of no item") << QByteArray(R"({"op": "state", "id": 9004, "name": "no.such.item"})")
                                          << QStringLiteral("no.such.item names no item");
        QTest::newRow("wait on no item") << QByteArray(
            R"({"op": "wait", "id": 9005, "name": "no.such.item", "property": "x", "value": 1, "timeout_ms": 300})")
                                         << QStringLiteral("no.such.item names no item");
        QTest::newRow("unknown window") << QByteArray(
            R"({"op": "state", "id": 9007, "name": "onboarding.startMessaging", "window": "elsewhere"})")
                                        << QStringLiteral("unknown window: elsewhere");
        QTest::newRow("click in no popup") << QByteArray(
            R"({"op": "click", "id": 9008, "name": "notificationPopup.clickArea", "window": "popup", "timeout_ms": 300})")
                                           << QStringLiteral("notificationPopup.clickArea names no shown item");
        QTest::newRow("no sound device") << QByteArray(R"({"op": "audio_starts", "id": 9009})")
                                         << QStringLiteral("no File sound device");
        QTest::newRow("unknown key") << QByteArray(R"({"op": "key", "id": 9006, "key": "NoSuchKey"})")
                                     << QStringLiteral("no such key: NoSuchKey");
    }

    void aBadLineIsAnsweredAndTheNextRuns()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        peer_->writeRawLine(line);
        const QJsonObject answer = peer_->takeEvent(QStringLiteral("error"), kPeerBadLineMs);
        QVERIFY2(answer.value(QStringLiteral("message")).toString().startsWith(error),
                 QJsonDocument(answer).toJson().constData());
        const QJsonObject parsed = QJsonDocument::fromJson(line).object();
        QCOMPARE(answer.value(QStringLiteral("id")), parsed.value(QStringLiteral("id")));
        // Still there, and still finding what is drawn.
        const QJsonObject state
            = peer_->run(op("state",
                            {{QStringLiteral("name"), QStringLiteral("onboarding.startMessaging")},
                             {QStringLiteral("properties"), QJsonArray {QStringLiteral("visible")}}}),
                         kPeerBadLineMs);
        QVERIFY2(state.value(QStringLiteral("visible")).toBool(), qPrintable(peer_->errorText()));
        QCOMPARE(state.value(QStringLiteral("count")).toInt(), 1);
    }

    // The main window takes the focus, then the user turns to another program and it loses it
    // again; no popup is shown while nothing came.
    void focusAndUnfocus()
    {
        QVERIFY2(peer_->focus(), qPrintable(peer_->errorText()));
        QCOMPARE(peer_->run(op("program"), kPeerBadLineMs).value(QStringLiteral("active")), QJsonValue(true));
        QVERIFY2(peer_->unfocus(), qPrintable(peer_->errorText()));
        QCOMPARE(peer_->run(op("program"), kPeerBadLineMs).value(QStringLiteral("active")), QJsonValue(false));
        const QJsonObject popups = peer_->run(op("popups"), kPeerBadLineMs);
        QVERIFY2(popups.value(QStringLiteral("popups")).isArray(), QJsonDocument(popups).toJson().constData());
        QCOMPARE(popups.value(QStringLiteral("popups")).toArray().size(), 0);
    }

    // Last: the driver closes the peer's input, and the peer takes its window and core down and
    // ends by itself.
    void closedInputEndsIt()
    {
        peer_->closeInput();
        QVERIFY2(peer_->waitForExit(kPeerEndMs), "the peer did not end");
        QVERIFY(peer_->exitedCleanly());
    }

private:
    QTemporaryDir folder_;
    QTcpServer silentService_;
    std::unique_ptr<DesktopPeer> peer_;
};

ZORBEL_TEST(TstDesktopPeer)
#include "tst_desktop_peer.moc"
