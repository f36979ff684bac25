#include "contact_list_fixture.h"
#include "desktop_test_kit.h"
#include "records/contact.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QQuickItem>
#include <QTest>

namespace contacts_dialog_test {

// What the main window's side menu does with its "Contacts" entry: the dialog pushed on the dialog
// stack, its openContact recorded.
const QByteArray kOpener = R"(
import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import com.desktop.controls 1.0

Item {
    id: root
    width: 800
    height: 700
    property var dialog: null
    property var opened: []
    function openContacts() {
        DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        dialog = DialogStack.push("qrc:/qml/ContactsPanel/ContactsDialog.qml", {})
        dialog.openContact.connect(function(contactId) { opened = opened.concat([contactId.toString()]) })
    }
    Component.onDestruction: DialogStack.clear()
}
)";

CoreApi::Credential loginOf(const QString &value)
{
    return {CoreApi::CredentialType::Username, value};
}

// The dialog open over the fake core, driven as a person does.
class OpenDialog
{
public:
    bool open()
    {
        if (!scene.loadText(kOpener))
            return false;
        QMetaObject::invokeMethod(scene.root(), "openContacts");
        return QTest::qWaitFor(
            [this] {
                QQuickItem *field = scene.item(road::contactsDialogSearchField);
                return field && field->hasActiveFocus();
            },
            5000);
    }
    QObject *dialog() const { return scene.root()->property("dialog").value<QObject *>(); }
    bool shown(const QString &objectName) const
    {
        QQuickItem *item = scene.item(objectName);
        return item && item->isVisible() && item->height() > 0;
    }
    QString placeholder() const
    {
        QQuickItem *placeholder = scene.item(road::contactsDialogPlaceholder);
        return placeholder && placeholder->isVisible() ? placeholder->property("text").toString() : QString();
    }
    void clearAndType(const QString &text)
    {
        scene.item(road::contactsDialogSearchField)->setProperty("text", QString());
        scene.typeText(text);
    }
    // The core's answer to the search the dialog sent for that text.
    bool answerSearch(const QString &text, qint64 contactId, CoreApi::SearchContactResult result)
    {
        auto contacts = fixture.kit().contactsManager();
        if (!QTest::qWaitFor(
                [&] {
                    const auto calls = contacts->calls("requestContactSearch"_s);
                    return !calls.isEmpty() && calls.last().arguments.first().toString() == text;
                },
                5000))
            return false;
        return contacts->emitCallback("callbackContactSearchResult", {contactId, QVariant::fromValue(result)});
    }

    ContactListFixture fixture;
    QuickScene scene;
};

} // namespace contacts_dialog_test

using namespace contacts_dialog_test;

// The contacts dialog through the real QML offscreen, over the fake core: the user's contacts, the
// filter as they type, the server's find listed once, and the placeholders of empty lists.
class TstContactsDialog : public QObject
{
    Q_OBJECT

private slots:
    // "al" keeps alice; "carol", whom bob also has, is found by the server and listed among the
    // found contacts only; her information button names her.
    void filterThenFindCarolOnce()
    {
        OpenDialog dialog;
        dialog.fixture.addContact(1, "Alice"_s, "Acme"_s, true, {loginOf("alice"_s)});
        dialog.fixture.addContact(2, "Bob"_s, {}, true, {loginOf("bob"_s)});
        dialog.fixture.addContact(3, "Carol"_s, {}, true, {loginOf("carol"_s)});
        dialog.fixture.addContact(4, "<b>Dan</b>"_s, {}, true, {loginOf("dan"_s)});
        QVERIFY2(dialog.open(), qPrintable(dialog.scene.errors()));
        QCOMPARE(dialog.dialog()->property("title").toString(), "Contacts"_s);
        QTRY_VERIFY(dialog.shown(road::contactListRow(3)));
        QVERIFY(dialog.placeholder().isEmpty());
        QQuickItem *dan = dialog.scene.item(road::contactListRow(4));
        QQuickItem *title = dan->findChild<QQuickItem *>("entry.title"_s);
        QTRY_COMPARE(title->property("text").toString(), "<b>Dan</b>"_s);
        QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(dan->height(), 64.0);

        dialog.scene.typeText("al"_s);
        QTRY_VERIFY(!dialog.shown(road::contactListRow(2)));
        QVERIFY(dialog.shown(road::contactListRow(1)));
        QVERIFY(!dialog.shown(road::contactListRow(3)));
        QVERIFY(dialog.answerSearch("al"_s, -1, CoreApi::SearchContactResult::NotFound));
        QTRY_COMPARE(
            dialog.dialog()->property("searchPresenter").value<QObject *>()->property("searchResult").toString(),
            "Contact hasn't been found"_s);
        QVERIFY(dialog.shown(road::contactListRow(1)));

        dialog.clearAndType("carol"_s);
        QTRY_VERIFY(dialog.shown(road::contactListRow(3)));
        QVERIFY(dialog.answerSearch("carol"_s, 3, CoreApi::SearchContactResult::Exist));
        QTRY_VERIFY(dialog.shown(road::contactsDialogFoundRow(3)));
        QTRY_VERIFY(!dialog.shown(road::contactListRow(3)));
        QVERIFY(dialog.shown(road::contactsDialogFound));
        QVERIFY(dialog.placeholder().isEmpty());
        QQuickItem *found = dialog.scene.item(road::contactsDialogFoundRow(3));
        QVERIFY(dialog.scene.click(found->findChild<QQuickItem *>(road::contactRowInfo)));
        QTRY_COMPARE(dialog.scene.root()->property("opened").toStringList(), QStringList {"3"_s});
    }

    // A text that matches no contact and that the server does not know shows the search's answer.
    void nothingFoundShowsTheSearchResult()
    {
        OpenDialog dialog;
        dialog.fixture.addContact(1, "Alice"_s);
        QVERIFY2(dialog.open(), qPrintable(dialog.scene.errors()));
        QTRY_VERIFY(dialog.shown(road::contactListRow(1)));
        dialog.scene.typeText("zed"_s);
        QTRY_COMPARE(dialog.placeholder(), "Contact search is being in progress"_s);
        QVERIFY(dialog.answerSearch("zed"_s, -1, CoreApi::SearchContactResult::NotFound));
        QTRY_COMPARE(dialog.placeholder(), "Contact hasn't been found"_s);
    }

    // Escape clears the field's text; on an empty field it closes the dialog.
    void escapeClearsThenCloses()
    {
        OpenDialog dialog;
        QVERIFY2(dialog.open(), qPrintable(dialog.scene.errors()));
        dialog.scene.typeText("bo"_s);
        QQuickItem *field = dialog.scene.item(road::contactsDialogSearchField);
        QTRY_COMPARE(field->property("text").toString(), "bo"_s);
        dialog.scene.keyClick(Qt::Key_Escape);
        QTRY_COMPARE(field->property("text").toString(), QString());
        QVERIFY(dialog.dialog()->property("visible").toBool());
        dialog.scene.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!dialog.dialog() || !dialog.dialog()->property("visible").toBool());
    }
};

ZORBEL_TEST(TstContactsDialog)
#include "tst_contacts_dialog.moc"
