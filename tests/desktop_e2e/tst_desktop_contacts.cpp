/*
 * Checks that the contacts dialog filters bob's own contacts and looks up unknown logins on the
 * server, without mixing the two. Row object names carry the contact's id, so the ids of alice and
 * carol decide which row is looked for in the contact list and which among the search results. The
 * steps depend on their order: carol's account exists before bob searches, alice is a contact
 * before the dialog opens, and the signal spy is attached before the information button is
 * clicked.
 */
#include "qmlhost/ui_service_qml.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "road_steps.h"
#include "test_registry.h"

#include "core/utils/async_utils.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace desktop_contacts_test {

using namespace road_steps;

constexpr int kContactsAnswerMs = ProgramOverCore::kAnswerMs;
const QString kContactsPassword = QStringLiteral("C0ntacts");

// The height is checked as well because a list can hide a filtered row by collapsing it to zero
// height while the item still counts as visible.
bool rowShown(const ProgramOverCore &program, const QString &objectName)
{
    QQuickItem *row = program.scene.item(objectName);
    return row && row->isVisible() && row->height() > 0;
}

} // namespace desktop_contacts_test

using namespace desktop_contacts_test;

// The contacts dialog through the real QML window offscreen, over the real core and the test
// service: bob has alice in his contacts and filters them by "al"; then he searches the login
// "carol", an account a headless client made whom he does not know, and finds her under the
// search results, once; her information button names her.
class TstDesktopContacts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kContactsPassword), qPrintable(on_.failure)); }

    void cleanupTestCase() { on_.stop(); }

    void filterThenFindCarol()
    {
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("carol signs up and leaves");
        // Carol is needed for her account alone, so her client is stopped before bob starts
        // searching; the search has to find her while she is offline.
        E2eClient carol(QStringLiteral("carol"), on_.path(QStringLiteral("carol")));
        CHECK(!carol.start(on_.service().port(), kContactsAnswerMs).isEmpty(), carol.errorText());
        CHECK(carol.signUp(QStringLiteral("carol"), kContactsPassword, kContactsAnswerMs)
                  == int(CoreApi::SignInResult::Ok),
              carol.errorText());
        carol.stop();

        STEP("bob signs up and adds alice");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kContactsPassword, QStringLiteral("Bob")),
              program->failure);
        const qint64 alice = addContactByLogin(*program, QStringLiteral("alice"));
        CHECK(alice != 0, QStringLiteral("alice is not in bob's contacts"));

        STEP("the contacts dialog from the side menu");
        CHECK(clickSideMenuEntry(*program, QStringLiteral("contacts")), program->failure);
        QObject *dialog = nullptr;
        CHECK(QTest::qWaitFor([&] { return (dialog = program->popup(road::contactsDialog)) != nullptr; },
                              kContactsAnswerMs),
              QStringLiteral("the contacts dialog did not open"));
        // Attached early, so that the signal sent by the click at the end is not missed. The
        // string form of SIGNAL is used because the dialog is known here just as a QObject.
        QSignalSpy opened(dialog, SIGNAL(openContact(QVariant)));
        CHECK(QTest::qWaitFor([&] { return rowShown(*program, road::contactListRow(alice)); }, kContactsAnswerMs),
              QStringLiteral("alice's row is not shown"));

        STEP("al filters the contacts");
        CHECK(program->type(road::contactsDialogSearchField, QStringLiteral("al")), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      // The message marks the end of the server search, which finds nobody for
                      // these two letters. Alice's row is checked after that, so the check also
                      // shows that an empty result does not remove contacts that match the filter.
                      auto *presenter = dialog->property("searchPresenter").value<QObject *>();
                      return presenter
                          && presenter->property("searchResult").toString()
                          == QLatin1String("Contact hasn't been found");
                  },
                  kContactsAnswerMs),
              QStringLiteral("the search for al did not end"));
        CHECK(rowShown(*program, road::contactListRow(alice)), QStringLiteral("alice's row went"));

        STEP("carol is found on the server");
        QQuickItem *field = program->scene.item(road::contactsDialogSearchField);
        // Clears the field without a click. The typing that follows names no item, so it goes to
        // whatever has the focus, which the earlier typing left in this field.
        field->setProperty("text", QString());
        program->scene.typeText(QStringLiteral("carol"));
        QQuickItem *found = nullptr;
        CHECK(QTest::qWaitFor([&] { return (found = firstFoundRow(*program)) != nullptr; }, kContactsAnswerMs),
              QStringLiteral("carol was not found"));
        // Takes everything after the second dot of the object name: "a.b.42" would give 42. A name
        // without a number there gives 0, which the next check refuses.
        const qint64 carolId = found->objectName().section(QLatin1Char('.'), 2).toLongLong();
        CHECK(carolId != 0 && carolId != alice, found->objectName());
        // Carol may appear among the results alone, as she is not a contact, and alice has to be
        // filtered out because her login does not match.
        CHECK(!rowShown(*program, road::contactListRow(carolId)), QStringLiteral("carol is listed twice"));
        CHECK(!rowShown(*program, road::contactListRow(alice)), QStringLiteral("alice still shows for carol"));
        CHECK(program->scene.click(found->findChild<QQuickItem *>(road::contactRowInfo)),
              QStringLiteral("no information button"));
        CHECK(QTest::qWaitFor([&] { return opened.size() == 1; }, kContactsAnswerMs), QStringLiteral("not opened"));
        // Compared as text, so it does not matter in which numeric type QML passes the id: 42
        // reads "42" either way.
        CHECK(opened.first().first().toString() == QString::number(carolId), opened.first().first().toString());
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-contacts")};
};

ZORBEL_TEST(TstDesktopContacts)
#include "tst_desktop_contacts.moc"
