/*
 * Runs a MessageRepository over a fake core and checks what it makes of service messages.
 * serviceRow() builds the core's row for one notice, core.added() hands it to the repository, and
 * the entry that comes back is read for its class, load state and text. Whatever the core is to
 * answer is set up before the row is added. Requests to the core are answered later, so
 * settleAnswers() has to run before call counts, signals or texts that depend on an answer are
 * compared.
 */
#include "entries/call_message_entry.h"
#include "entries/service_message_entry.h"
#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "log_capture.h"
#include "message_repository_probes.h"
#include "messages/message_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QCoreApplication>
#include <QTest>

namespace message_repository_notices_test {

using CoreApi::APIResult;
using Row = FakeMessagesChatsManager::MessageRow;

// A service message of chat 3 from the core's table: its kind and its text.
Row serviceRow(qint64 messageId, CoreApi::ServiceMessageType kind, const QString &text)
{
    Row row = FakeMessagesChatsManager::text(messageId, 3, text);
    // The row starts as a plain text row, and these two fields turn it into a notice. The text
    // stays in place as the notice's payload: "call-7" is later the key under which the call
    // record is looked up.
    row.info.messageMimeType = int(CoreApi::MessageMimeType::ServiceMessage);
    row.info.serviceMessageType = int(kind);
    return row;
}

// Lets every request posted to the kit so far answer on this thread.
void settleAnswers(const MessagesCore &core)
{
    // settle() goes first, so that the answers are already queued for this thread when its events
    // are processed. In the reverse order an answer could still be waiting when the test compares.
    core.kit.settle();
    QCoreApplication::processEvents();
}

} // namespace message_repository_notices_test

using namespace message_repository_notices_test;

// The message repository's service and call notices: a call message comes with its history record
// from the calls area, and a new-device notice fetches its sign-in details on its first use.
class TstMessageRepositoryNotices : public QObject
{
    Q_OBJECT

private slots:
    void aCallMessageWithItsRecord()
    {
        MessagesCore core;
        CoreApi::CallRecordEntity record;
        record.callResult = CoreApi::CallResult::IncomingMissed;
        record.isIncoming = true;
        core.kit.callsManager()->setCallRecord("call-7"_s, record);
        MessageRepository repository(core.kit.apiRoot());
        const auto entry = core.added(repository, serviceRow(8, CoreApi::ServiceMessageType::MissedCall, "call-7"_s));
        // A cast of a null pointer gives null too, so this also stops the test before a missing
        // entry is used below.
        QVERIFY(dynamic_cast<CallMessageEntry *>(entry.data()));
        QCOMPARE(entry->state(), int(Loadable::Loaded));
        const QVariantMap content = entry->getContent();
        // The texts go with the record set above: isIncoming gives "Incoming call", and
        // IncomingMissed gives "Missed".
        QCOMPARE(content.value("text"_s).toString(), "Incoming call"_s);
        QCOMPARE(content.value("stateText"_s).toString(), "Missed"_s);
        QCOMPARE(content.value("state"_s).toInt(), int(CallMessageEntry::Missed));
        const auto asked = core.kit.callsManager()->calls("getCallRecordByServiceMessageData"_s);
        // One look-up serves both the loading and the reading of the content, and its sole
        // argument is the message text.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().arguments, QVariantList({"call-7"_s}));
    }

    void aCallMessageWithoutACallsArea()
    {
        MessagesCore core;
        core.kit.apiRoot()->setCallsManager(nullptr);
        MessageRepository repository(core.kit.apiRoot());
        // The capture starts after the repository is built, so the lines compared below come from
        // adding the message.
        LogCapture log(QStringLiteral("app.MessageRepository=true"));
        const auto entry = core.added(repository, serviceRow(8, CoreApi::ServiceMessageType::MissedCall, "call-7"_s));
        QVERIFY(entry);
        // With no record to read, the entry still exists and falls back to a general text.
        QCOMPARE(entry->getContent().value("text"_s).toString(), "Call details"_s);
        QCOMPARE(log.lines.filter("Unable to get callsManager!"_s),
                 QStringList({"fetchMessageGhostData_nonGUI Unable to get callsManager!"_s}));
        // The missing record is reported in a second line that names the message, which is why the
        // comparison above filters the log first.
        QCOMPARE(log.lines.filter("invalid optional for message 8"_s).size(), 1);
    }

    void otherNoticesAreLoadedAtOnce()
    {
        MessagesCore core;
        MessageRepository repository(core.kit.apiRoot());
        const auto entry = core.added(repository, serviceRow(8, CoreApi::ServiceMessageType::GroupChatCreated, "G"_s));
        QVERIFY(dynamic_cast<ServiceMessageEntry *>(entry.data()));
        QCOMPARE(entry->state(), int(Loadable::Loaded));
        // The entry is loaded already, so asking for a load must not reach the core. The answers
        // are settled before counting, or a request still on its way would be missed.
        repository.requestLoadEntry(8);
        settleAnswers(core);
        QCOMPARE(core.chats->callCount("getMessageNewDeviceInfo"_s), 0);
    }

    void newDeviceDetails_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("announced");
        QTest::addColumn<QString>("shown");
        // A good answer is announced as one change of message 8 and fills both fields of the text.
        QTest::newRow("details arrive") << int(APIResult::Ok) << QStringList({"changed 8"_s})
                                        << "Device: Laptop.\nIP address: 10.0.0.2.";
        // A failed answer announces nothing and leaves both fields blank, so the text keeps its
        // frame without values.
        QTest::newRow("the core cannot read them")
            << int(APIResult::InvalidId) << QStringList() << "Device: .\nIP address: .";
    }

    void newDeviceDetails()
    {
        QFETCH(int, code);
        QFETCH(QStringList, announced);
        QFETCH(QString, shown);
        MessagesCore core;
        CoreApi::MessageNewDeviceInfoResult info;
        info.result = APIResult(code);
        // The names are filled in for the failing row as well. Its blank text therefore shows that
        // the value of a failed answer is not used, rather than that there was none.
        info.value.deviceName = "Laptop"_s;
        info.value.ipAddress = "10.0.0.2"_s;
        core.chats->setNewDeviceInfo(8, info);
        MessageRepository repository(core.kit.apiRoot());
        const auto entry
            = core.added(repository, serviceRow(8, CoreApi::ServiceMessageType::NewDeviceAuthorized, QString()));
        QVERIFY(entry);
        // Unlike the other notices, this one starts without its details and waits for a request.
        QCOMPARE(entry->state(), int(Loadable::NotLoaded));
        MessageSignalLog log(repository);
        // Its first use asks for the details, once.
        repository.requestLoadEntry(8);
        // This second request comes before the first answer is settled, so the count of 1 below
        // shows that a load under way is not started again.
        repository.requestLoadEntry(8);
        settleAnswers(core);
        QCOMPARE(core.chats->callCount("getMessageNewDeviceInfo"_s), 1);
        QCOMPARE(log.lines, announced);
        // Just the end of the text is compared, as other words stand before the details. The
        // second argument prints the whole text on a failure.
        QVERIFY2(entry->displayText({}).endsWith(shown), qPrintable(entry->displayText({})));
    }

    void aDetailsAnswerForAnotherEntryIsDropped()
    {
        MessagesCore core;
        MessageRepository repository(core.kit.apiRoot());
        const auto text = core.added(repository, FakeMessagesChatsManager::text(5, 3, "hi"_s));
        const auto notice
            = core.added(repository, serviceRow(6, CoreApi::ServiceMessageType::NewDeviceAuthorized, QString()));
        QVERIFY(text && notice);
        // Put into the loading state by hand, the text entry differs from a waiting notice in its
        // kind alone, so it is the kind that must turn the answer away.
        text->markLoading();
        MessageSignalLog log(repository);
        CoreApi::MessageNewDeviceInfo info;
        info.deviceName = "Laptop"_s;
        repository.handleNewDeviceInfoResult(5, info);
        // Not loading: not asked for, so not taken.
        repository.handleNewDeviceInfoResult(6, info);
        // No entry has this id, and the answer must pass without effect.
        repository.handleNewDeviceInfoResult(404, info);
        QVERIFY(log.lines.isEmpty());
        // The refused answer does not end the loading state either.
        QCOMPARE(text->state(), int(Loadable::Loading));
        QVERIFY(!notice->displayText({}).contains("Laptop"_s));
    }
};

ZORBEL_TEST(TstMessageRepositoryNotices)
#include "tst_message_repository_notices.moc"
