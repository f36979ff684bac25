// Address-book import sessions: parts of at most 100 contacts under sessionId + part, one Ok once
// every part has answered, and the stored session that goes again after a connection failure.
#include "contacts_server_api_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace contacts_test;

namespace {

// The base of all ids in these tests: part p goes out under kSession + p, so the parts of one
// session have consecutive ids.
constexpr qint64 kSession = 1700000000000;

// Written with Python's struct: session 0x0102030405060708, phones 2, contacts 3, then the four
// lists, each a signed 32-bit count and its QByteArrays: [h1 h2 h3] [p1 "" p3] [a] [].
const char kSessionPayload[] = "0102030405060708"
                               "0000000000000002"
                               "0000000000000003"
                               "00000003"
                               "000000026831"
                               "000000026832"
                               "000000026833"
                               "00000003"
                               "000000027031"
                               "00000000"
                               "000000027033"
                               "00000001"
                               "0000000161"
                               "00000000";

// Builds a session whose contents can be traced. Item i is h, p, a or b followed by i, so a value
// tells both its list and its place. A listLength of 0 or more makes the lists disagree with the
// stated contact count; -1 makes them agree.
Api::ImportContactsSessionRequestData session(qint64 contacts, qint64 listLength = -1)
{
    Api::ImportContactsSessionRequestData data;
    data.sessionId = kSession;
    data.contactsCount = contacts;
    // 42 matches none of the contact counts used with this helper, so a mix-up of the two fields
    // would show.
    data.normalizedPhonesCount = 42;
    const qint64 items = listLength < 0 ? contacts : listLength;
    for (qint64 i = 0; i < items; ++i) {
        data.hashes << "h" + QByteArray::number(i);
        data.normalizedPhones << "p" + QByteArray::number(i);
        data.extraTexts1 << "a" + QByteArray::number(i);
        data.extraTexts2 << "b" + QByteArray::number(i);
    }
    return data;
}

// The part is the only argument read from each recorded call. Tests also call this just to let the
// parts go out before they answer, and then ignore the result.
QList<ImportContactsSessionRequestNetworkData> parts(ContactsApiFixture &fixture, int count)
{
    QList<ImportContactsSessionRequestNetworkData> result;
    for (const QVariantList &call : fixture.sent(QStringLiteral("sendImportContacts"), count))
        result << call.value(0).value<ImportContactsSessionRequestNetworkData>();
    return result;
}

// Gives the log text expected for an import callback. The session id is the last parameter because
// nearly all callers use the default, but it comes first in the text.
QString line(Api::GetFromServerResult result, qint64 imported, qint64 potential, quint64 code, qint64 id = kSession)
{
    return QStringLiteral("callbackImportContactsFromAddressbookResult %1 %2 %3 %4 %5")
        .arg(id)
        .arg(describeEnum(result))
        .arg(imported)
        .arg(potential)
        .arg(qlonglong(code));
}

// Plays the server's answer to one part. A success repeats the session id and part number, while a
// failure carries 0 in both, so the API has to find the session through the id the part was sent
// under.
void answer(ContactsApiFixture &fixture, int part, quint64 code, qint64 imported = 0, qint64 potential = 0)
{
    const bool ok = code == 0;
    emit fixture.connection->callbackImportContactsResult(quint64(kSession + part), code, ok ? kSession : 0,
                                                          qint8(ok ? part : 0), imported, potential);
}

} // namespace

class TstContactsServerApiImport : public QObject
{
    Q_OBJECT

private slots:
    void threePartsOneResult()
    {
        ContactsApiFixture fixture;
        // 250 contacts make parts of 100, 100 and 50.
        fixture.api->sendImportContactsFromAddressbook(session(250));
        const QList<ImportContactsSessionRequestNetworkData> sent = parts(fixture, 3);
        QCOMPARE(sent.size(), 3);
        for (int p = 0; p < 3; ++p) {
            QCOMPARE(sent.at(p).opaque, quint64(kSession + p));
            QCOMPARE(sent.at(p).sessionId, kSession);
            QCOMPARE(sent.at(p).partsCount, qint8(3));
            QCOMPARE(sent.at(p).partNumber, qint8(p));
            QCOMPARE(sent.at(p).normalizedPhonesCount, qint64(42));
            QCOMPARE(sent.at(p).contactsCount, qint64(p < 2 ? 100 : 50));
            QCOMPARE(sent.at(p).credentialHashes.size(), p < 2 ? 100 : 50);
            // Part p starts at item p * 100 in every list, so the first items are h0, h100 and
            // h200. The last names are b99, b199 and b249, which shows that no item is lost or
            // repeated at a boundary.
            QCOMPARE(sent.at(p).credentialHashes.first(), "h" + QByteArray::number(p * 100));
            QCOMPARE(sent.at(p).credentials.first(), "p" + QByteArray::number(p * 100));
            QCOMPARE(sent.at(p).addressBookPhones.first(), "a" + QByteArray::number(p * 100));
            QCOMPARE(sent.at(p).names.last(), "b" + QByteArray::number(p < 2 ? p * 100 + 99 : 249));
        }
        // The session is stored as one row, not one per part, and the row stays while answers are
        // outstanding.
        QCOMPARE(fixture.rows(Tag::ImportContactsFromAddressBook).size(), 1);

        // The answers come out of order, which must not matter. The imported counts add up, 10 + 5
        // + 20 = 35. The potential counts do not: of 7, 8 and 9 the result is 9, not 24.
        answer(fixture, 0, 0, 10, 7);
        answer(fixture, 2, 0, 5, 8);
        answer(fixture, 1, 0, 20, 9);
        QTRY_COMPARE(fixture.log, QStringList {line(Api::GetFromServerResult::Ok, 35, 9, 0)});
        // The row goes only once the whole session has succeeded; otherwise the next sign-in would
        // send it again.
        QTRY_VERIFY(fixture.rows(Tag::ImportContactsFromAddressBook).isEmpty());
    }

    void partSizes_data()
    {
        QTest::addColumn<qint64>("contacts");
        QTest::addColumn<qint64>("listLength");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("100: one part") << qint64(100) << qint64(-1) << QList<int> {100};
        QTest::newRow("101: two parts") << qint64(101) << qint64(-1) << QList<int> {100, 1};
        // The count of 150 sets the number of parts at two, but each part is filled from the
        // lists. The second therefore carries items 100 to 199, and items 200 to 259 are left out.
        QTest::newRow("lists longer than the count: the parts past it are not sent")
            << qint64(150) << qint64(260) << QList<int> {100, 100};
        // The count of 250 asks for three parts and the lists run out after 120 items. The empty
        // third part is still sent, because each part has already announced three.
        QTest::newRow("lists shorter than the count") << qint64(250) << qint64(120) << QList<int> {100, 20, 0};
    }

    void partSizes()
    {
        QFETCH(qint64, contacts);
        QFETCH(qint64, listLength);
        QFETCH(QList<int>, sizes);
        ContactsApiFixture fixture;
        fixture.api->sendImportContactsFromAddressbook(session(contacts, listLength));
        const QList<ImportContactsSessionRequestNetworkData> sent = parts(fixture, sizes.size());
        fixture.settle();
        // Counted after the pause so that a part too many is noticed as well as one too few.
        QCOMPARE(fixture.connection->callCount(QStringLiteral("sendImportContacts")), sizes.size());
        for (int p = 0; p < sizes.size(); ++p) {
            QCOMPARE(sent.at(p).credentialHashes.size(), sizes.at(p));
            // A part's count follows the items it really carries, not its share of the session's
            // count.
            QCOMPARE(sent.at(p).contactsCount, qint64(sizes.at(p)));
            QCOMPARE(sent.at(p).partsCount, qint8(sizes.size()));
        }
    }

    // The part count is a signed byte: 127 parts are the most a session can have.
    void largestSession()
    {
        ContactsApiFixture fixture;
        // 12700 / 100 is 127, the largest qint8. The lists are empty, which keeps the parts small
        // without changing how many there are.
        fixture.api->sendImportContactsFromAddressbook(session(12700, 0));
        const QList<ImportContactsSessionRequestNetworkData> sent = parts(fixture, 127);
        QCOMPARE(sent.size(), 127);
        QCOMPARE(sent.last().partNumber, qint8(126));
        QCOMPARE(sent.last().partsCount, qint8(127));
    }

    // Nothing that could not be sent whole is stored or sent; too large a session says so at once.
    void nothingToSendOrTooMuch_data()
    {
        QTest::addColumn<qint64>("contacts");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("no contacts") << qint64(0) << QStringList {};
        QTest::newRow("negative count") << qint64(-5) << QStringList {};
        // One contact more needs a 128th part, and 128 does not fit a signed byte. 12,800 contacts
        // fill exactly 128 parts and are refused for the same reason.
        QTest::newRow("12,701") << qint64(12701) << QStringList {line(Api::GetFromServerResult::UnknownError, 0, 0, 0)};
        QTest::newRow("12,800") << qint64(12800) << QStringList {line(Api::GetFromServerResult::UnknownError, 0, 0, 0)};
    }

    void nothingToSendOrTooMuch()
    {
        QFETCH(qint64, contacts);
        QFETCH(QStringList, log);
        ContactsApiFixture fixture;
        // Announced only for the rows that warn, because QTest fails a test when an ignored
        // message never arrives.
        if (!log.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too many contacts")));
        fixture.api->sendImportContactsFromAddressbook(session(contacts, 0));
        QTRY_COMPARE(fixture.log, log);
        fixture.settle();
        // For the rows with an empty log the waiting comparison passes at once, so the log is
        // compared again after a pause to catch a late callback.
        QCOMPARE(fixture.log, log);
        QCOMPARE(fixture.connection->callCount(QStringLiteral("sendImportContacts")), 0);
        QVERIFY(fixture.rows(Tag::ImportContactsFromAddressBook).isEmpty());
    }

    void storedSessionPayload()
    {
        ContactsApiFixture fixture;
        Api::ImportContactsSessionRequestData data;
        // All eight bytes differ, so the stored form shows the byte order: the most significant
        // byte comes first.
        data.sessionId = 0x0102030405060708;
        data.normalizedPhonesCount = 2;
        data.contactsCount = 3;
        data.hashes = {"h1", "h2", "h3"};
        // The empty phone must keep its place between p1 and p3. In the payload it is a bare
        // length of 00000000.
        data.normalizedPhones = {"p1", "", "p3"};
        // One item here and none in the fourth list: each list is stored with its own length and
        // is not padded to the three contacts.
        data.extraTexts1 = {"a"};
        fixture.api->sendImportContactsFromAddressbook(data);
        // The row is read after the part has gone out, by which time the session has been stored.
        parts(fixture, 1);
        const QList<CachedRequest> rows = fixture.rows(Tag::ImportContactsFromAddressBook);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).request.toHex(), QByteArray(kSessionPayload));
    }

    // Each part counts once: a repeated code-0 answer cannot complete the session early.
    void repeatedAnswerCountsOnce()
    {
        ContactsApiFixture fixture;
        fixture.api->sendImportContactsFromAddressbook(session(200));
        parts(fixture, 2);
        answer(fixture, 0, 0, 10, 1);
        // With two parts expected, counting answers instead of parts would end the session here,
        // with part 1 still open.
        answer(fixture, 0, 0, 10, 1);
        fixture.settle();
        QCOMPARE(fixture.log, QStringList {});
        answer(fixture, 1, 0, 3, 4);
        // 10 + 3 = 13. The repeated answer's 10 is not added a second time, which would give 23.
        QTRY_COMPARE(fixture.log, QStringList {line(Api::GetFromServerResult::Ok, 13, 4, 0)});
        // After the end, an answer of the session is an unknown id.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("malformed opaque data")));
        answer(fixture, 1, 0, 3, 4);
        fixture.settle();
        QCOMPARE(fixture.log.size(), 1);
    }

    // A connection failure is reported under the session's own id (the answer carries 0), keeps
    // the row, and the next sign-in sends the whole session again.
    void connectionFailureKeepsTheSession()
    {
        ContactsApiFixture fixture;
        fixture.api->sendImportContactsFromAddressbook(session(150));
        parts(fixture, 2);
        answer(fixture, 0, 0, 10, 1);
        // One failed part ends the attempt for the whole session, although part 0 has already
        // succeeded.
        answer(fixture, 1, ContactsServerApi::kCodeConnectionDropped);
        const quint64 dropped = ContactsServerApi::kCodeConnectionDropped;
        // The 10 contacts imported by part 0 are not reported: a failed session gives 0 for both
        // counts.
        QTRY_COMPARE(fixture.log, QStringList {line(Api::GetFromServerResult::NetworkError, 0, 0, dropped)});
        fixture.settle();
        QCOMPARE(fixture.rows(Tag::ImportContactsFromAddressBook).size(), 1);

        // Forgets the first round, so that the calls read below can only be those made after the
        // sign-in.
        fixture.connection->clearCalls();
        fixture.signIn();
        const QList<ImportContactsSessionRequestNetworkData> again = parts(fixture, 2);
        QCOMPARE(again.size(), 2);
        // The resent parts use the same ids as before, and part 0 is among them despite its
        // earlier success.
        QCOMPARE(again.at(0).opaque, quint64(kSession));
        QCOMPARE(again.at(1).opaque, quint64(kSession + 1));
        QCOMPARE(again.at(1).credentialHashes.size(), 50);
        answer(fixture, 0, 0, 10, 1);
        answer(fixture, 1, 0, 2, 6);
        QTRY_COMPARE(fixture.log.size(), 2);
        // The sums start afresh with the new attempt: 10 + 2 = 12, without the 10 from the first
        // round.
        QCOMPARE(fixture.log.at(1), line(Api::GetFromServerResult::Ok, 12, 6, 0));
        QTRY_VERIFY(fixture.rows(Tag::ImportContactsFromAddressBook).isEmpty());
    }

    void storedSessionSurvivesARestart()
    {
        ContactsApiFixture fixture;
        fixture.api->sendImportContactsFromAddressbook(session(101));
        parts(fixture, 2);
        // No part has been answered yet, so the session is still open and its stored row is what
        // the sign-in after the restart has to work from.
        fixture.restart();
        fixture.connection->clearCalls();
        fixture.signIn();
        const QList<ImportContactsSessionRequestNetworkData> again = parts(fixture, 2);
        QCOMPARE(again.size(), 2);
        // 101 contacts leave one for the second part, h100. Finding it there shows that the lists
        // came back whole and were split at the same place.
        QCOMPARE(again.at(1).credentialHashes, QList<QByteArray> {"h100"});
        // A sign-in while the session is under way does not send it twice.
        fixture.signIn();
        fixture.settle();
        // Still the two calls of the first sign-in; a session sent twice would make four.
        QCOMPARE(fixture.connection->callCount(QStringLiteral("sendImportContacts")), 2);
    }

    // The server's refusal ends the session for good: its row goes. The connection's own codes
    // keep it, whatever result they map to.
    void failedPartAndTheRow_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<qint64>("answerSession");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("rowKept");
        // A code without a mapping of its own, which stands here for a refusal by the server and
        // not a failure of the connection.
        const quint64 refusal = 0x4000000200000099ULL;
        QTest::newRow("refused") << refusal << qint64(0) << line(Api::GetFromServerResult::UnknownError, 0, 0, refusal)
                                 << false;
        // Code 0 alone is not success: the session id in the answer must also match. The caller
        // gets UnknownError together with code 0, and the row is removed.
        QTest::newRow("another session's answer")
            << quint64(0) << qint64(kSession + 77) << line(Api::GetFromServerResult::UnknownError, 0, 0, 0) << false;
        QTest::newRow("timed out") << ContactsServerApi::kCodeTimedOut << qint64(0)
                                   << line(Api::GetFromServerResult::NetworkError, 0, 0,
                                           ContactsServerApi::kCodeTimedOut)
                                   << true;
        QTest::newRow("not signed in") << ContactsServerApi::kCodeNotSignedIn << qint64(0)
                                       << line(Api::GetFromServerResult::NetworkError, 0, 0,
                                               ContactsServerApi::kCodeNotSignedIn)
                                       << true;
        // Gives the same UnknownError as the refusal, but the row stays. The row's fate therefore
        // has to be decided from the code and not from the result.
        QTest::newRow("still waiting at the connection")
            << ContactsServerApi::kCodeAlreadyWaiting << qint64(0)
            << line(Api::GetFromServerResult::UnknownError, 0, 0, ContactsServerApi::kCodeAlreadyWaiting) << true;
    }

    void failedPartAndTheRow()
    {
        QFETCH(quint64, code);
        QFETCH(qint64, answerSession);
        QFETCH(QString, expected);
        QFETCH(bool, rowKept);
        ContactsApiFixture fixture;
        fixture.api->sendImportContactsFromAddressbook(session(10));
        parts(fixture, 1);
        // Only the row with code 0 gets as far as the check of the session id, so only that one
        // warns.
        if (code == 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("malformed session id")));
        // Emitted directly because answer() fills in the matching session for code 0. The counts
        // of 4 and 4 must not reach the caller, as every expected line has zeros.
        emit fixture.connection->callbackImportContactsResult(quint64(kSession), code, answerSession, 0, 4, 4);
        QTRY_COMPARE(fixture.log, QStringList {expected});
        fixture.settle();
        // Checked after the pause, so that a row removed late is not mistaken for one that was
        // kept.
        QCOMPARE(fixture.rows(Tag::ImportContactsFromAddressBook).size(), rowKept ? 1 : 0);
    }

    void damagedStoredSessionIsSkipped()
    {
        ContactsApiFixture fixture;
        // A count of a million items with four bytes left.
        fixture.storage->addNewRequest(Tag::ImportContactsFromAddressBook,
                                       QByteArray::fromHex("0000000000000001"
                                                           "0000000000000000"
                                                           "0000000000000001"
                                                           "000f4240"
                                                           "00000000"));
        // Has to come before the sign-in, since that is when the stored row is read and the
        // warning given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("damaged import session")));
        fixture.signIn();
        fixture.settle();
        // The damaged row must be given up as a whole: no part may be made from the fields that
        // could still be read.
        QCOMPARE(fixture.connection->callCount(QStringLiteral("sendImportContacts")), 0);
    }
};

ZORBEL_TEST(TstContactsServerApiImport)
#include "tst_contacts_server_api_import.moc"
