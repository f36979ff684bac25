#include "core/models/calls/call_model_utils.h"
#include "driven_call_context.h"
#include "test_registry.h"

#include <QTest>

namespace {

const CallEndPoint kCallTablePeer(QByteArray::fromHex("a1a2"));
const CallEndPoint kOtherPeer(QByteArray::fromHex("b1b2"));

std::shared_ptr<DrivenCallContext> contextOf(const CallEndPoint &endPoint)
{
    return DrivenCallContext::make(endPoint, nullptr, CallContextType::Outgoing);
}

} // namespace

class TstCallTable : public QObject
{
    Q_OBJECT
private slots:
    void removeEndsTheCallButKeepsThePairing()
    {
        CallModelUtils::CallsMap table;
        table.cacheCall(5, kCallTablePeer);
        const auto context = contextOf(kCallTablePeer);
        table.upsertCallCtx(kCallTablePeer, context);
        QCOMPARE(table.getCallByChatId(5), CallContextPtr(context));

        table.remove(kCallTablePeer);
        QVERIFY(!table.getCallByChatId(5));
        QVERIFY(!table.contains(kCallTablePeer));
        QCOMPARE(table.getChatIdOf(kCallTablePeer), utility::optional<qint64>(5));
        QCOMPARE(table.getEndPointOf(5), utility::optional<CallEndPoint>(kCallTablePeer));
    }

    void aRecordMakesAnEntryWithoutAContext()
    {
        CallModelUtils::CallsMap table;
        CacheCallInfo info;
        info.chatId = 9;
        table.upsertCallInfo(kCallTablePeer, info);
        QVERIFY(table.contains(kCallTablePeer));
        QVERIFY(!table.getCallByEndPoint(kCallTablePeer));
        QCOMPARE(table.getCallInfo(kCallTablePeer)->chatId, qint64(9));

        // And a context alone an entry with a default record.
        table.upsertCallCtx(kOtherPeer, contextOf(kOtherPeer));
        QCOMPARE(table.getCallInfo(kOtherPeer)->chatId, qint64(0));
        QVERIFY(!table.getCallInfo(kOtherPeer)->establishedTime);
    }

    void aNewPairingOverwritesOneSideOnly()
    {
        CallModelUtils::CallsMap table;
        table.cacheCall(1, kCallTablePeer);
        table.cacheCall(2, kCallTablePeer);
        QCOMPARE(table.getChatIdOf(kCallTablePeer), utility::optional<qint64>(2));
        // Chat 1 still names the end point it had.
        QCOMPARE(table.getEndPointOf(1), utility::optional<CallEndPoint>(kCallTablePeer));
        const auto context = contextOf(kCallTablePeer);
        table.upsertCallCtx(kCallTablePeer, context);
        QCOMPARE(table.getCallByChatId(1), CallContextPtr(context));
    }

    void lookupsCreateNothingAndClearEmptiesAll()
    {
        CallModelUtils::CallsMap table;
        QVERIFY(!table.getCallByChatId(3));
        QVERIFY(!table.getChatIdOf(kCallTablePeer));
        QVERIFY(!table.getCallByEndPoint(kCallTablePeer));
        QVERIFY(!table.getCallInfo(kCallTablePeer));
        QVERIFY(!table.contains(kCallTablePeer));

        table.cacheCall(3, kCallTablePeer);
        table.upsertCallCtx(kCallTablePeer, contextOf(kCallTablePeer));
        table.clear();
        QVERIFY(!table.getCallByChatId(3));
        QVERIFY(!table.getChatIdOf(kCallTablePeer));
        QVERIFY(!table.getEndPointOf(3));
        QVERIFY(!table.contains(kCallTablePeer));
    }
};

ZORBEL_TEST(TstCallTable)
#include "tst_call_table.moc"
