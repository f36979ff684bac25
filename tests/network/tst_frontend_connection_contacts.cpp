#include "command_test_fixture.h"
#include "test_registry.h"

#include <QtTest>

namespace {

enum ContactsRequest { Add, Remove, GetList, GetBlocked, Block, Unblock, ContactsRequestCount };

const char *const kContactsSignals[ContactsRequestCount] = {
    "callbackAddToContactListResult",      "callbackRemoveFromContactListResult",
    "callbackGetContactListResult",        "callbackBlockedContactsListReceived",
    "callbackAddContactToBlockListResult", "callbackRemoveContactFromBlockListResult",
};

void contactsIssue(FrontendConnection &connection, int request, quint64 opaque)
{
    switch (request) {
    case Add:
        connection.sendAddToContactList(opaque, "hh");
        break;
    case Remove:
        connection.sendRemoveFromContactList(opaque, "hh");
        break;
    case GetList:
        connection.sendGetContactList(opaque, 0x0102030405060708ULL);
        break;
    case GetBlocked:
        connection.sendGetBlockedContactsList(opaque);
        break;
    case Block:
        connection.sendAddContactToBlockList(opaque, "hh");
        break;
    default:
        connection.sendRemoveContactFromBlockList(opaque, "hh");
        break;
    }
}

// The third argument of a list answer, whichever list it is, as its item count.
int listSize(const QVariant &list)
{
    if (list.userType() == qMetaTypeId<QList<ContactListRecord>>())
        return list.value<QList<ContactListRecord>>().size();
    return list.value<QList<QByteArray>>().size();
}

struct Contact
{
    QByteArray hash;
    qint64 serverData;
    qint16 flags;
};

QByteArray contactListBody(quint64 result, const QList<Contact> &contacts, int count = -1)
{
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << result << quint32(count < 0 ? contacts.size() : count);
    for (const Contact &contact : contacts)
        stream << contact.hash << contact.serverData << contact.flags;
    return body;
}

} // namespace

// The contact list, the block list and activity status.
class TstFrontendConnectionContacts : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void requestFrames_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("add") << int(Add)
                             << hex("0c01000e"
                                    "8000000000000005"
                                    "000000026868");
        QTest::newRow("remove") << int(Remove)
                                << hex("0c02000e"
                                       "8000000000000005"
                                       "000000026868");
        QTest::newRow("list since a time") << int(GetList)
                                           << hex("0c030010"
                                                  "8000000000000005"
                                                  "0102030405060708");
        QTest::newRow("block list") << int(GetBlocked)
                                    << hex("0b120008"
                                           "8000000000000005");
        QTest::newRow("block") << int(Block)
                               << hex("0b13000e"
                                      "8000000000000005"
                                      "000000026868");
        QTest::newRow("unblock") << int(Unblock)
                                 << hex("0b14000e"
                                        "8000000000000005"
                                        "000000026868");
    }

    void requestFrames()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, frame);
        contactsIssue(*connection_, request, kOpaque);
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    void refusedAndDuplicateRequests_data()
    {
        QTest::addColumn<int>("request");
        for (int request = 0; request < ContactsRequestCount; ++request)
            QTest::newRow(kContactsSignals[request]) << request;
    }

    // Signed in by password only, nothing goes out; a second request under a waiting id neither.
    // Either way the signal comes at once, a list answer with an empty list.
    void refusedAndDuplicateRequests()
    {
        QFETCH(int, request);
        const auto spy = refusedThenDuplicate(kContactsSignals[request],
                                              [&](quint64 opaque) { contactsIssue(*connection_, request, opaque); });
        if (!spy)
            return;
        for (const QList<QVariant> &arguments : qAsConst(*spy)) {
            if (arguments.size() > 2)
                QCOMPARE(listSize(arguments.at(2)), 0);
        }
    }

    void activityFrames_data()
    {
        QTest::addColumn<QList<QByteArray>>("receivers");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("one user: status first") << QList<QByteArray>({QByteArray(32, '\x11')}) << false
                                                << hex("08280026"
                                                       "0001"
                                                       "00000020")
                + QByteArray(32, '\x11');
        QTest::newRow("group without receivers") << QList<QByteArray>() << true
                                                 << hex("0b08000e"
                                                        "0001"
                                                        "000000000000004d"
                                                        "00000000");
        QTest::newRow("group of two") << QList<QByteArray>({"a", "bc"}) << true
                                      << hex("0b080019"
                                             "0001"
                                             "000000000000004d"
                                             "00000002"
                                             "0000000161"
                                             "000000026263");
    }

    void activityFrames()
    {
        QFETCH(QList<QByteArray>, receivers);
        QFETCH(bool, group);
        QFETCH(QByteArray, frame);
        if (group)
            connection_->sendGroupActivityStatus(receivers, 77, 1);
        else
            connection_->sendActivityStatus(receivers.first(), 1);
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QCOMPARE(connection_->watchDogCount(), 0);
    }

    // A status that cannot go out at once is worth nothing later: no frame, no signal, no line.
    void activityOnlyWhileOnline()
    {
        QSignalSpy anything(connection_.get(), &FrontendConnectionInterface::callbackContactActivityStatusChanged);
        for (const State state : {State::StateSocketError, State::StateDisconnected, State::StateTlsEstablished,
                                  State::StatePasswordLogin}) {
            connection_->storeClientState(state);
            connection_->sendActivityStatus(QByteArray(32, 'h'), 1);
            connection_->sendGroupActivityStatus({QByteArray(32, 'h')}, 77, 2);
        }
        QVERIFY(connection_->frames.isEmpty());
        QCOMPARE(connection_->watchDogCount(), 0);
        QVERIFY(anything.isEmpty());
    }

    void contactListInParts()
    {
        QSignalSpy lists(connection_.get(), &FrontendConnectionInterface::callbackGetContactListResult);
        connection_->sendGetContactList(kOpaque, 0);
        const QByteArray body = contactListBody(
            0, {{QByteArray(32, 'a'), 1700000000000, 0x0006}, {QByteArray(32, 'b'), 1700000000001, qint16(0x0101)}});
        const int third = body.size() / 3;
        receive(0x8C03, chunkPayload(kOpaque, 0, body.left(third)));
        receive(0x8C03, chunkPayload(kOpaque, 1, body.mid(third, third)));
        QVERIFY(lists.isEmpty());
        // Parts of an id nobody waits for change nothing.
        receive(0x8C03, chunkPayload(kOpaque + 1, 127, body));
        receive(0x8C03, chunkPayload(kOpaque, 127, body.mid(2 * third)));
        QCOMPARE(lists.size(), 1);
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(lists.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(lists.at(0).at(1).value<quint64>(), 0ULL);
        const auto contacts = lists.at(0).at(2).value<QList<ContactListRecord>>();
        QCOMPARE(contacts.size(), 2);
        QCOMPARE(contacts.at(0).hash, QByteArray(32, 'a'));
        QCOMPARE(contacts.at(0).serverData, 1700000000000);
        QVERIFY(!contacts.at(0).isRemoved());
        QVERIFY(contacts.at(0).isLocal() && contacts.at(0).isSyncedContact());
        QCOMPARE(contacts.at(1).hash, QByteArray(32, 'b'));
        QVERIFY(contacts.at(1).isRemoved());
        QCOMPARE(contacts.at(1).flags, qint16(0x0101));
    }

    void contactListBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("count");
        const QList<Contact> one = {{"h", 5, 0}};
        QTest::newRow("one, whole") << contactListBody(0, one) << quint64(0) << 1;
        QTest::newRow("a count of 0") << contactListBody(0, {}) << quint64(0) << 0;
        QTest::newRow("more counted than sent") << contactListBody(0, one, 2) << quint64(0) << 0;
        QTest::newRow("hostile count") << contactListBody(0, one, 0x7fffffff) << quint64(0) << 0;
        QTest::newRow("failure without a list") << hex("4000000200000014") << quint64(0x4000000200000014ULL) << 0;
        QTest::newRow("empty body") << QByteArray() << quint64(0) << 0;
    }

    void contactListBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(quint64, result);
        QFETCH(int, count);
        QSignalSpy lists(connection_.get(), &FrontendConnectionInterface::callbackGetContactListResult);
        connection_->sendGetContactList(kOpaque, 0);
        receive(0x8C03, chunkPayload(kOpaque, 0xFF, body));
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0).at(1).value<quint64>(), result);
        QCOMPARE(lists.at(0).at(2).value<QList<ContactListRecord>>().size(), count);
    }

    void blockListAnswer_data()
    {
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QList<QByteArray>>("expected");
        const QList<QByteArray> two = {QByteArray(32, 'x'), "short"};
        QTest::newRow("two") << byteArrayList(two) << two;
        QTest::newRow("empty") << byteArrayList({}) << QList<QByteArray>();
        QTest::newRow("second cut") << byteArrayList(two).chopped(1) << QList<QByteArray>();
        QTest::newRow("hostile count") << hex("7fffffff") + byteArrayList(two).mid(4) << QList<QByteArray>();
        QTest::newRow("no list") << QByteArray() << QList<QByteArray>();
    }

    void blockListAnswer()
    {
        QFETCH(QByteArray, rest);
        QFETCH(QList<QByteArray>, expected);
        QSignalSpy lists(connection_.get(), &FrontendConnectionInterface::callbackBlockedContactsListReceived);
        connection_->sendGetBlockedContactsList(kOpaque);
        receive(0x8B12, answerPayload(kOpaque, 0, rest));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(lists.at(0).at(2).value<QList<QByteArray>>(), expected);
    }

    void resultAnswers_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<quint16>("code");
        QTest::newRow("add") << int(Add) << quint16(0x8C01);
        QTest::newRow("remove") << int(Remove) << quint16(0x8C02);
        QTest::newRow("block") << int(Block) << quint16(0x8B13);
        QTest::newRow("unblock") << int(Unblock) << quint16(0x8B14);
    }

    // The server's result goes through unchanged; after a time-out the late answer is a second
    // report for the same id.
    void resultAnswers()
    {
        QFETCH(int, request);
        QFETCH(quint16, code);
        const auto spy = spyOn(connection_.get(), kContactsSignals[request]);
        contactsIssue(*connection_, request, kOpaque);
        receive(code, answerPayload(kOpaque, 0x400000020000002DULL));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), 0x400000020000002DULL);

        FrontendConnection::commandTimeout = 10;
        contactsIssue(*connection_, request, kOpaque + 1);
        QTRY_COMPARE(spy->size(), 2);
        QCOMPARE(spy->at(1).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        receive(code, answerPayload(kOpaque + 1, 0));
        QCOMPARE(spy->size(), 3);
        QCOMPARE(spy->at(2).at(0).value<quint64>(), kOpaque + 1);
        QCOMPARE(spy->at(2).at(1).value<quint64>(), 0ULL);
    }

    void contactActivity_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("sender");
        QTest::addColumn<int>("status");
        QTest::newRow("typing") << hex("00000020") + QByteArray(32, 's') + hex("0002") << QByteArray(32, 's') << 2;
        QTest::newRow("all sixteen bits") << hex("0000000173"
                                                 "fffe")
                                          << QByteArray("s") << 0xfffe;
        QTest::newRow("empty hash") << hex("00000000"
                                           "0001")
                                    << QByteArray() << 1;
        QTest::newRow("cut inside the status") << hex("0000000173"
                                                      "00")
                                               << QByteArray("s") << 0;
        QTest::newRow("hash longer than the frame") << hex("00001000"
                                                           "0001")
                                                    << QByteArray() << 0;
    }

    void contactActivity()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, sender);
        QFETCH(int, status);
        QSignalSpy notices(connection_.get(), &FrontendConnectionInterface::callbackContactActivityStatusChanged);
        receive(0x0829, payload);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toByteArray(), sender);
        QCOMPARE(notices.at(0).at(1).value<ushort>(), ushort(status));
    }

    void groupActivity()
    {
        QSignalSpy notices(connection_.get(), &FrontendConnectionInterface::callbackGroupChatActivityStatusChanged);
        receive(0x0B09,
                hex("0000000173"
                    "000000000000004d"
                    "0003"));
        receive(0x0B09,
                hex("0000000173"
                    "0000"));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.at(0).at(0).toByteArray(), QByteArray("s"));
        QCOMPARE(notices.at(0).at(1).value<qlonglong>(), 77);
        QCOMPARE(notices.at(0).at(2).value<ushort>(), ushort(3));
        QCOMPARE(notices.at(1).at(1).value<qlonglong>(), 0);
        QCOMPARE(notices.at(1).at(2).value<ushort>(), ushort(0));
        QCOMPARE(connection_->watchDogCount(), 0);
    }

    void lostConnectionGivesTheDefaults()
    {
        QSignalSpy lists(connection_.get(), &FrontendConnectionInterface::callbackGetContactListResult);
        QSignalSpy blocked(connection_.get(), &FrontendConnectionInterface::callbackBlockedContactsListReceived);
        connection_->sendGetContactList(kOpaque, 0);
        receive(0x8C03, chunkPayload(kOpaque, 0, "half"));
        connection_->sendGetBlockedContactsList(kOpaque + 1);
        connection_->onTcpSocketStateChanged(QAbstractSocket::UnconnectedState);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0).at(1).value<quint64>(), ClientResultCode::kConnectionLost);
        QVERIFY(lists.at(0).at(2).value<QList<ContactListRecord>>().isEmpty());
        QCOMPARE(blocked.size(), 1);
        QCOMPARE(blocked.at(0).at(0).value<quint64>(), kOpaque + 1);
        QCOMPARE(blocked.at(0).at(1).value<quint64>(), ClientResultCode::kConnectionLost);
        QVERIFY(blocked.at(0).at(2).value<QList<QByteArray>>().isEmpty());
    }
};

ZORBEL_TEST(TstFrontendConnectionContacts)
#include "tst_frontend_connection_contacts.moc"
