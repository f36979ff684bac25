/*
 * Builds service notices from hand-filled ghosts and compares the sentence, the target contact and
 * the repository requests of each with literal expectations. A slot ending in _data fills a table,
 * and QTest then runs the slot of the same name once for each row. That slot registers fake
 * contacts and a fake message repository first, makes the notice through noticeOf, and reads it
 * last, so that names and load requests reach the fakes. The literal dates and times hold only
 * between initTestCase and cleanupTestCase, which fix the time zone and the locale.
 */
#include "entries/service_message_entry.h"
#include "fake_core_kit.h"
#include "fake_message_repository.h"
#include "pinned_time_zone.h"
#include "registered_repositories.h"
#include "test_registry.h"
#include "text_literal.h"

#include "identity/app_info.h"

#include <QLocale>
#include <QTest>

#include <memory>

namespace service_message_entry_test {

using CoreApi::APIResult;
using Notice = std::unique_ptr<ServiceMessageEntry>;

// A notice of the type from contact 9, sent on 4 March 2026 at 14:05 UTC.
Notice noticeOf(int type, const QString &text,
                const QDateTime &at = QDateTime(QDate(2026, 3, 4), QTime(14, 5), Qt::UTC))
{
    // The ids set here come back in the expectations: contact 9 in the sender's link and message
    // 100 in the waits and loads the repository records. Change one and those literals must
    // follow.
    MessageEntry::GhostDataType ghost;
    ghost.messageId = 100;
    ghost.chatId = {APIResult::Ok, 7};
    ghost.contactId = {APIResult::Ok, 9};
    ghost.text = {APIResult::Ok, text};
    ghost.messageType = {APIResult::Ok, CoreApi::MessageType::Incoming};
    ghost.dateTime = {APIResult::Ok, at};
    ghost.mimeType = {APIResult::Ok, CoreApi::MessageMimeType::ServiceMessage};
    // The cast from int lets a row pass numbers that no kind of notice has, such as -1.
    ghost.serviceMessageType = {APIResult::Ok, CoreApi::ServiceMessageType(type)};
    ghost.type = MessageEntry::Service;
    // The factory returns a base pointer, so the cast checks that it chose the service class. The
    // returned Notice then owns the entry and deletes it.
    auto *entry = dynamic_cast<ServiceMessageEntry *>(MessageEntry::create(ghost));
    // qFatal ends the process, so callers can use the notice without a null check.
    if (entry == nullptr)
        qFatal("a service ghost made no service entry");
    return Notice(entry);
}

// The name goes in unescaped, so a caller expecting markup characters must pass them escaped
// already, as the image-tag row does. It is filled in last: a percent sign in it is not taken for
// a placeholder, and the digits of the id cannot form one.
QString linkTo(qint64 id, const QString &name)
{
    return QStringLiteral("<a href=\"app://contact-details/%1\">%2</a>").arg(id).arg(name);
}

// The trailing blank belongs to the sentence, as the expected date is appended directly to it.
const char *const kNewDevice = "Detected a new login into your account from a new device on ";

} // namespace service_message_entry_test

using namespace service_message_entry_test;

// QTest keeps column values by their meta type, so the flags need this declaration before
// addColumn and QFETCH can carry them. It has to stand at global scope.
Q_DECLARE_METATYPE(MessageEntry::TextFormatOptions)

// Service notices as sentences: each kind's template filled with the sender, the second participant
// or the message text in one pass, HTML with contact links or plain without markup; the new-device
// notice's server data never becomes markup. Time zone pinned to UTC, locale to C.
class TstServiceMessageEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        zone_ = std::make_unique<PinnedTimeZone>("UTC");
        // A default-constructed QLocale is a copy of the current default, so it must be taken
        // before the next line replaces that default.
        savedLocale_ = QLocale();
        QLocale::setDefault(QLocale::c());
    }

    // The default locale belongs to the whole process, so it is put back for whatever runs after
    // this class.
    void cleanupTestCase()
    {
        zone_.reset();
        QLocale::setDefault(savedLocale_);
    }

    // What the text column means depends on the type: a group or channel name, a contact id in
    // decimal digits, or the length of a call in seconds. The target column is the contact id read
    // from it, or 0 when there is none.
    void displayText_data()
    {
        using Flags = MessageEntry::TextFormatOptions;
        const Flags html(MessageEntry::Html);
        // No flag set means plain text that keeps its line breaks.
        const Flags plain;
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<Flags>("flags");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qint64>("target");
        const QString ann = linkTo(9, "Ann"_s);
        QTest::newRow("created, html") << 3 << "Cats & Dogs"
                                       << "Ann" << html << ann + " created the group \"Cats &amp; Dogs\""_s
                                       << qint64(0);
        QTest::newRow("created, plain") << 3 << "Cats & Dogs"
                                        << "Ann" << plain << "Ann created the group \"Cats & Dogs\"" << qint64(0);
        // The sender is a null string, not an empty one, which tells displayText to leave contact
        // 9 unregistered. The sentence then starts without a leading blank.
        QTest::newRow("created, sender not loaded")
            << 3 << "Cats" << QString() << plain << "created the group \"Cats\"" << qint64(0);
        // Both values look like placeholders and must survive. Filled one after the other, a
        // template such as %1 changed "%2" would first take "Bo %2", and the second step would
        // then replace that %2 as well, giving "Bo %1 new changed" instead.
        QTest::newRow("a placeholder in the name")
            << 7 << "%1 new"
            << "Bo %2" << plain << "Bo %2 changed the group name to \"%1 new\"" << qint64(0);
        QTest::newRow("markup in the name, html")
            << 22 << "News"
            << "<img src=http://127.0.0.1:9/x>" << html
            << linkTo(9, "&lt;img src=http://127.0.0.1:9/x&gt;"_s) + " created the channel \"News\""_s << qint64(0);
        // The plain form must show the name as typed: the tag is not stripped, and the characters
        // &amp; are not decoded to a single ampersand.
        QTest::newRow("markup in the name, plain")
            << 26 << "%2F"
            << "<img src=x> &amp;" << plain << "<img src=x> &amp; changed the channel name to \"%2F\"" << qint64(0);
        // The escape takes exactly four hex digits, so the D of Dana, itself a hex digit, stays a
        // letter of the name.
        QTest::newRow("right-to-left mark") << 6 << ""
                                            << "\u200FDana" << plain << "\u200FDana left the group" << qint64(0);
        QTest::newRow("member added, html")
            << 4 << "42"
            << "Ann" << html << ann + " added "_s + linkTo(42, "Cy"_s) + " to the group"_s << qint64(42);
        QTest::newRow("member excluded, plain") << 24 << "42"
                                                << "Ann" << plain << "Ann excluded Cy from the channel" << qint64(42);
        // Without a usable id the member's name drops out and the blanks on both sides of it
        // become one.
        QTest::newRow("member not a number") << 5 << "abc"
                                             << "Ann" << plain << "Ann excluded from the group" << qint64(0);
        QTest::newRow("member 0") << 23 << "0"
                                  << "Ann" << plain << "Ann added to the channel" << qint64(0);
        // The number is above the largest qint64, 9223372036854775807, though it would still fit
        // an unsigned 64-bit value. It has to count as no contact and not wrap round to some other
        // id.
        QTest::newRow("member of 20 digits") << 4 << "12345678901234567890"
                                             << "Ann" << plain << "Ann added to the group" << qint64(0);
        // 125 seconds are 2 minutes and 5 seconds, hence 00:02:05. The 14:05 is the sending time
        // that noticeOf gives by default, and the sender is not named.
        QTest::newRow("group call ended")
            << 14 << "125"
            << "Ann" << plain << "Conference call ended at 14:05\n(duration 00:02:05)" << qint64(0);
        QTest::newRow("group call ended, html")
            << 14 << "125"
            << "Ann" << html << "Conference call ended at 14:05<br />(duration 00:02:05)" << qint64(0);
        QTest::newRow("group call ended, one line")
            << 14 << "125"
            << "Ann" << Flags(MessageEntry::SingleLine) << "Conference call ended at 14:05 (duration 00:02:05)"
            << qint64(0);
        // 90005 is 25 * 3600 + 5. The hours run on past 24, where a time of day would have started
        // again at 01:00:05.
        QTest::newRow("group call of a day and more")
            << 14 << "90005"
            << "Ann" << plain << "Conference call ended at 14:05\n(duration 25:00:05)" << qint64(0);
        QTest::newRow("group call not a number")
            << 14 << "abc"
            << "Ann" << plain << "Conference call ended at 14:05\n(duration 00:00:00)" << qint64(0);
        QTest::newRow("group call below zero")
            << 14 << "-5"
            << "Ann" << plain << "Conference call ended at 14:05\n(duration 00:00:00)" << qint64(0);
        // The value is above 2147483647, the largest 32-bit int, and yields a zero duration just
        // as text and negative numbers do.
        QTest::newRow("group call beyond an int")
            << 14 << "99999999999"
            << "Ann" << plain << "Conference call ended at 14:05\n(duration 00:00:00)" << qint64(0);
        QTest::newRow("contact joined") << 17 << ""
                                        << "Ann" << html << "Yours contact joined "_s + AppInfo::targetName()
                                        << qint64(0);
        QTest::newRow("admin, channel") << 28 << ""
                                        << "Ann" << plain << "Ann became the admin" << qint64(0);
        QTest::newRow("screenshot") << 20 << ""
                                    << "Ann" << html << ann + " took a screenshot"_s << qint64(0);
        QTest::newRow("joined the channel") << 32 << ""
                                            << "Ann" << plain << "Ann joined the channel" << qint64(0);
        // The text would parse as contact 42, which is registered, yet the expected target is 0:
        // the type decides whether the text is read as an id at all.
        for (const int unknown : {0, 2, 15, 18, 19, 33, -1}) {
            QTest::addRow("unknown type %d", unknown) << unknown << "42"
                                                      << "Ann" << html << "Unknown service message type" << qint64(0);
        }
    }

    void displayText()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QString, sender);
        QFETCH(MessageEntry::TextFormatOptions, flags);
        QFETCH(QString, expected);
        QFETCH(qint64, target);
        FakeCoreKit kit;
        RegisteredRepositories contacts(kit);
        RegisteredMessageRepository messages;
        // Only a null sender skips this step.
        if (!sender.isNull())
            contacts.addContact(9, sender);
        contacts.addContact(42, "Cy"_s);
        const Notice notice = noticeOf(type, text);
        QCOMPARE(notice->displayText(flags), expected);
        QCOMPARE(notice->targetContactId(), target);
        // The reply preview is the plain notice; only a new-device notice asks for a load.
        QCOMPARE(notice->textForReply(), notice->displayText({}));
        // The content is compared as a whole map, so a further key would fail here. Its value is
        // the HTML form whatever flags the row uses.
        QCOMPARE(notice->getContent(), QVariantMap({{"serviceMessage"_s, notice->displayText(MessageEntry::Html)}}));
        QVERIFY(messages->loads.isEmpty());
    }

    // Neither contact 9 nor 42 is registered, so both names are missing when the notice is shown.
    void namesNotLoadedYetAreAwaited()
    {
        FakeCoreKit kit;
        RegisteredRepositories contacts(kit);
        RegisteredMessageRepository messages;
        const Notice notice = noticeOf(4, "42"_s);
        // Known from the text before the notice is first shown, for the chat list's last message.
        QCOMPARE(notice->targetContactId(), qint64(42));
        // The plain form is the HTML read back: the blanks around a missing name fold into one.
        QCOMPARE(notice->displayText({}), "added to the group"_s);
        using Wait = QPair<qint64, qint64>;
        // Sorted on a copy, because the order in which the two names are asked for is not part of
        // the expectation. Each pair is a contact id followed by the id of the waiting message.
        QList<Wait> waits = messages->waits;
        std::sort(waits.begin(), waits.end());
        QCOMPARE(waits, QList<Wait>({Wait(9, 100), Wait(42, 100)}));
        // A notice that names nobody asks for nobody.
        messages->waits.clear();
        // The list was cleared just before, so an entry found after these two notices could only
        // come from them.
        QVERIFY(!noticeOf(17, QString())->displayText(MessageEntry::Html).isEmpty());
        QVERIFY(!noticeOf(14, "5"_s)->displayText({}).isEmpty());
        QVERIFY(messages->waits.isEmpty());
    }

    void newDeviceNotice_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expectedPlain");
        QTest::addColumn<QString>("expectedHtml");
        const QDateTime at(QDate(2026, 3, 4), QTime(14, 5), Qt::UTC);
        const QString on = QString::fromLatin1(kNewDevice) + "Wed Mar 4 14:05:00 2026 UTC."_s;
        QTest::newRow("details") << at << "Laptop"
                                 << "10.0.0.2" << on + "\nDevice: Laptop.\nIP address: 10.0.0.2."_s
                                 << on + "<br />Device: Laptop.<br />IP address: 10.0.0.2."_s;
        QTest::newRow("empty details") << at << ""
                                       << "" << on + "\nDevice: .\nIP address: ."_s
                                       << on + "<br />Device: .<br />IP address: ."_s;
        // The plain text keeps the tags as characters, while the HTML has them escaped, quotation
        // mark included. The %3 in the device name must stay too: if the address were filled in by
        // a later step, it would land inside the device name.
        QTest::newRow("markup in the server's data")
            << at << "<b>Mac</b> %3"
            << "\"><a href=x><img src=http://127.0.0.1:9/x>"
            << on + "\nDevice: <b>Mac</b> %3.\nIP address: \"><a href=x><img src=http://127.0.0.1:9/x>."_s
            << on
                + "<br />Device: &lt;b&gt;Mac&lt;/b&gt; %3.<br />IP address: &quot;&gt;&lt;a "_s
                  "href=x&gt;&lt;img src=http://127.0.0.1:9/x&gt;.";
        // Zero seconds is a real date, 1 January 1970, and must not be treated as a missing one.
        QTest::newRow("time 0") << QDateTime::fromSecsSinceEpoch(0, Qt::UTC) << "A"
                                << "B"
                                << QString::fromLatin1(kNewDevice)
                + "Thu Jan 1 00:00:00 1970 UTC.\nDevice: A.\nIP address: B."_s
                                << QString::fromLatin1(kNewDevice)
                + "Thu Jan 1 00:00:00 1970 UTC.<br />Device: A.<br />IP address: B."_s;
        QTest::newRow("far future") << QDateTime(QDate(9999, 12, 31), QTime(23, 59), Qt::UTC) << "A"
                                    << "B"
                                    << QString::fromLatin1(kNewDevice)
                + "Fri Dec 31 23:59:00 9999 UTC.\nDevice: A.\nIP address: B."_s
                                    << QString::fromLatin1(kNewDevice)
                + "Fri Dec 31 23:59:00 9999 UTC.<br />Device: A.<br />IP address: B."_s;
    }

    // No contacts are registered here, as the sentence names nobody.
    void newDeviceNotice()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, device);
        QFETCH(QString, address);
        QFETCH(QString, expectedPlain);
        QFETCH(QString, expectedHtml);
        RegisteredMessageRepository messages;
        const Notice notice = noticeOf(21, QString(), at);
        // Its content asks for the details first; until they come they are empty.
        QVERIFY(notice->getContent().value("serviceMessage"_s).toString().contains("Device: ."_s));
        // Reading the content once has asked once, for message 100, the id from noticeOf.
        QCOMPARE(messages->loads, QList<qint64>({100}));
        // The last argument is markup that appears in neither expected text, so a notice that
        // began to show it would fail both comparisons.
        notice->setNewDeviceInfo(5, device, address, "<i>unused</i>"_s);
        QCOMPARE(notice->displayText({}), expectedPlain);
        QCOMPARE(notice->displayText(MessageEntry::Html), expectedHtml);
    }

private:
    // Held by pointer so that the pin starts in initTestCase and not when the test object is
    // constructed.
    std::unique_ptr<PinnedTimeZone> zone_;
    QLocale savedLocale_;
};

ZORBEL_TEST(TstServiceMessageEntry)
#include "tst_service_message_entry.moc"
