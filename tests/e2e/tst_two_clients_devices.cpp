#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

using zorbel::test::E2eClient;
using zorbel::test::int64;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

const QString kDevicesAlicePassword = QStringLiteral("alice's long secret");
const QString kForEveryone = QStringLiteral("This one I take back");
const QString kForMe = QStringLiteral("Read it and clear it away");
// The sign-in's, the device commands' and the removal's results.
constexpr int kOk = 0;
constexpr int kWrongPassword = 2;
constexpr int kNoSuchDevice = 1;
// The desktop's code of a Linux device.
constexpr int kLinux = 0;
// The chat types the clients list.
constexpr int kSingleChat = 0;

} // namespace

// alice on two devices and bob: her second device signs in to the account her first made, both
// are listed on either, and the first keeps the notice of it in the device bot's chat over a
// restart; a text taken back is gone for bob, one cleared away by bob stays with
// alice; her first device removes the second, which the service drops and then refuses, and which
// learns it was removed. The steps build on each other and run in order.
class TstTwoClientsDevices : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    std::unique_ptr<E2eClient> second_;

    // The client's devices: hash -> name, and the current device's hash.
    static QPair<QMap<QString, QString>, QString> devicesOf(E2eClient &client)
    {
        const QJsonObject listed = run(client, op("devices"));
        QMap<QString, QString> names;
        for (const QJsonValue &device : listed.value(QStringLiteral("devices")).toArray())
            names.insert(device.toObject().value(QStringLiteral("hash")).toString(),
                         device.toObject().value(QStringLiteral("name")).toString());
        return {names, listed.value(QStringLiteral("current")).toString()};
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        second_ = std::make_unique<E2eClient>(QStringLiteral("alice-second"), root_.filePath(QStringLiteral("second")));
        QVERIFY(startClient(*alice_));
        QVERIFY(startClient(*bob_));
        QCOMPARE(alice_->signUp(QStringLiteral("alice"), kDevicesAlicePassword, kStallMs), 0);
        QCOMPARE(bob_->signUp(QStringLiteral("bob"), QStringLiteral("bob's long secret"), kStallMs), 0);
    }

    void cleanupTestCase()
    {
        if (second_)
            second_->stop();
        stopAll();
    }

    void aSecondDeviceSignsInToTheAccountAndBothAreListed()
    {
        QVERIFY(startClient(*second_));
        const QJsonObject wrong = run(*second_,
                                      op("sign_in",
                                         {{QStringLiteral("login"), QStringLiteral("alice")},
                                          {QStringLiteral("password"), QStringLiteral("not the secret")}}));
        QCOMPARE(wrong.value(QStringLiteral("result")).toInt(-1), kWrongPassword);
        const QJsonObject signedIn = run(*second_,
                                         op("sign_in",
                                            {{QStringLiteral("login"), QStringLiteral("alice")},
                                             {QStringLiteral("password"), kDevicesAlicePassword}}));
        QCOMPARE(signedIn.value(QStringLiteral("result")).toInt(-1), kOk);

        const auto first = devicesOf(*alice_);
        const auto second = devicesOf(*second_);
        QCOMPARE(first.first.size(), 2);
        QCOMPARE(second.first, first.first);
        QVERIFY(first.second != second.second);
        QVERIFY(first.first.contains(first.second) && first.first.contains(second.second));
        // Each record as the service keeps it: the address it came from, the platform its login named.
        for (const QJsonValue &device : run(*alice_, op("devices")).value(QStringLiteral("devices")).toArray()) {
            QCOMPARE(device.toObject().value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.1"));
            QCOMPARE(device.toObject().value(QStringLiteral("os")).toInt(-1), kLinux);
            QVERIFY(device.toObject().value(QStringLiteral("registered_ms")).toDouble() > 0);
        }

        QCOMPARE(run(*second_, op("rename_device", {{QStringLiteral("name"), QStringLiteral("alice's tablet")}}))
                     .value(QStringLiteral("result"))
                     .toInt(-1),
                 kOk);
        QCOMPARE(devicesOf(*alice_).first.value(second.second), QStringLiteral("alice's tablet"));
    }

    // alice's first device has the notice of the second in a chat of its own, which is a single
    // chat (the device bot's), not the private chat of her own notes; after a restart as well.
    void theNoticeOfTheSecondDeviceKeepsItsChatOverARestart()
    {
        const auto noticeChat = [&] {
            for (const QJsonValue &chat : run(*alice_, op("chats")).value(QStringLiteral("chats")).toArray()) {
                if (int64(chat.toObject(), "server_id") != 0)
                    continue;
                for (const QJsonValue &line : alice_->list(int64(chat.toObject(), "id"))) {
                    if (line.toObject().contains(QStringLiteral("service")))
                        return chat.toObject();
                }
            }
            return QJsonObject();
        };
        QJsonObject live;
        QTRY_VERIFY_WITH_TIMEOUT(!(live = noticeChat()).isEmpty(), kStallMs);
        QCOMPARE(live.value(QStringLiteral("type")).toInt(-1), kSingleChat);

        QVERIFY(alice_->quit());
        QVERIFY(startClient(*alice_));
        // Back online before the next steps ask the service.
        QTRY_VERIFY_WITH_TIMEOUT(run(*alice_, op("state")).value(QStringLiteral("online")).toBool(), kStallMs);
        const QJsonObject restarted = noticeChat();
        QCOMPARE(int64(restarted, "id"), int64(live, "id"));
        QCOMPARE(restarted.value(QStringLiteral("type")).toInt(-1), kSingleChat);
    }

    // An own text removed is replaced for bob by the removed placeholder; a received one bob
    // clears away is gone for him only.
    void aTextTakenBackAndOneClearedAway()
    {
        aliceChat_ = alice_->openChat(QStringLiteral("bob"));
        QVERIFY2(aliceChat_ != 0, qPrintable(alice_->errorText()));
        qint64 taken = 0;
        qint64 cleared = 0;
        for (const auto &[text, id] : {std::pair {kForEveryone, &taken}, std::pair {kForMe, &cleared}}) {
            *id = int64(run(*alice_,
                            op("send", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), text}})),
                        "message");
            QVERIFY(*id != 0);
        }
        const QJsonObject first = bob_->takeMessage(true, kStallMs);
        const QJsonObject second = bob_->takeMessage(true, kStallMs);
        QCOMPARE(second.value(QStringLiteral("text")).toString(), kForMe);
        bobChat_ = int64(first, "chat");

        const QJsonObject mine = run(*bob_, op("delete", {{QStringLiteral("message"), double(int64(second, "id"))}}));
        QCOMPARE(mine.value(QStringLiteral("result")).toInt(-1), 0);
        QCOMPARE(mine.value(QStringLiteral("for")).toString(), QStringLiteral("me"));
        QVERIFY(zorbel::test::listedMessage(*bob_, bobChat_, int64(second, "id")).isEmpty());

        const QJsonObject everyone = run(*alice_, op("delete", {{QStringLiteral("message"), double(taken)}}));
        QCOMPARE(everyone.value(QStringLiteral("result")).toInt(-1), 0);
        QCOMPARE(everyone.value(QStringLiteral("for")).toString(), QStringLiteral("everyone"));
        QVERIFY(zorbel::test::listedMessage(*alice_, aliceChat_, taken).isEmpty());
        // bob's copy is replaced by the removed placeholder; alice's other text, which bob cleared
        // away, is still hers.
        const QJsonObject replaced
            = bob_->takeEvent(QStringLiteral("changed"), kStallMs, [&](const QJsonObject &event) {
                  return int64(event, "id") == int64(first, "id") && event.value(QStringLiteral("removed")).toBool();
              });
        QVERIFY2(!replaced.isEmpty(), qPrintable(bob_->errorText()));
        QVERIFY(
            zorbel::test::listedMessage(*bob_, bobChat_, int64(first, "id")).value(QStringLiteral("removed")).toBool());
        QCOMPARE(zorbel::test::listedMessage(*alice_, aliceChat_, cleared).value(QStringLiteral("text")).toString(),
                 kForMe);
        // Gone, it cannot be removed again.
        QVERIFY(alice_->command(op("delete", {{QStringLiteral("message"), double(taken)}}), kStallMs).isEmpty());
    }

    // The first device removes the second: the service drops its connection and refuses its next
    // login, which tells the second it was removed; the list is the first alone.
    void aDeviceRemovedByAnotherIsRefusedAtItsNextLogin()
    {
        const QString removed = devicesOf(*second_).second;
        const QJsonObject answer = run(*alice_, op("remove_device", {{QStringLiteral("hash"), removed}}));
        QCOMPARE(answer.value(QStringLiteral("result")).toInt(-1), kOk);
        QVERIFY2(!second_->takeEvent(QStringLiteral("device_deleted"), kStallMs).isEmpty(),
                 qPrintable(second_->errorText()));
        const auto left = devicesOf(*alice_);
        QCOMPARE(left.first.keys(), QStringList {left.second});
        QCOMPARE(run(*alice_, op("remove_device", {{QStringLiteral("hash"), removed}}))
                     .value(QStringLiteral("result"))
                     .toInt(-1),
                 kNoSuchDevice);
        // The service learnt that the removed device knows.
        const auto seen = [this] {
            for (const QJsonValue &user :
                 service_.command(op("accounts_state")).value(QStringLiteral("users")).toArray()) {
                for (const QJsonValue &removal : user.toObject().value(QStringLiteral("removed_devices")).toArray()) {
                    if (removal.toObject().value(QStringLiteral("seen")).toBool())
                        return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(seen(), kStallMs);
    }
};

ZORBEL_TEST(TstTwoClientsDevices)
#include "tst_two_clients_devices.moc"
