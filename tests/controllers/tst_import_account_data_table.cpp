#include "import_test_support.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/models/chats/chatsmodel.h"
#include "core/state_dispatcher.h"

#include <QtTest>

#include <limits>
#include <thread>

using namespace CoreApi;
using ApiV2::MessageSendReceiverApiInterface;
using zorbel::test::accounts::AccountsCore;

namespace {

using ImportState = ImportAccountDataState;

// One importer over the core's own contacts model, message service and chats model, with a state
// dispatcher of its own that the test switches on- and offline. Made, driven and dropped on the
// core's thread, inside one call there: no answer of the server reaches it meanwhile.
class Rig
{
public:
    Rig(const AccountsCore &core)
        : core_(core)
        , dispatcher_(std::make_shared<StateDispatcher>(nullptr))
        , messages_(core.fixture().member<ApiV2::MessageSendReceiveHttpApi>("messageSendReceiverHttpApi_"))
        , importer_(std::make_shared<ImportAccountDataController>(
              nullptr, dispatcher_, core.fixture().core()->storages().settings, core.contacts(), messages_,
              core.fixture().member<ChatsModel>("chatsModel_")))
    {
        core.fixture().core()->storages().settings->clearSection(ImportAccountDataController::kSettingsSection);
        importer_->setObjectName(QStringLiteral("TableImporter"));
        importer_->initialize();
    }
    ~Rig()
    {
        importer_->deinitialize();
        core_.fixture().core()->storages().settings->clearSection(ImportAccountDataController::kSettingsSection);
    }

    // One step by name, its queued deliveries made before it returns.
    void step(const QString &name)
    {
        ImportAccountDataController &importer = *importer_;
        const auto failure = [this](MessageSendReceiverApiInterface::Result result) {
            emit messages_->callbackErrorOccurred(MessageSendReceiverApiInterface::OperationType::Download, 7, result,
                                                  QByteArray::fromHex("ab01"));
        };
        const auto progress = [this](ContactRecoveryProgress::State state, qint64 total, qint64 processed) {
            ContactRecoveryProgress record;
            record.state = state;
            record.total = total;
            record.processed = processed;
            emit core_.contacts()->callbackContactsRecoveryProgressChanged(record);
        };
        // The chats' changes as the server lists them: a chat whose counters alone changed, or one
        // with a last message.
        const auto chats = [this](const QList<ApiV2::ChatChangesInfo> &list) {
            emit messages_->callbackModifiedChatsInfo(MessageSendReceiverApiInterface::ChatMessagesApiResult::Success,
                                                      list);
        };
        ApiV2::ChatChangesInfo withMessage;
        withMessage.chatId = 41;
        withMessage.lastMessageSenderMessageId = 9;
        withMessage.lastMessageSenderHash = QByteArray::fromHex("cd02");
        if (name == QLatin1String("signedIn"))
            importer.onAccountSignedIn(true);
        else if (name == QLatin1String("start"))
            importer.start();
        else if (name == QLatin1String("retry"))
            importer.retry();
        else if (name == QLatin1String("abort"))
            importer.abort();
        else if (name == QLatin1String("online"))
            dispatcher_->setOnlineState(true);
        else if (name == QLatin1String("offline"))
            dispatcher_->setOnlineState(false);
        else if (name == QLatin1String("progress1"))
            progress(ContactRecoveryProgress::InProgress, 4, 1);
        else if (name == QLatin1String("progress2"))
            progress(ContactRecoveryProgress::Finished, 4, 4);
        else if (name == QLatin1String("progress3"))
            progress(ContactRecoveryProgress::ConnectingToServer, 0, 0);
        else if (name == QLatin1String("progress4"))
            progress(ContactRecoveryProgress::UnknownError, 0, 0);
        else if (name == QLatin1String("expectTwo"))
            emit messages_->callbackIncomingMessagesListLoaded(2);
        else if (name == QLatin1String("emptyList"))
            emit messages_->callbackIncomingMessagesListLoaded(0);
        else if (name == QLatin1String("noChatMessages"))
            chats({ApiV2::ChatChangesInfo()});
        else if (name == QLatin1String("aChatMessage"))
            chats({ApiV2::ChatChangesInfo(), withMessage});
        else if (name == QLatin1String("aNewerChatMessage")) {
            ApiV2::ChatChangesInfo newer = withMessage;
            newer.lastMessageSenderMessageId = 10;
            chats({newer});
        } else if (name == QLatin1String("chatsRefused"))
            emit messages_->callbackModifiedChatsInfo(
                MessageSendReceiverApiInterface::ChatMessagesApiResult::ConnectionError, {});
        else if (name == QLatin1String("message"))
            emit messages_->callbackMessageReceivedNotify(1, ApiV2::DownloadedMessage(), true);
        else if (name == QLatin1String("failure"))
            failure(MessageSendReceiverApiInterface::EncryptionError);
        else if (name == QLatin1String("networkError"))
            failure(MessageSendReceiverApiInterface::NetworkError);
        else if (name == QLatin1String("idle"))
            failure(MessageSendReceiverApiInterface::Idle);
        else if (name == QLatin1String("signedOut")) {
            // The desktop's Logout: the core comes down and the container goes with its settings.
            importer.deinitialize();
            core_.fixture().core()->storages().settings->clearSection(ImportAccountDataController::kSettingsSection);
            importer.initialize();
        } else if (name == QLatin1String("watchdog"))
            QMetaObject::invokeMethod(importer.findChild<QTimer *>(), "timeout");
        else
            QFAIL(qPrintable(QStringLiteral("no step ") + name));
        QCoreApplication::sendPostedEvents(importer_.get(), QEvent::MetaCall);
    }

    ImportAccountDataController &importer() const { return *importer_; }
    bool mark(const QString &key) const
    {
        return core_.fixture()
            .core()
            ->storages()
            .settings->getValue(ImportAccountDataController::kSettingsSection, key)
            .toBool();
    }
    bool importingFlag() const { return dispatcher_->getCurrentState()->isImportingAccountData(); }

private:
    const AccountsCore &core_;
    std::shared_ptr<StateDispatcher> dispatcher_;
    std::shared_ptr<ApiV2::MessageSendReceiveHttpApi> messages_;
    std::shared_ptr<ImportAccountDataController> importer_;
};

// A messages count reported at a time of the test's clock.
struct Report
{
    qint64 atMs;
    qint64 count;
};

} // namespace

Q_DECLARE_METATYPE(Report)

// The importer's transitions, driven through the core's real contacts model, message service and a
// real state dispatcher; its percentage rules on an injected clock; its thread rules.
class TstImportAccountDataTable : public QObject
{
    Q_OBJECT

    AccountsCore core_;

private slots:
    void initTestCase()
    {
        QVERIFY2(core_.bringUp(), qPrintable(zorbel::test::ServiceCoreFixture::failure()));
        QVERIFY(core_.fixture().member<ApiV2::MessageSendReceiveHttpApi>("messageSendReceiverHttpApi_"));
    }

    void transitions_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<ImportState>("from");
        QTest::addColumn<QString>("event");
        QTest::addColumn<ImportState>("to");
        const auto steps = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
        // The setups, each ending in the state it names.
        const QStringList offered = steps("signedIn");
        const QStringList waiting = steps("signedIn start");
        const QStringList contacts = steps("signedIn start online progress1");
        const QStringList failed = steps("signedIn start online progress1 progress4");
        const QStringList messages = steps("signedIn start online progress1 progress2");
        const QStringList ended = steps("signedIn start abort");

        QTest::newRow("offered, start online")
            << steps("signedIn online") << ImportState::NotStarted << "start" << ImportState::ImportingContacts;
        QTest::newRow("offered, start offline")
            << offered << ImportState::NotStarted << "start" << ImportState::ConnectingToServer;
        QTest::newRow("not offered, start")
            << QStringList() << ImportState::ImportFinished << "start" << ImportState::ImportFinished;
        QTest::newRow("failed, retry online")
            << failed << ImportState::ErrorState << "retry" << ImportState::ImportingContacts;
        QTest::newRow("ended, retry offline")
            << ended << ImportState::ImportFinished << "retry" << ImportState::ConnectingToServer;
        QTest::newRow("messages, abort") << messages << ImportState::ImportingMessages << "abort"
                                         << ImportState::ImportFinished;
        QTest::newRow("waiting, progress")
            << waiting << ImportState::ConnectingToServer << "progress1" << ImportState::ImportingContacts;
        QTest::newRow("contacts, progress connecting")
            << contacts << ImportState::ImportingContacts << "progress3" << ImportState::ConnectingToServer;
        QTest::newRow("contacts, progress error")
            << contacts << ImportState::ImportingContacts << "progress4" << ImportState::ErrorState;
        QTest::newRow("contacts, all fetched")
            << contacts << ImportState::ImportingContacts << "progress2" << ImportState::ImportingMessages;
        QTest::newRow("waiting, online") << waiting << ImportState::ConnectingToServer << "online"
                                         << ImportState::ConnectingToServer;
        QTest::newRow("contacts, offline")
            << contacts << ImportState::ImportingContacts << "offline" << ImportState::ConnectingToServer;
        QTest::newRow("failed, offline") << failed << ImportState::ErrorState << "offline"
                                         << ImportState::ConnectingToServer;
        QTest::newRow("messages, offline")
            << messages << ImportState::ImportingMessages << "offline" << ImportState::ConnectingToServer;
        QTest::newRow("messages, the second of two")
            << messages + steps("expectTwo message") << ImportState::ImportingMessages << "message"
            << ImportState::ImportFinished;
        QTest::newRow("messages, one of two") << messages + steps("expectTwo") << ImportState::ImportingMessages
                                              << "message" << ImportState::ImportingMessages;
        QTest::newRow("contacts, empty list")
            << contacts << ImportState::ImportingContacts << "emptyList" << ImportState::ImportFinished;
        QTest::newRow("messages, failure")
            << messages << ImportState::ImportingMessages << "failure" << ImportState::ErrorState;
        QTest::newRow("messages, network error")
            << messages << ImportState::ImportingMessages << "networkError" << ImportState::ConnectingToServer;
        QTest::newRow("messages, idle") << messages << ImportState::ImportingMessages << "idle"
                                        << ImportState::ImportingMessages;
        // The chats' changes come with the sign-in, before the import listens for messages.
        QTest::newRow("contacts, the chats held no message")
            << contacts + steps("noChatMessages") << ImportState::ImportingContacts << "progress2"
            << ImportState::ImportFinished;
        QTest::newRow("contacts, a chat held a message")
            << contacts + steps("aChatMessage") << ImportState::ImportingContacts << "progress2"
            << ImportState::ImportingMessages;
        QTest::newRow("contacts, the chats' list refused")
            << contacts + steps("chatsRefused") << ImportState::ImportingContacts << "progress2"
            << ImportState::ImportingMessages;
        QTest::newRow("offered, the chats held no message")
            << offered + steps("noChatMessages start online progress1") << ImportState::ImportingContacts << "progress2"
            << ImportState::ImportFinished;
        // The answer after the contacts: the wait for messages ends with it, or goes on for them.
        QTest::newRow("messages, the chats hold none")
            << messages << ImportState::ImportingMessages << "noChatMessages" << ImportState::ImportFinished;
        QTest::newRow("messages, a chat holds one")
            << messages << ImportState::ImportingMessages << "aChatMessage" << ImportState::ImportingMessages;
        QTest::newRow("messages, one expected, then its message")
            << messages + steps("aChatMessage") << ImportState::ImportingMessages << "message"
            << ImportState::ImportFinished;
        // Signed out and in again: what the earlier account's chats held counts for nothing.
        QTest::newRow("signed out, the new account's chats hold none")
            << steps("aChatMessage signedOut") + offered + steps("noChatMessages start online progress1")
            << ImportState::ImportingContacts << "progress2" << ImportState::ImportFinished;
        QTest::newRow("signed out waiting for a message, then the new account's one")
            << messages + steps("aChatMessage signedOut") + contacts + steps("aChatMessage progress2")
            << ImportState::ImportingMessages << "message" << ImportState::ImportFinished;
        // Each certificate login of the session lists the changed chats again.
        QTest::newRow("messages, the chat's message named again by a reconnect, then the message")
            << messages + steps("aChatMessage aChatMessage") << ImportState::ImportingMessages << "message"
            << ImportState::ImportFinished;
        QTest::newRow("messages, a newer message in the chat after a reconnect, then one message")
            << messages + steps("aChatMessage aNewerChatMessage") << ImportState::ImportingMessages << "message"
            << ImportState::ImportingMessages;
        QTest::newRow("messages, none for long")
            << messages << ImportState::ImportingMessages << "watchdog" << ImportState::ImportFinished;
        QTest::newRow("contacts, watchdog")
            << contacts << ImportState::ImportingContacts << "watchdog" << ImportState::ImportingContacts;
        // Back online after a network error of the messages: the new contact list is followed again.
        QTest::newRow("network error, online again")
            << messages + steps("networkError offline online") << ImportState::ConnectingToServer << "progress1"
            << ImportState::ImportingContacts;
    }

    void transitions()
    {
        QFETCH(QStringList, setup);
        QFETCH(ImportState, from);
        QFETCH(QString, event);
        QFETCH(ImportState, to);
        ImportState before {};
        ImportState after {};
        core_.onCore([&] {
            Rig rig(core_);
            for (const QString &step : qAsConst(setup))
                rig.step(step);
            before = rig.importer().getCurrentState();
            rig.step(event);
            after = rig.importer().getCurrentState();
        });
        QCOMPARE(before, from);
        QCOMPARE(after, to);
    }

    // The offer and the finishing step as the settings and the dispatcher keep them.
    void offerAndEndAreMarked()
    {
        bool offered[3] {};
        bool ended[3] {};
        bool newAccount = false;
        ImportState newAccountState {};
        core_.onCore([&] {
            Rig rig(core_);
            rig.step(QStringLiteral("signedIn"));
            offered[0] = rig.mark(ImportAccountDataController::kOfferedKey);
            offered[1] = rig.mark(ImportAccountDataController::kFinishedKey);
            offered[2] = rig.importingFlag();
            rig.step(QStringLiteral("abort"));
            ended[0] = rig.mark(ImportAccountDataController::kFinishedKey);
            ended[1] = rig.importingFlag();
            // Ended once, never offered again.
            rig.step(QStringLiteral("signedIn"));
            ended[2] = rig.importer().getCurrentState() == ImportState::ImportFinished;
        });
        core_.onCore([&] {
            Rig rig(core_);
            rig.importer().onAccountSignedIn(false);
            newAccount = rig.mark(ImportAccountDataController::kFinishedKey);
            newAccountState = rig.importer().getCurrentState();
        });
        QVERIFY(offered[0]);
        QVERIFY(!offered[1]);
        QVERIFY(offered[2]);
        QVERIFY(ended[0]);
        QVERIFY(!ended[1]);
        QVERIFY(ended[2]);
        QVERIFY(newAccount);
        QCOMPARE(newAccountState, ImportState::ImportFinished);
    }

    // Three failures leave the import to a retry; the fourth gives up, with the messages count where
    // the messages took it, not at the total. A network error is no failure.
    void theFourthFailureGivesUp()
    {
        QList<ImportState> states;
        bool finishedMark = false;
        qint64 messagesShown = -1;
        core_.onCore([&] {
            Rig rig(core_);
            for (const char *step : {"signedIn", "start", "online", "progress1", "progress2", "expectTwo", "message"})
                rig.step(QLatin1String(step));
            for (const char *step : {"failure", "networkError", "failure", "failure", "failure"}) {
                rig.step(QLatin1String(step));
                states.append(rig.importer().getCurrentState());
            }
            finishedMark = rig.mark(ImportAccountDataController::kFinishedKey);
            messagesShown = rig.importer().getCurrentMessagesCount();
        });
        QCOMPARE(states,
                 (QList<ImportState> {ImportState::ErrorState, ImportState::ConnectingToServer, ImportState::ErrorState,
                                      ImportState::ErrorState, ImportState::ImportFinished}));
        QVERIFY(finishedMark);
        QCOMPARE(messagesShown, qint64(50));
    }

    // Once aborted, nothing that still arrives moves the import, and its watchdog is off.
    void afterAbortLateEventsChangeNothing()
    {
        QList<ImportState> states;
        bool watchdog = true;
        core_.onCore([&] {
            Rig rig(core_);
            for (const char *step : {"signedIn", "start", "online", "progress1", "progress2", "abort"})
                rig.step(QLatin1String(step));
            watchdog = rig.importer().messageWatchdogActive();
            for (const char *step : {"progress1", "progress4", "failure", "networkError", "offline", "emptyList"}) {
                rig.step(QLatin1String(step));
                states.append(rig.importer().getCurrentState());
            }
        });
        QVERIFY(!watchdog);
        QCOMPARE(states, QVector<ImportState>(6, ImportState::ImportFinished).toList());
    }

    // However often retried, each contacts progress is taken once.
    void retriesFollowTheProgressOnce()
    {
        int reports = 0;
        core_.onCore([&] {
            Rig rig(core_);
            // Each report well past the one before: none is held back.
            qint64 now = 0;
            rig.importer().setClock([&now] { return now += 1000; });
            connect(&rig.importer(), &ImportAccountDataController::callbackCurrentContactsCountChanged,
                    [&reports](qlonglong) { ++reports; });
            for (const char *step : {"signedIn", "online", "start", "retry", "retry", "progress2"})
                rig.step(QLatin1String(step));
        });
        QCOMPARE(reports, 1);
    }

    // Contacts reports: (clock, total, processed) in; the percentages emitted out.
    void contactsPercentages_data()
    {
        QTest::addColumn<QList<QList<qint64>>>("progress");
        QTest::addColumn<QList<qint64>>("emitted");
        const qint64 huge = std::numeric_limits<qint64>::max() / 4 * 2;
        QTest::newRow("no contacts: 100")
            << QList<QList<qint64>> {{1000, 0, 0}, {1200, 0, 0}} << QList<qint64> {100, 100};
        QTest::newRow("over 100 dropped") << QList<QList<qint64>> {{1000, 2, 3}} << QList<qint64> {};
        QTest::newRow("throttled but the total")
            << QList<QList<qint64>> {{1000, 10, 1}, {1101, 10, 2}, {1150, 10, 3}, {1160, 10, 10}}
            << QList<qint64> {20, 100};
        // Nothing to count, as with none.
        QTest::newRow("negative total") << QList<QList<qint64>> {{1000, -5, 3}, {1200, -5, -3}} << QList<qint64> {100};
        QTest::newRow("huge") << QList<QList<qint64>> {{1000, huge, 1}, {1200, huge, huge / 2}, {1400, huge, huge}}
                              << QList<qint64> {50, 100};
    }

    void contactsPercentages()
    {
        QFETCH(QList<QList<qint64>>, progress);
        QFETCH(QList<qint64>, emitted);
        qint64 now = 0;
        ImportAccountDataController importer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        importer.setClock([&now] { return now; });
        QList<qint64> seen;
        connect(&importer, &ImportAccountDataController::callbackCurrentContactsCountChanged,
                [&seen](qlonglong count) { seen.append(count); });
        for (const QList<qint64> &report : qAsConst(progress)) {
            now = report[0];
            ContactRecoveryProgress record;
            record.state = ContactRecoveryProgress::InProgress;
            record.total = report[1];
            record.processed = report[2];
            importer.onContactsRecoveryProgressChanged(record);
        }
        QCOMPARE(seen, emitted);
        QVERIFY(importer.getCurrentContactsCount() >= 0 && importer.getCurrentContactsCount() <= 100);
        QCOMPARE(importer.getTotalContactsCount(), qint64(100));
    }

    // Messages reports: the total expected, then (clock, count) in; the percentages emitted out.
    void messagesPercentages_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QList<Report>>("counts");
        QTest::addColumn<QList<qint64>>("emitted");
        QTest::newRow("none expected") << qint64(0) << QList<Report> {{1000, 1}, {1200, 5}} << QList<qint64> {};
        QTest::newRow("never down") << qint64(10) << QList<Report> {{1000, 5}, {1200, 3}, {1400, 4}, {1600, 6}}
                                    << QList<qint64> {50, 60};
        QTest::newRow("over 100 dropped") << qint64(10) << QList<Report> {{1000, 11}, {1200, 12}} << QList<qint64> {};
        QTest::newRow("throttled but the total")
            << qint64(10) << QList<Report> {{1000, 2}, {1050, 3}, {1060, 10}} << QList<qint64> {20, 100};
        QTest::newRow("negative counts") << qint64(10) << QList<Report> {{1000, -3}, {1200, -1}} << QList<qint64> {};
        const qint64 huge = std::numeric_limits<qint64>::max() / 8 * 4;
        QTest::newRow("huge") << huge << QList<Report> {{1000, huge / 4}, {1200, huge}} << QList<qint64> {25, 100};
    }

    void messagesPercentages()
    {
        QFETCH(qint64, total);
        QFETCH(QList<Report>, counts);
        QFETCH(QList<qint64>, emitted);
        qint64 now = 0;
        ImportAccountDataController importer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        importer.setClock([&now] { return now; });
        if (total != 0)
            importer.onCallbackIncomingMessagesListLoaded(total);
        QCOMPARE(importer.totalMessagesExpected(), total);
        QList<qint64> seen;
        connect(&importer, &ImportAccountDataController::callbackCurrentMessagesCountChanged,
                [&seen](qlonglong count) { seen.append(count); });
        for (const Report &report : qAsConst(counts)) {
            now = report.atMs;
            importer.setCurrentMessagesCount(report.count);
        }
        QCOMPARE(seen, emitted);
        QCOMPARE(importer.getTotalMessagesCount(), qint64(100));
    }

    // A state change holds back a report that follows it within the interval.
    void aStateChangeHoldsBackTheNextReport()
    {
        qint64 now = 1000;
        ImportAccountDataController importer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        importer.setClock([&now] { return now; });
        importer.onCallbackIncomingMessagesListLoaded(10);
        QList<qint64> seen;
        connect(&importer, &ImportAccountDataController::callbackCurrentMessagesCountChanged,
                [&seen](qlonglong count) { seen.append(count); });
        now = 1200;
        importer.onCallbackErrorOccurred(MessageSendReceiverApiInterface::OperationType::Download, 1,
                                         MessageSendReceiverApiInterface::EncryptionError, QByteArray());
        QCOMPARE(importer.getCurrentState(), ImportState::ErrorState);
        now = 1250;
        importer.setCurrentMessagesCount(4);
        now = 1301;
        importer.setCurrentMessagesCount(5);
        QCOMPARE(seen, (QList<qint64> {50}));
    }

    void theStateReadsOnAnyThread()
    {
        const auto importer = core_.fixture().core()->getImportAccountDataManager();
        ImportState onCore {};
        core_.onCore([&] { onCore = importer->getCurrentState(); });
        ImportState elsewhere = ImportState::NotStarted;
        std::thread reader([&] { elsewhere = importer->getCurrentState(); });
        reader.join();
        QCOMPARE(elsewhere, onCore);
    }

    // Its thread stopped, the importer takes no call: the getters answer 0 and the check says why.
    void aGetterOnAStoppedThreadAnswersZero()
    {
        QThread stopped;
        auto importer
            = std::make_shared<ImportAccountDataController>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Nothing to count: had it run, it would answer 100.
        QCOMPARE(importer->getCurrentContactsCount(), qint64(100));
        importer->moveToThread(&stopped);
        StderrCapture capture;
        QCOMPARE(importer->getCurrentContactsCount(), qint64(0));
        QCOMPARE(importer->getCurrentMessagesCount(), qint64(0));
        QCOMPARE(importer->getCurrentState(), ImportState::ConnectingToServer);
        const QStringList checks = capture.dcheckLines();
        QCOMPARE(checks.size(), 2);
        QVERIFY(checks.first().contains(QLatin1String("thread is not running")));
        importer->moveToThread(QThread::currentThread());
    }

    void resultNames_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << 0 << "Success";
        QTest::newRow("failure") << 7 << "ReceiverDeviceError";
        QTest::newRow("last") << 13 << "EmptyOwnCertificatesInPrivateChat";
        QTest::newRow("past the last") << 14 << "";
        QTest::newRow("negative") << -1 << "";
    }

    void resultNames()
    {
        QFETCH(int, result);
        QFETCH(QString, name);
        QCOMPARE(importResultName(MessageSendReceiverApiInterface::Result(result)), name);
    }
};

ZORBEL_TEST(TstImportAccountDataTable)
#include "tst_import_account_data_table.moc"
