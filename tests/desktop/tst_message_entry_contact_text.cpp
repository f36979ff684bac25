/*
 * Checks the text an entry gives for a contact id when the contact is loaded, when it is still to
 * be loaded, and when a repository is absent. The entry gets only an id and flags, so the
 * repositories reach it through the registry and must be registered before the call. The kit is
 * declared ahead of the contact repository built on its API root, so it is destroyed after that
 * repository is unregistered.
 */
#include "entries/message_entry.h"
#include "fake_core_kit.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "records/contact.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

#include <memory>

namespace message_entry_contact_text_test {

using CoreApi::APIResult;

// A contact repository over the kit, registered for the scope.
class RegisteredContacts
{
public:
    explicit RegisteredContacts(const FakeCoreKit &kit) : repository_(new ContactRepository(kit.apiRoot()))
    {
        // A refused registration ends the run, since entries would then ask another repository
        // than the one the test fills.
        if (!Registry::registerObject<ContactRepository>(repository_))
            qFatal("a contact repository is registered already");
    }
    // Frees the registry for the next test or data row, whose own registration would otherwise hit
    // the qFatal above.
    ~RegisteredContacts() { Registry::unregisterObject<ContactRepository>(); }

    // A copy's destructor would unregister the repository while the original still relies on it.
    RegisteredContacts(const RegisteredContacts &) = delete;
    RegisteredContacts &operator=(const RegisteredContacts &) = delete;

    ContactRepository *operator->() const { return repository_; }

    // Makes a loaded contact by hand, so the kit needs no row for it and no load has to finish
    // first.
    void addLoaded(qint64 id, const QString &name) const
    {
        auto *contact = new ::Contact(id);
        contact->setDisplayName(name);
        contact->markLoaded();
        repository_->addContact(contact);
    }

private:
    ContactRepository *const repository_;
};

// The entry a service notice would be: any entry asks for contact names the same way.
std::unique_ptr<MessageEntry> entry()
{
    MessageEntry::GhostDataType ghost;
    // This id is the second half of the waits that contactNotLoadedYet expects.
    ghost.messageId = 100;
    ghost.type = MessageEntry::Unsupported;
    return std::unique_ptr<MessageEntry>(MessageEntry::create(ghost));
}

} // namespace message_entry_contact_text_test

using namespace message_entry_contact_text_test;

// Lets the flags travel through QVariant for addColumn and QFETCH; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(MessageEntry::TextFormatOptions)

// Contact names in service texts: the name, or a link to the contact around the escaped name; a
// contact not loaded yet answers empty, waits in the message repository and starts its load.
class TstMessageEntryContactText : public QObject
{
    Q_OBJECT

private slots:
    void loadedContact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<MessageEntry::TextFormatOptions>("flags");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Ann" << MessageEntry::TextFormatOptions() << "Ann";
        QTest::newRow("single line") << "Ann" << MessageEntry::TextFormatOptions(MessageEntry::SingleLine) << "Ann";
        QTest::newRow("html") << "Ann" << MessageEntry::TextFormatOptions(MessageEntry::Html)
                              << "<a href=\"app://contact-details/5\">Ann</a>";
        QTest::newRow("markup in the name, html") << "<b>x</b>" << MessageEntry::TextFormatOptions(MessageEntry::Html)
                                                  << "<a href=\"app://contact-details/5\">&lt;b&gt;x&lt;/b&gt;</a>";
        QTest::newRow("markup in the name, plain") << "<b>x</b>" << MessageEntry::TextFormatOptions() << "<b>x</b>";
    }

    void loadedContact()
    {
        QFETCH(QString, name);
        QFETCH(MessageEntry::TextFormatOptions, flags);
        QFETCH(QString, expected);
        FakeCoreKit kit;
        RegisteredContacts contacts(kit);
        RegisteredMessageRepository messages;
        contacts.addLoaded(5, name);
        QCOMPARE(entry()->getContactText(5, flags), expected);
        // A name given at once must leave no wait behind.
        QVERIFY(messages->waits.isEmpty());
    }

    void contactNotLoadedYet()
    {
        FakeCoreKit kit;
        FakeContactsManager::ContactRow row;
        row.displayName = {APIResult::Ok, QStringLiteral("Bo")};
        kit.contactsManager()->setContact(8, row);
        RegisteredContacts contacts(kit);
        RegisteredMessageRepository messages;
        const auto notice = entry();
        QVERIFY(notice->getContactText(8, MessageEntry::Html).isEmpty());
        // Checked before the event loop runs again, while the load begun by the first request is
        // still pending.
        QVERIFY(contacts->findContact(8)->isLoading());
        QVERIFY(notice->getContactText(8, {}).isEmpty());
        using Wait = QPair<qint64, qint64>;
        // Each pair is contact id, then message id. Two requests during one load give two equal
        // pairs: the fake does not merge them.
        QCOMPARE(messages->waits, QList<Wait>({Wait(8, 100), Wait(8, 100)}));

        QTRY_VERIFY(contacts->findContact(8)->isLoaded());
        QCOMPARE(notice->getContactText(8, {}), "Bo"_s);
        // Still 2: the request answered with "Bo" added no wait.
        QCOMPARE(messages->waits.size(), 2);
    }

    void withoutTheRepositories()
    {
        // With neither repository registered the text is empty even for Html, not a link around an
        // empty name.
        QVERIFY(entry()->getContactText(5, MessageEntry::Html).isEmpty());
        FakeCoreKit kit;
        RegisteredContacts contacts(kit);
        // No message repository: nothing to wait in, the load still starts.
        QVERIFY(entry()->getContactText(6, {}).isEmpty());
        QVERIFY(contacts->findContact(6)->isLoading());
        // Capture starts after the requests for 5 and 6, so the one line counted below comes from
        // id 0.
        LogCapture log(QStringLiteral("app.contactRepository=true"));
        QVERIFY(entry()->getContactText(0, MessageEntry::Html).isEmpty());
        QCOMPARE(log.lines.filter(QStringLiteral("ContactRepository::getContactById")).size(), 1);
    }
};

ZORBEL_TEST(TstMessageEntryContactText)
#include "tst_message_entry_contact_text.moc"
