/*
 * Builds a call notice from a hand-made ghost and compares what the entry reports with the history
 * record it was given. Each data row becomes a CallRecordEntity, goes through callNoticeOf into
 * MessageEntry::create, and is read back through the base class interface. The last test passes no
 * record, so it sees the default content and captures the log. Nothing is shared between tests:
 * every entry is built afresh and freed with its unique_ptr.
 */
#include "entries/call_message_entry.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

#include <memory>

namespace call_message_entry_test {

using CoreApi::APIResult;

// A call notice as the repository gathers it, with the record when there is one.
std::unique_ptr<MessageEntry> callNoticeOf(const std::optional<CoreApi::CallRecordEntity> &record)
{
    MessageEntry::GhostDataType ghost;
    // The id 100 comes back in the warning text that withoutARecord expects, so the two have to
    // change together.
    ghost.messageId = 100;
    ghost.chatId = {APIResult::Ok, 7};
    ghost.contactId = {APIResult::Ok, 9};
    ghost.text = {APIResult::Ok, QStringLiteral("call-data")};
    ghost.mimeType = {APIResult::Ok, CoreApi::MessageMimeType::ServiceMessage};
    ghost.serviceMessageType = {APIResult::Ok, CoreApi::ServiceMessageType::MissedCall};
    ghost.type = MessageEntry::Call;
    ghost.callRecord = record;
    // create hands back a plain pointer; wrapping it at once makes the caller the owner.
    return std::unique_ptr<MessageEntry>(MessageEntry::create(ghost));
}

} // namespace call_message_entry_test

using namespace call_message_entry_test;

// A call's notice from its history record: the direction's text, the result's text and state, the
// duration as the record gives it; without a record the defaults and one warning.
class TstCallMessageEntry : public QObject
{
    Q_OBJECT

private slots:
    void fromTheRecord_data()
    {
        // Values in a row are streamed in this column order, and their types must match the
        // declared ones, which is why the enum states are cast to int.
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stateText");
        QTest::addColumn<int>("state");
        QTest::newRow("answered incoming") << 0 << true << 65000 << "Incoming call"
                                           << "Incoming" << int(CallMessageEntry::Accepted);
        // Results 0 and 1 both count as Accepted, and the state text then names the direction
        // instead of an outcome. A length of 0 does not turn an accepted call into a missed one.
        QTest::newRow("answered outgoing of no length") << 1 << false << 0 << "Outgoing call"
                                                        << "Outgoing" << int(CallMessageEntry::Accepted);
        QTest::newRow("busy") << 2 << false << 0 << "Outgoing call"
                              << "Busy" << int(CallMessageEntry::Busy);
        QTest::newRow("not answered") << 3 << false << 0 << "Outgoing call"
                                      << "Canceled" << int(CallMessageEntry::Canceled);
        QTest::newRow("declined") << 4 << true << 0 << "Incoming call"
                                  << "Declined" << int(CallMessageEntry::Declined);
        QTest::newRow("missed") << 5 << true << 0 << "Incoming call"
                                << "Missed" << int(CallMessageEntry::Missed);
        QTest::newRow("failed") << 6 << false << 0 << "Outgoing call"
                                << "Error" << int(CallMessageEntry::Error);
        // Numbers outside 0 to 6 give an empty state text and Unknown, while the direction's text
        // and the duration of 10 still come through.
        QTest::newRow("result 7") << 7 << true << 10 << "Incoming call"
                                  << "" << int(CallMessageEntry::Unknown);
        QTest::newRow("result -1") << -1 << false << 0 << "Outgoing call"
                                   << "" << int(CallMessageEntry::Unknown);
    }

    void fromTheRecord()
    {
        QFETCH(int, result);
        QFETCH(bool, incoming);
        QFETCH(int, duration);
        QFETCH(QString, text);
        QFETCH(QString, stateText);
        QFETCH(int, state);
        CoreApi::CallRecordEntity record;
        // The cast lets a row carry a number such as 7 or -1 that the mapping has no text for.
        record.callResult = CoreApi::CallResult(result);
        record.isIncoming = incoming;
        record.duration = duration;
        const auto entry = callNoticeOf(record);
        QCOMPARE(entry->type(), MessageEntry::Call);
        QVERIFY(entry->isLoaded());
        // The whole map is compared, so a key that is missing or added fails the row as well as a
        // wrong value.
        QCOMPARE(entry->getContent(),
                 QVariantMap({{"text"_s, text},
                              {"textPreview"_s, text},
                              {"duration"_s, qint64(duration)},
                              {"stateText"_s, stateText},
                              {"state"_s, state},
                              {"isIncoming"_s, incoming}}));
        QCOMPARE(entry->displayText(MessageEntry::Html), text);
        QCOMPARE(entry->textForReply(), text);
        QCOMPARE(CallMessageEntry::callResultToString(CoreApi::CallResult(result)), stateText);
        QVERIFY(!entry->isForwardable());
    }

    void withoutARecord()
    {
        // The capture has to exist before the entry is built and read, so that a warning from
        // either step lands in its lines.
        LogCapture log(QString {});
        const auto entry = callNoticeOf(std::nullopt);
        QCOMPARE(entry->getContent(),
                 QVariantMap({{"text"_s, "Call details"_s},
                              {"textPreview"_s, "Call details"_s},
                              {"duration"_s, qint64(0)},
                              {"stateText"_s, QString()},
                              {"state"_s, 0},
                              {"isIncoming"_s, false}}));
        // Comparing the full list also proves that reading the content afterwards adds no second
        // warning.
        QCOMPARE(log.lines, QStringList({"CallMessageEntry::setCallData(): invalid optional for message 100"_s}));
    }
};

ZORBEL_TEST(TstCallMessageEntry)
#include "tst_call_message_entry.moc"
