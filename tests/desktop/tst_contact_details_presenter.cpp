/*
 * Tests the presenter of one contact, the list that keys such presenters by id, and the model of
 * blocked contacts. A Fixture sets up repositories over a fake core and puts two held services
 * under a client root. These services record the requests under test and keep their delegates: a
 * test acts, checks what was recorded, then calls a delegate to play the answer. A result may
 * reach its signal only after the event loop has run, so checks after an answer usually poll.
 * Contact records come from the repository's cache or, when not cached, from the fake contacts
 * manager.
 */
#include "fake_core_kit.h"
#include "interfaces/i_contact_service.h"
#include "models/blocked_contact_list_model.h"
#include "presenters/contact_details_presenter.h"
#include "registered_repositories.h"
#include "repositories/contact_repository.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace contact_details_presenter_test {

// The contact service as the presenters and the blocked list use it: every request is recorded and
// its delegate kept, so a test answers when, how often and after what it likes.
class HeldContactService : public IContactService
{
    Q_OBJECT

public:
    // One avatar update as the presenter sent it; two empty arrays mean a request to delete.
    struct Avatar
    {
        qint64 contactId = 0;
        QByteArray big;
        QByteArray small;
    };

    void requestContactList(ContactIdsDelegate) override { }
    // The blocked list is not noted in calls: the number of delegates kept here is the number of
    // requests.
    void requestBlockedContactList(ContactIdsDelegate delegate) override { blockedList.append(delegate); }
    void requestContactDisplayName(qint64, ContactNameDelegate) override { }
    void requestContactDisplayName(const QSet<qint64> &, ContactNamesDelegate) override { }
    void requestContactAvatar(qint64, const QSize &, ContactAvatarDelegate) override { }
    void requestContactSearch(const QString &) override { }
    void requestAddFoundContact(qint64 contactId, ContactResultDelegate delegate) override
    {
        // Add, remove, block and unblock share one queue of delegates, so results.first() answers
        // the oldest request of any of them, and calls tells which it was.
        calls << "add %1"_s.arg(contactId);
        results.append(delegate);
    }
    void requestRemoveContact(qint64 contactId, ContactResultDelegate delegate) override
    {
        calls << "remove %1"_s.arg(contactId);
        results.append(delegate);
    }
    void setContactBlocked(qint64 contactId, bool blocked, ContactResultDelegate delegate) override
    {
        calls << (blocked ? "block %1"_s : "unblock %1"_s).arg(contactId);
        results.append(delegate);
    }
    void getSupportContactId(SupportContactDelegate) override { }
    qint64 selfContactId() const override { return selfId; }
    void updateSelfContactProfile(const Profile &, ContactBoolDelegate) override { }
    void requestUpdateContactNameStrings(qint64 contactId, const QString &name, const QString &company,
                                         ContactBoolDelegate delegate) override
    {
        // The two-argument arg() fills name and company in one pass, so a percent sequence inside
        // the name is not filled from the company. An empty company leaves a trailing space, as in
        // "rename 7 Eva ".
        calls << "rename %1 %2 %3"_s.arg(contactId).arg(name, company);
        renames.append(delegate);
    }
    void requestUpdateContactAvatar(qint64 contactId, const QByteArray &big, const QByteArray &small,
                                    UpdateAvatarDelegate delegate) override
    {
        // Entry i here belongs to delegate i in avatarAnswers as long as no test has taken one
        // out; the refusal test uses takeFirst() and so reads the newest entry with
        // avatars.last().
        avatars.append({contactId, big, small});
        avatarAnswers.append(delegate);
    }
    void requestPublishMyContact() override { calls << "publish"_s; }
    qint64 getSmallAvatarByteSizeLimit() const override { return 58100; }
    qint64 getBigAvatarByteSizeLimit() const override { return 1049076; }
    QSize getBigAvatarSize() const override { return {512, 512}; }
    QSize getSmallAvatarSize() const override { return {120, 120}; }

    qint64 selfId = 0;
    QStringList calls;
    QList<ContactResultDelegate> results;
    QList<ContactIdsDelegate> blockedList;
    QList<ContactBoolDelegate> renames;
    QList<Avatar> avatars;
    QList<UpdateAvatarDelegate> avatarAnswers;
};

// The chat service's two requests that sharing uses, with the single chat's answer held.
class SharingChatService : public SilentChatService
{
    Q_OBJECT

public:
    // Opening is asynchronous: the share request may follow only when a test calls the kept
    // delegate with an opened chat.
    void requestOpenSingleChat(qint64 contactId, Delegate<OpenChatResult, long long> answer) override
    {
        calls << "open %1"_s.arg(contactId);
        opened.append(answer);
    }
    void requestShareContact(qint64 chatId, qint64 contactId) override
    {
        calls << "share %1 %2"_s.arg(chatId).arg(contactId);
    }

    QStringList calls;
    QList<Delegate<OpenChatResult, long long>> opened;
};

// The property and result signals of a presenter, by name, in order of emission.
QStringList *recordSignals(ContactDetailsPresenter *presenter)
{
    // The log lives as long as the presenter: destroyed deletes it, so a test must not delete it
    // or read it after the presenter is gone. Signals sent from the presenter's own destructor
    // would still find it, as destroyed comes later, from QObject's.
    auto *log = new QStringList;
    auto note = [presenter, log](auto signal, const char *name) {
        QObject::connect(presenter, signal, presenter, [log, name] { log->append(QString::fromLatin1(name)); });
    };
    note(&ContactDetailsPresenter::contactIdChanged, "contactId");
    note(&ContactDetailsPresenter::readyChanged, "ready");
    note(&ContactDetailsPresenter::contactIsBlockedChanged, "blocked");
    note(&ContactDetailsPresenter::inContactListFlagChanged, "inList");
    note(&ContactDetailsPresenter::avatarUrlChanged, "avatar");
    note(&ContactDetailsPresenter::displayNameChanged, "name");
    note(&ContactDetailsPresenter::detailsInfoChanged, "details");
    note(&ContactDetailsPresenter::phoneChanged, "phone");
    note(&ContactDetailsPresenter::credentialChanged, "credential");
    QObject::connect(presenter, &QObject::destroyed, [log] { delete log; });
    return log;
}

// What a presenter announces whenever its record may differ: on binding, on unbinding and on
// contactDataChanged. All seven come in this order even if only one value changed.
const QStringList kRecordSignals {"blocked"_s, "inList"_s, "avatar"_s,    "name"_s,
                                  "details"_s, "phone"_s,  "credential"_s};

// The registered repositories over the fake core, with the two held services as the root's.
class Fixture
{
public:
    // The root takes functions, not objects, so they return the members by address. root is
    // declared last: it is built after the two services and destroyed before them.
    Fixture() : root(ClientRoot::Sources {[this] { return &chats; }, {}, {}, {}, {}, {}, [this] { return &contacts; }})
    {
        contacts.selfId = 1;
    }
    // Runs before any member is destroyed, so the kit settles while the repositories, services and
    // root still exist.
    ~Fixture() { kit.settle(); }

    // A loaded record in the repository's cache.
    QSharedPointer<Contact> contact(qint64 id, bool inList, bool blocked, const QString &name = "Eve"_s)
    {
        QSharedPointer<Contact> record = repositories.addContact(id, name, blocked);
        record->setInContactListFlag(inList);
        return record;
    }

    FakeCoreKit kit;
    RegisteredRepositories repositories {kit};
    HeldContactService contacts;
    SharingChatService chats;
    ScopedClientRoot root;
};

// A PNG of the given size: the left half red, the right half blue, a green square in the middle.
QString writePicture(const QTemporaryDir &dir, const QString &name, const QSize &size, const char *format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y) {
        // Blue starts at column width / 2: for 2000 pixels, columns 0 to 999 stay red and 1000 to
        // 1999 turn blue. With width 1 the division gives 0 and the only pixel is blue.
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    }
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
}

// The header of a PNG that declares a picture of width by height, followed by no picture data.
QByteArray pngHeaderOf(int width, int height)
{
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    auto put = [&bytes](int offset, quint32 value) {
        // PNG integers are big-endian. 20000 is 0x4E20, so the bytes written are 00, 00, 4E, 20,
        // by shifts of 24, 16, 8 and 0.
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = char((value >> (24 - 8 * i)) & 0xff);
    };
    // Width and height open the IHDR data, after the 8-byte signature and the chunk's 4-byte
    // length and 4-byte type: 8 + 8 = 16, and 4 more for the height.
    put(16, quint32(width));
    put(20, quint32(height));
    // Signature 8, then IHDR with length 4, type 4, data 13 and checksum 4: 33 bytes, so the
    // picture data that would follow is cut off.
    return bytes.left(33);
}

QImage imageOf(const QByteArray &png)
{
    // Naming the format makes anything but a PNG load as a null image of size 0 x 0, so the size
    // checks also show that a PNG was sent.
    return QImage::fromData(png, "PNG");
}

} // namespace contact_details_presenter_test

// One contact's presenter over the contact repository and the held contact and chat services: the
// signals of binding, the preconditions of the list actions, the details it shows, the avatar it
// prepares, who hears a publish, and sharing.
class TstContactDetailsPresenter : public QObject
{
    Q_OBJECT

private slots:
    void bindingEmitsInOrder_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("ready");
        QTest::newRow("loaded record") << true << qint64(7)
                                       << (QStringList {"contactId"_s, "ready"_s}
                                           + contact_details_presenter_test::kRecordSignals)
                                       << true;
        // Ready does not change at binding, so it is absent here; it turns true later, when the
        // fetched name arrives.
        QTest::newRow("unloaded record") << false << qint64(8)
                                         << (QStringList {"contactId"_s}
                                             + contact_details_presenter_test::kRecordSignals)
                                         << false;
        // A new presenter is already at id 0, so nothing changes and nothing is announced.
        QTest::newRow("id 0") << false << qint64(0) << QStringList {} << false;
    }
    void bindingEmitsInOrder()
    {
        QFETCH(bool, cached);
        QFETCH(qint64, id);
        QFETCH(QStringList, expected);
        QFETCH(bool, ready);
        contact_details_presenter_test::Fixture fixture;
        // A cached record goes into the repository; otherwise only the fake core knows the
        // contact, and the presenter has to have it fetched.
        if (cached) {
            fixture.contact(id, true, false);
        } else {
            FakeContactsManager::ContactRow row;
            row.displayName = {CoreApi::APIResult::Ok, "Eve"_s};
            fixture.kit.contactsManager()->setContact(id, row);
        }
        ContactDetailsPresenter presenter;
        QStringList *log = contact_details_presenter_test::recordSignals(&presenter);
        presenter.setContactId(id);
        // Compared with no event loop in between, so the signals have to come from within
        // setContactId itself.
        QCOMPARE(*log, expected);
        QCOMPARE(presenter.ready(), ready);
        // Only an unloaded record is fetched, and the fetch makes the presenter ready.
        const int fetches = !cached && id != 0 ? 1 : 0;
        QTRY_COMPARE(fixture.kit.contactsManager()->callCount("getContactDisplayName"_s), fetches);
        if (fetches)
            QTRY_VERIFY(presenter.ready());
    }

    // An id the core does not know ends the presenter not found, a second presenter of it at once and
    // without asking again; rebinding to a known id clears it.
    void anUnknownIdIsNotFound()
    {
        contact_details_presenter_test::Fixture fixture;
        FakeContactsManager::ContactRow known;
        known.displayName = {CoreApi::APIResult::Ok, "Eve"_s};
        fixture.kit.contactsManager()->setContact(8, known);
        ContactDetailsPresenter presenter;
        QSignalSpy notFound(&presenter, &ContactDetailsPresenter::notFoundChanged);
        presenter.setContactId(404);
        // Not found is an answer, not a guess: until the core has replied, an unknown id looks
        // like any unloaded one.
        QVERIFY(!presenter.notFound());
        QTRY_VERIFY(presenter.notFound());
        QCOMPARE(notFound.count(), 1);
        QVERIFY(!presenter.ready());
        QCOMPARE(presenter.displayName(), QString());

        ContactDetailsPresenter again;
        again.setContactId(404);
        // Set at once, with no wait: the failed lookup is remembered outside the presenter, and
        // the call count staying at 1 shows that the core is not asked twice.
        QVERIFY(again.notFound());
        QCOMPARE(fixture.kit.contactsManager()->callCount("getContactDisplayName"_s), 1);

        presenter.setContactId(8);
        QVERIFY(!presenter.notFound());
        QTRY_VERIFY(presenter.ready());
        QVERIFY(!presenter.notFound());
        // Two changes in all: to true when 404 was answered, back to false on binding 8. The
        // successful answer for 8 adds none.
        QCOMPARE(notFound.count(), 2);
        again.setContactId(0);
        QVERIFY(!again.notFound());
    }

    void rebindingToZeroClearsAndTheSameIdDoesNothing()
    {
        contact_details_presenter_test::Fixture fixture;
        fixture.contact(7, true, true, "Eve"_s);
        ContactDetailsPresenter presenter;
        presenter.setContactId(7);
        QStringList *log = contact_details_presenter_test::recordSignals(&presenter);
        presenter.setContactId(7);
        QCOMPARE(*log, QStringList {});
        presenter.setContactId(0);
        // Unbinding announces ready before contactId, the reverse of binding a loaded record; the
        // seven record signals then follow as the values go back to empty.
        QCOMPARE(*log, (QStringList {"ready"_s, "contactId"_s} + contact_details_presenter_test::kRecordSignals));
        QCOMPARE(presenter.displayName(), QString());
        QVERIFY(!presenter.contactIsBlocked());
        QCOMPARE(presenter.detailsInfo(), QVariantMap());
    }

    void aRecordChangeOfAnotherContactIsIgnored()
    {
        contact_details_presenter_test::Fixture fixture;
        QSharedPointer<Contact> mine = fixture.contact(7, true, false);
        QSharedPointer<Contact> other = fixture.contact(9, true, false);
        ContactDetailsPresenter presenter;
        presenter.setContactId(7);
        QStringList *log = contact_details_presenter_test::recordSignals(&presenter);
        emit fixture.repositories.contacts()->contactDataChanged(other);
        // The signal can carry a null contact; the presenter has to cope with that before it
        // compares ids.
        emit fixture.repositories.contacts()->contactDataChanged({});
        QCOMPARE(*log, QStringList {});
        mine->setBlockedFlag(true);
        emit fixture.repositories.contacts()->contactDataChanged(mine);
        QCOMPARE(*log, contact_details_presenter_test::kRecordSignals);
        QVERIFY(presenter.contactIsBlocked());
    }

    void actionsCheckTheirPrecondition_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("inList");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("add when listed") << "add"_s << true << false << QStringList {};
        QTest::newRow("add a stranger") << "add"_s << false << false << QStringList {"add 7"_s};
        QTest::newRow("remove when not listed") << "remove"_s << false << false << QStringList {};
        QTest::newRow("remove when listed") << "remove"_s << true << false << QStringList {"remove 7"_s};
        QTest::newRow("unblock when not blocked") << "unblock"_s << true << false << QStringList {};
        QTest::newRow("unblock when blocked") << "unblock"_s << true << true << QStringList {"unblock 7"_s};
        // Blocking is the action without a precondition: unlike the other three it is sent even if
        // the contact is already in the wanted state.
        QTest::newRow("block when blocked") << "block"_s << true << true << QStringList {"block 7"_s};
    }
    void actionsCheckTheirPrecondition()
    {
        QFETCH(QString, action);
        QFETCH(bool, inList);
        QFETCH(bool, blocked);
        QFETCH(QStringList, calls);
        contact_details_presenter_test::Fixture fixture;
        fixture.contact(7, inList, blocked);
        ContactDetailsPresenter presenter;
        presenter.setContactId(7);
        QSignalSpy added(&presenter, &ContactDetailsPresenter::contactAddedResult);
        QSignalSpy removed(&presenter, &ContactDetailsPresenter::contactRemovedResult);
        QSignalSpy blockedSpy(&presenter, &ContactDetailsPresenter::contactBlockedResult);
        QSignalSpy unblocked(&presenter, &ContactDetailsPresenter::contactUnblockedResult);
        QSignalSpy *spy = action == "add"_s ? &added
            : action == "remove"_s          ? &removed
            : action == "block"_s           ? &blockedSpy
                                            : &unblocked;
        // Called by name through the meta-object, as QML would: "add" becomes addContact. The
        // method has to be a slot or Q_INVOKABLE, or invokeMethod returns false.
        QVERIFY(QMetaObject::invokeMethod(&presenter, (action + "Contact"_s).toLatin1().constData()));
        QCOMPARE(fixture.contacts.calls, calls);
        // A failed precondition is reported as false at once and nothing is sent; a sent request
        // reports nothing until its delegate is called.
        if (calls.isEmpty()) {
            QCOMPARE(spy->count(), 1);
            QCOMPARE(spy->at(0).at(0).toBool(), false);
        } else {
            QCOMPARE(spy->count(), 0);
            fixture.contacts.results.first()(7, true);
            QTRY_COMPARE(spy->count(), 1);
            QCOMPARE(spy->at(0).at(0).toBool(), true);
        }
        // The sum over all four spies shows that the result came through the signal of the called
        // action and no other.
        QCOMPARE(added.count() + removed.count() + blockedSpy.count() + unblocked.count(), 1);
    }

    void anAnswerAfterThePresenterIsGoneIsDropped()
    {
        contact_details_presenter_test::Fixture fixture;
        fixture.contact(7, false, false);
        auto *presenter = new ContactDetailsPresenter;
        presenter->setContactId(7);
        presenter->addContact();
        delete presenter;
        // Called twice with the presenter already deleted: the delegate outlives it in the service
        // and has to drop both answers. A pass means no crash and no further request.
        fixture.contacts.results.first()(7, true);
        fixture.contacts.results.first()(7, true);
        QCoreApplication::processEvents();
        QCOMPARE(fixture.contacts.calls, QStringList {"add 7"_s});
    }

    void detailsAndCredential_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("credential");
        QTest::addColumn<QString>("detailsPhone");
        QTest::addColumn<QString>("detailsCredential");
        // credential() prefers the phone number, while detailsInfo() leaves another user's phone
        // out and gives the username as its credential.
        QTest::newRow("another user's phone") << qint64(7) << "+100"_s
                                              << "eve"_s
                                              << "e@x"_s
                                              << "+100"_s << QString() << "eve"_s;
        // Contact 1 is the user's own record, so here detailsInfo() does show the phone; its
        // credential is still the username.
        QTest::newRow("own phone") << qint64(1) << "+100"_s
                                   << "me"_s
                                   << ""_s
                                   << "+100"_s
                                   << "+100"_s
                                   << "me"_s;
        QTest::newRow("username without phone") << qint64(7) << ""_s
                                                << "eve"_s
                                                << "e@x"_s
                                                << "eve"_s << QString() << "eve"_s;
        // Last in the order phone, username, e-mail: with the first two empty, both credentials
        // give the e-mail.
        QTest::newRow("only e-mail") << qint64(7) << ""_s
                                     << ""_s
                                     << "e@x"_s
                                     << "e@x"_s << QString() << "e@x"_s;
    }
    void detailsAndCredential()
    {
        QFETCH(qint64, id);
        QFETCH(QString, phone);
        QFETCH(QString, username);
        QFETCH(QString, email);
        QFETCH(QString, credential);
        QFETCH(QString, detailsPhone);
        QFETCH(QString, detailsCredential);
        contact_details_presenter_test::Fixture fixture;
        QSharedPointer<Contact> record = fixture.contact(id, true, false);
        record->setPhoneNumber(phone);
        record->setUsername(username);
        record->setEmail(email);
        record->setCompanyName("Acme"_s);
        ContactDetailsPresenter presenter;
        presenter.setContactId(id);
        QCOMPARE(presenter.phone(), phone);
        QCOMPARE(presenter.credential(), credential);
        const QVariantMap details = presenter.detailsInfo();
        QCOMPARE(details.value("phoneNumber"_s).toString(), detailsPhone);
        QCOMPARE(details.value("credential"_s).toString(), detailsCredential);
        QCOMPARE(details.value("companyName"_s).toString(), "Acme"_s);
        QCOMPARE(details.value("email"_s).toString(), email);
        QCOMPARE(details.value("username"_s).toString(), username);
    }

    void aBadAvatarFileSendsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not local") << "remote"_s;
        QTest::newRow("unreadable") << "missing"_s;
        QTest::newRow("not an image") << "text"_s;
        QTest::newRow("header claims 20000 x 20000") << "huge"_s;
        QTest::newRow("over 20 MB, sparse") << "sparse"_s;
    }
    void aBadAvatarFileSendsNothing()
    {
        QFETCH(QString, kind);
        contact_details_presenter_test::Fixture fixture;
        fixture.contact(1, true, false);
        QTemporaryDir dir;
        QUrl url = QUrl::fromLocalFile(dir.filePath("picture.png"_s));
        // The missing case creates no file; the default url then points to a path inside the empty
        // directory.
        if (kind == "remote"_s) {
            url = QUrl("https://example.invalid/a.png"_s);
        } else if (kind != "missing"_s) {
            QFile file(url.toLocalFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // In the last case the cast makes the product 64-bit: 3 * 1024 * 1024 * 1024 is
            // 3221225472, more than a 32-bit int holds.
            if (kind == "text"_s)
                file.write("not a picture");
            else if (kind == "huge"_s)
                file.write(contact_details_presenter_test::pngHeaderOf(20000, 20000));
            else
                QVERIFY(file.resize(qint64(3) * 1024 * 1024 * 1024));
        }
        ContactDetailsPresenter presenter;
        presenter.setContactId(1);
        QSignalSpy uploaded(&presenter, &ContactDetailsPresenter::contactAvatarUploaded);
        presenter.updateContactAvatar(url);
        QCOMPARE(uploaded.count(), 1);
        QCOMPARE(uploaded.at(0).at(0).toBool(), false);
        QCOMPARE(fixture.contacts.avatars.size(), 0);
    }

    void anAvatarIsTheCentredSquareAtBothSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("big");
        QTest::addColumn<QSize>("small");
        // The centred square of 2000 x 1000 is 1000 x 1000, columns 500 to 1499. The colour border
        // at column 1000 falls in its middle, so each half of the 512 and 120 pixel results has
        // one colour.
        QTest::newRow("2000 x 1000") << QSize(2000, 1000) << "PNG"_s << QSize(512, 512) << QSize(120, 120);
        // A picture smaller than the target is not enlarged, so both avatars are 1 x 1.
        QTest::newRow("1 x 1 keeps its size") << QSize(1, 1) << "PNG"_s << QSize(1, 1) << QSize(1, 1);
        QTest::newRow("a GIF") << QSize(1, 1) << "GIF"_s << QSize(1, 1) << QSize(1, 1);
    }
    void anAvatarIsTheCentredSquareAtBothSizes()
    {
        QFETCH(QSize, size);
        QFETCH(QString, format);
        QFETCH(QSize, big);
        QFETCH(QSize, small);
        // GIF reading is a Qt plugin that an installation may lack; that row is then skipped
        // rather than failed. The reader's format names are lower case, hence toLower().
        if (!QImageReader::supportedImageFormats().contains(format.toLower().toLatin1()))
            QSKIP("no reader for the format here");
        contact_details_presenter_test::Fixture fixture;
        fixture.contact(1, true, false);
        QTemporaryDir dir;
        QString path;
        if (format == "GIF"_s) {
            // Qt reads GIFs but writes none: a one-pixel red GIF of its own.
            path = dir.filePath("p.gif"_s);
            QFile gif(path);
            QVERIFY(gif.open(QIODevice::WriteOnly));
            gif.write(QByteArray::fromHex("47494638396101000100800000ff000000000021f90400000000002c000000000100"
                                          "01000002024401003b"));
        } else {
            path = contact_details_presenter_test::writePicture(dir, "p."_s + format.toLower(), size,
                                                                format.toLatin1().constData());
        }
        ContactDetailsPresenter presenter;
        presenter.setContactId(1);
        QSignalSpy uploaded(&presenter, &ContactDetailsPresenter::contactAvatarUploaded);
        presenter.updateContactAvatar(QUrl::fromLocalFile(path));
        QCOMPARE(fixture.contacts.avatars.size(), 1);
        const QImage bigImage = contact_details_presenter_test::imageOf(fixture.contacts.avatars[0].big);
        const QImage smallImage = contact_details_presenter_test::imageOf(fixture.contacts.avatars[0].small);
        QCOMPARE(bigImage.size(), big);
        QCOMPARE(smallImage.size(), small);
        // One-pixel pictures have no two sides to compare, and big.width() - 3 would be -2 for
        // them.
        if (size.width() > 2) {
            // The centred square of a picture half red, half blue: red on the left, blue on the right.
            QCOMPARE(QColor(bigImage.pixel(2, big.height() / 2)), QColor(Qt::red));
            QCOMPARE(QColor(bigImage.pixel(big.width() - 3, big.height() / 2)), QColor(Qt::blue));
        }
        fixture.contacts.avatarAnswers.first()(CoreApi::UpdateAvatarResult::Ok);
        QTRY_COMPARE(uploaded.count(), 1);
        QCOMPARE(uploaded.at(0).at(0).toBool(), true);
    }

    void anAvatarRefusalReportsFalse()
    {
        contact_details_presenter_test::Fixture fixture;
        fixture.contact(1, true, false);
        QTemporaryDir dir;
        const QString path = contact_details_presenter_test::writePicture(dir, "p.png"_s, {64, 64});
        ContactDetailsPresenter presenter;
        presenter.setContactId(1);
        QSignalSpy uploaded(&presenter, &ContactDetailsPresenter::contactAvatarUploaded);
        QSignalSpy deleted(&presenter, &ContactDetailsPresenter::contactAvatarDeleted);
        presenter.updateContactAvatar(QUrl::fromLocalFile(path));
        fixture.contacts.avatarAnswers.takeFirst()(CoreApi::UpdateAvatarResult::AvatarOversize);
        QTRY_COMPARE(uploaded.count(), 1);
        QCOMPARE(uploaded.at(0).at(0).toBool(), false);
        presenter.deleteContactAvatar();
        // Deleting goes through the same service request as updating, with both pictures empty.
        QVERIFY(fixture.contacts.avatars.last().big.isEmpty() && fixture.contacts.avatars.last().small.isEmpty());
        // The first delete is refused and the second accepted; one contactAvatarDeleted is
        // expected for the two.
        fixture.contacts.avatarAnswers.takeFirst()(CoreApi::UpdateAvatarResult::UnknownError);
        presenter.deleteContactAvatar();
        fixture.contacts.avatarAnswers.takeFirst()(CoreApi::UpdateAvatarResult::Ok);
        QTRY_COMPARE(deleted.count(), 1);
    }

    void aPublishResultReachesOnlyTheAsker_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QVariantList>("reported");
        QTest::newRow("Ok") << 0 << QVariantList {true};
        // Pending is not an outcome, so nothing is reported; the other three end in true or false.
        QTest::newRow("Pending") << 1 << QVariantList {};
        QTest::newRow("UnknownError") << 2 << QVariantList {false};
        QTest::newRow("NetworkError") << 3 << QVariantList {false};
    }
    void aPublishResultReachesOnlyTheAsker()
    {
        QFETCH(int, result);
        QFETCH(QVariantList, reported);
        contact_details_presenter_test::Fixture fixture;
        ContactDetailsPresenter asker;
        ContactDetailsPresenter bystander;
        QSignalSpy askerSpy(&asker, &ContactDetailsPresenter::contactPublished);
        QSignalSpy bystanderSpy(&bystander, &ContactDetailsPresenter::contactPublished);
        // Both presenters can hear the service's signal, which names no asker. Only the one that
        // has asked, and not yet had its result, may pass it on.
        asker.requestPublishMyContact();
        QCOMPARE(fixture.contacts.calls, QStringList {"publish"_s});
        emit fixture.contacts.callbackPublishContactResult(CoreApi::PublishContactResult(result));
        // A second result without a new request is not this presenter's.
        emit fixture.contacts.callbackPublishContactResult(CoreApi::PublishContactResult(result));
        QVariantList seen;
        for (const QList<QVariant> &arguments : askerSpy)
            seen << arguments.at(0);
        QCOMPARE(seen, reported);
        QCOMPARE(bystanderSpy.count(), 0);
    }

    void renameAnswers()
    {
        contact_details_presenter_test::Fixture fixture;
        fixture.contact(7, true, false);
        ContactDetailsPresenter presenter;
        presenter.setContactId(7);
        QSignalSpy renamed(&presenter, &ContactDetailsPresenter::displayNameChanged);
        QSignalSpy refused(&presenter, &ContactDetailsPresenter::displayNameChangeError);
        presenter.updateContactNameStrings("Eva"_s, "Acme"_s);
        // Markup is passed on as typed: names are plain text, and the service's judgement comes in
        // the answer.
        presenter.updateContactNameStrings("<b>x</b>"_s, ""_s);
        QCOMPARE(fixture.contacts.calls, (QStringList {"rename 7 Eva Acme"_s, "rename 7 <b>x</b> "_s}));
        // The delegates keep the order of the requests: the first rename succeeds and gives
        // displayNameChanged, the second is refused and gives displayNameChangeError.
        fixture.contacts.renames[0](true);
        fixture.contacts.renames[1](false);
        QTRY_COMPARE(refused.count(), 1);
        QCOMPARE(renamed.count(), 1);
    }

    void sharing_data()
    {
        QTest::addColumn<bool>("toChat");
        QTest::addColumn<int>("openResult");
        QTest::addColumn<QStringList>("calls");
        // Nothing is opened when the target is a chat already, so the -1 is not used.
        QTest::newRow("into a chat") << true << -1 << QStringList {"share 40 7"_s};
        QTest::newRow("to a contact whose chat opens")
            << false << int(OpenChatResult::Opened) << QStringList {"open 9"_s, "share 41 7"_s};
        QTest::newRow("to a contact whose chat fails")
            << false << int(OpenChatResult::OpenFailed) << QStringList {"open 9"_s};
        QTest::newRow("to a contact, the server refuses")
            << false << int(OpenChatResult::ServerError) << QStringList {"open 9"_s};
    }
    void sharing()
    {
        QFETCH(bool, toChat);
        QFETCH(int, openResult);
        QFETCH(QStringList, calls);
        contact_details_presenter_test::Fixture fixture;
        ContactDetailsPresenter presenter;
        // The first argument is a chat id or a contact id depending on the flag: chat 40, or
        // contact 9 whose chat has to be opened. Contact 7 is the one shared, and 41 is the chat
        // the service opens for 9.
        presenter.shareContact(toChat ? 40 : 9, 7, toChat);
        if (!toChat)
            fixture.chats.opened.first()(OpenChatResult(openResult), 41);
        QTRY_COMPARE(fixture.chats.calls, calls);
        // Gives any call still queued the chance to run, so that a share sent after a failed
        // opening would show up below.
        QCoreApplication::processEvents();
        QCOMPARE(fixture.chats.calls, calls);
    }
};

// The presenters of many contacts, keyed by id: no id twice, none for id 0.
class TstContactDetailsPresenterList : public QObject
{
    Q_OBJECT

private slots:
    void presentersAreKeyedById()
    {
        contact_details_presenter_test::Fixture fixture;
        fixture.contact(7, true, false);
        ContactDetailsPresenterList list;
        QCOMPARE(list.ensurePresenterForId(0), nullptr);
        // Looking up does not create; ensurePresenterForId() does, and gives the same presenter
        // when asked again.
        QCOMPARE(list.getPresenterFor(7), nullptr);
        ContactDetailsPresenter *first = list.ensurePresenterForId(7);
        QVERIFY(first);
        QCOMPARE(first->contactId().value(), 7);
        QCOMPARE(list.ensurePresenterForId(7), first);
        list.addPresenterFor(7);
        list.addPresenterFor(0);
        QCOMPARE(list.count(), 1);
        list.addPresenterFor(8);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.getPresenterFor(8)->contactId().value(), 8);
        QCOMPARE(list.at(2), nullptr);
        QCOMPARE(list.at(-1), nullptr);
    }

    void appendingLeavesOutUnboundAndHeldContacts()
    {
        contact_details_presenter_test::Fixture fixture;
        ContactDetailsPresenterList list;
        // A QPointer turns null when its object is destroyed, which is how the test sees that the
        // list deletes the presenters it made.
        QPointer<ContactDetailsPresenter> made = list.ensurePresenterForId(7);
        ContactDetailsPresenter duplicate;
        duplicate.setContactId(7);
        ContactDetailsPresenter unbound;
        ContactDetailsPresenter other;
        other.setContactId(9);
        QQmlListProperty<ContactDetailsPresenter> data = list.data();
        data.append(&data, nullptr);
        data.append(&data, &unbound);
        data.append(&data, &duplicate);
        data.append(&data, &other);
        // Of four appends one counts: null, the presenter at id 0 and the second one for contact 7
        // are left out, so the list holds made and other.
        QCOMPARE(data.count(&data), 2);
        QCOMPARE(data.at(&data, 1), &other);
        QCOMPARE(list.getPresenterFor(7), made.data());
        // Clearing deletes the presenter the list made but only lets go of the appended one, which
        // belongs to the test and lives on its stack; deleting that would be an error.
        data.clear(&data);
        QCOMPARE(data.count(&data), 0);
        QVERIFY(made.isNull());
        QCOMPARE(other.contactId().value(), 9);
    }
};

// The blocked contacts: one load, one request at a time, rows removed by a successful unblock.
class TstBlockedContactListModel : public QObject
{
    Q_OBJECT

private slots:
    void loadsOnceAndUnblocksOneAtATime()
    {
        contact_details_presenter_test::Fixture fixture;
        // Only 7 and 8 get a record; the answer below also names 9, which has a row all the same.
        fixture.contact(7, false, true, "Eve"_s);
        fixture.contact(8, false, true, "<b>Mallory</b>"_s);
        BlockedContactListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        QVERIFY(model.busy());
        // Ignored while the first request is out, so that one answer fills the rows.
        model.fetchMore({});
        QCOMPARE(fixture.contacts.blockedList.size(), 1);
        fixture.contacts.blockedList.first()({7, 8, 9});
        QTRY_VERIFY(!model.busy());
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(!model.canFetchMore({}));
        const QModelIndex second = model.index(1);
        QCOMPARE(model.data(second, BlockedContactListModel::ContactIdRole).value<Int64>().value(), 8);
        QCOMPARE(model.data(second, BlockedContactListModel::DisplayNameRole).toString(), "<b>Mallory</b>"_s);
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
        // 258 is Qt::UserRole, 256, plus 2. The test pins the number as well as the name, so
        // reordering the roles breaks it.
        QCOMPARE(model.roleNames().value(258), QByteArray("avatarUrl"));
        // A late duplicate of the answer changes nothing.
        fixture.contacts.blockedList.first()({9});
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), 3);

        QSignalSpy results(&model, &BlockedContactListModel::contactUnblockedResult);
        model.unblock(8);
        // Dropped, not queued, because the unblock of 8 is unanswered: calls stays at one entry,
        // and 7 has to be asked for again further down.
        model.unblock(7);
        QCOMPARE(fixture.contacts.calls, QStringList {"unblock 8"_s});
        fixture.contacts.results.takeFirst()(8, true);
        QTRY_COMPARE(results.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.getContactIndex(8), -1);
        // Rows 7, 8, 9 have become 7, 9, so 9 moved up to index 1.
        QCOMPARE(model.getContactIndex(9), 1);

        model.unblock(7);
        // A refused unblock is reported and leaves the row, and the model takes requests again.
        fixture.contacts.results.takeFirst()(7, false);
        QTRY_COMPARE(results.count(), 2);
        QCOMPARE(results.at(1).at(0).toBool(), false);
        QCOMPARE(model.rowCount(), 2);

        // The row went already: the answer is still reported and no row changes.
        model.unblock(8);
        fixture.contacts.results.takeFirst()(8, true);
        QTRY_COMPARE(results.count(), 3);
        QCOMPARE(results.at(2).at(0).toBool(), true);
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(!model.busy());
    }

    void onlyTheHeldRecordIsAnnounced()
    {
        contact_details_presenter_test::Fixture fixture;
        QSharedPointer<Contact> eve = fixture.contact(7, false, true, "Eve"_s);
        BlockedContactListModel model;
        model.fetchMore({});
        fixture.contacts.blockedList.first()({7});
        QTRY_COMPARE(model.rowCount(), 1);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Same id, different object: the model goes by the record it holds, not by the id, so a
        // change of the twin is not its own.
        QSharedPointer<Contact> twin(new Contact(7));
        emit fixture.repositories.contacts()->contactDataChanged(twin);
        QCOMPARE(changed.count(), 0);
        emit fixture.repositories.contacts()->contactDataChanged(eve);
        QCOMPARE(changed.count(), 1);
    }

    void anEmptyAnswerLeavesALoadedEmptyModel()
    {
        contact_details_presenter_test::Fixture fixture;
        auto *model = new BlockedContactListModel;
        model->fetchMore({});
        fixture.contacts.blockedList.first()({});
        QTRY_VERIFY(!model->busy());
        QCOMPARE(model->rowCount(), 0);
        // Loaded is a state of its own and is not told from the row count: with no rows there is
        // still nothing more to fetch.
        QVERIFY(!model->canFetchMore({}));
        // Sent although no row for 7 exists; the model is then deleted with the request open, and
        // the late answer has to be dropped.
        model->unblock(7);
        delete model;
        fixture.contacts.results.first()(7, true);
        QCoreApplication::processEvents();
    }
};

ZORBEL_TEST(TstContactDetailsPresenter)
ZORBEL_TEST(TstContactDetailsPresenterList)
ZORBEL_TEST(TstBlockedContactListModel)
#include "tst_contact_details_presenter.moc"
