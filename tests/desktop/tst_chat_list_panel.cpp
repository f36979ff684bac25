#include "chat_list_fixture.h"
#include "desktop_test_kit.h"
#include "models/chatlist/chat_list_model.h"
#include "models/chatlist/filtered_chat_list_model.h"
#include "models/providers/last_message_provider.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_entry.h"
#include "text_literal.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace chat_list_panel_test {

// The chats panel as the main window holds it, recording the chats it opens.
const QByteArray kPanel = R"(
import QtQuick 2.12
import "ChatList"

Item {
    width: 320
    height: 600
    property var opened: []
    property alias panel: stack
    ChatsPanelStack {
        id: stack
        objectName: "test.stack"
        anchors.fill: parent
        onChatClicked: opened = opened.concat([chatId.toString()])
    }
}
)";

// The chat list of three chats, newest first: 3 "<b>x</b>", 2 "Gamma", 1 "Alpha".
void addChats(ChatListFixture &fixture)
{
    fixture.addChat(1, "Alpha"_s, 100, 300, CoreApi::ChatType::Single, 2);
    fixture.addChat(2, "Gamma"_s, 100, 600);
    fixture.addChat(3, "<b>x</b>"_s, 100, 900);
}

QString visibleText(QuickScene &scene, const QString &objectName)
{
    QQuickItem *item = scene.item(objectName);
    return item && item->isVisible() ? item->property("text").toString() : QString();
}

bool placeholderShows(QuickScene &scene, const QString &text)
{
    QQuickItem *placeholder = scene.item(road::chatListPlaceholder);
    if (!placeholder || !placeholder->isVisible())
        return false;
    for (QQuickItem *child : placeholder->findChildren<QQuickItem *>()) {
        if (child->property("text").toString() == text && child->isVisible())
            return true;
    }
    return false;
}

QVariant rowTitle(QuickScene &scene, qint64 chatId)
{
    return road::chatRowTitleText(scene.item(road::chatListRow(chatId)));
}

QStringList opened(QuickScene &scene)
{
    return scene.root()->property("opened").toStringList();
}

// The contact repository over the fixture's kit with one contact cached, and the last-message
// provider, registered as the application root has them for the scope. Test thread.
class LastMessages
{
public:
    LastMessages(ChatListFixture &fixture, qint64 contactId, const QString &name)
    {
        auto *contacts = new ContactRepository(fixture.kit().apiRoot());
        Registry::registerObject<ContactRepository>(contacts);
        auto *contact = new Contact(contactId);
        contact->setDisplayName(name);
        contact->markLoaded();
        contacts->addContact(contact);
        Registry::registerObject<LastMessageProvider>(new LastMessageProvider);
    }
    ~LastMessages()
    {
        Registry::unregisterObject<LastMessageProvider>();
        Registry::unregisterObject<ContactRepository>();
    }

    LastMessages(const LastMessages &) = delete;
    LastMessages &operator=(const LastMessages &) = delete;
};

QString messageLine(QuickScene &scene, qint64 chatId)
{
    QQuickItem *row = scene.item(road::chatListRow(chatId));
    QQuickItem *label = row ? row->findChild<QQuickItem *>("chatDelegate.message"_s) : nullptr;
    return label ? label->property("text").toString() : "(no row)"_s;
}

} // namespace chat_list_panel_test

using namespace chat_list_panel_test;

// The chats panel drawn from the chat list over the fake core: the rows in order with their names
// as text, the two placeholders, the search that switches to the filter and back, and Return that
// opens the first chat found.
class TstChatListPanel : public QObject
{
    Q_OBJECT

private slots:
    void emptyListShowsItsPlaceholders()
    {
        ChatListFixture fixture;
        QuickScene scene;
        QVERIFY2(scene.loadText(kPanel), qPrintable(scene.errors()));
        QTRY_VERIFY(placeholderShows(scene, "You don't have any chat"_s));
        QVERIFY(scene.click(scene.item(road::chatsPanelSearchField)));
        scene.typeText("zz"_s);
        QTRY_VERIFY(placeholderShows(scene, "No chats found"_s));
    }

    // Without the mend a name with markup was rendered as rich text.
    void rowsShowTheChatsNewestFirstAsPlainText()
    {
        ChatListFixture fixture;
        addChats(fixture);
        QuickScene scene;
        QVERIFY2(scene.loadText(kPanel), qPrintable(scene.errors()));
        QQuickItem *list = scene.item(road::chatListView);
        QTRY_VERIFY(scene.item(road::chatListRow(3)));
        QTRY_COMPARE(list->property("count").toInt(), 4);
        QTRY_COMPARE(rowTitle(scene, 1), QVariant("Alpha"_s));
        QVERIFY(!scene.item(road::chatListPlaceholder)->isVisible());
        // Row 0 is the hidden placeholder; the rows follow by activity.
        QQuickItem *top = scene.item(road::chatListRow(3));
        QQuickItem *middle = scene.item(road::chatListRow(2));
        QQuickItem *bottom = scene.item(road::chatListRow(1));
        QVERIFY(top->isVisible());
        // Once the rows have slid into place, one under the other.
        QTRY_COMPARE(middle->y(), top->y() + top->height());
        QTRY_COMPARE(bottom->y(), middle->y() + middle->height());
        QQuickItem *title = top->findChild<QQuickItem *>(road::chatRowTitle);
        QCOMPARE(title->property("text").toString(), "<b>x</b>"_s);
        QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
        // Every label that shows something of the chat's: the name, the message line, the initials.
        for (const QString &name : {road::chatRowTitle, "chatDelegate.message"_s, "avatar.initials"_s}) {
            QQuickItem *label = top->findChild<QQuickItem *>(name);
            QVERIFY2(label, qPrintable(name));
            QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
        }
        QVERIFY(scene.click(middle));
        QCOMPARE(opened(scene), QStringList({"2"_s}));
        // The chat the workspace shows is highlighted.
        QQmlProperty::write(scene.item("test.stack"_s), "currentChatId"_s, QVariant::fromValue(Int64(2)));
        QTRY_VERIFY(middle->property("highlighted").toBool());
        QVERIFY(!top->property("highlighted").toBool());
    }

    // The sender goes before the last message in a group only, and never without a message.
    void theSenderPrefixesTheLastMessageInGroupsOnly()
    {
        ChatListFixture fixture;
        fixture.addChat(11, "Group"_s, 100, 900, CoreApi::ChatType::Group);
        fixture.addChat(12, "Single"_s, 100, 800, CoreApi::ChatType::Single);
        fixture.addChat(13, "Channel"_s, 100, 700, CoreApi::ChatType::Channel);
        fixture.addChat(14, "Quiet group"_s, 100, -1, CoreApi::ChatType::Group);
        LastMessages lastMessages(fixture, 9, "Nora"_s);
        {
            QuickScene scene;
            QVERIFY2(scene.loadText(kPanel), qPrintable(scene.errors()));
            QTRY_VERIFY(scene.item(road::chatListRow(14)));
            QVERIFY(fixture.waitForRecords(*qobject_cast<QAbstractItemModel *>(
                scene.item(road::chatListView)->property("model").value<QObject *>())));
            for (const qint64 chatId : {11, 12, 13})
                emit fixture.messages().lastChatMessageChanged(chatId, textEntry(chatId, chatId, 9, "hello"_s));
            QTRY_COMPARE(messageLine(scene, 11), "Nora: hello"_s);
            QCOMPARE(messageLine(scene, 12), "hello"_s);
            QCOMPARE(messageLine(scene, 13), "hello"_s);
            QCOMPARE(messageLine(scene, 14), QString());
        }
    }

    void searchSwitchesToTheFilterAndBack()
    {
        ChatListFixture fixture;
        addChats(fixture);
        QuickScene scene;
        QVERIFY2(scene.loadText(kPanel), qPrintable(scene.errors()));
        QQuickItem *list = scene.item(road::chatListView);
        QTRY_COMPARE(list->property("count").toInt(), 4);
        auto *full = qobject_cast<ChatListModel *>(list->property("model").value<QObject *>());
        QVERIFY(full);
        auto *filtered = list->findChild<FilteredChatListModel *>();
        QVERIFY(filtered);
        QCOMPARE(filtered->sourceModel(), nullptr);
        QVERIFY(scene.click(scene.item(road::chatsPanelSearchField)));
        scene.typeText("ga"_s);
        QTRY_COMPARE(list->property("model").value<QObject *>(), filtered);
        QCOMPARE(filtered->sourceModel(), full);
        QCOMPARE(filtered->filterString(), "ga"_s);
        QTRY_COMPARE(list->property("count").toInt(), 2);
        QCOMPARE(scene.item("test.stack"_s)->property("chatsModel").value<QObject *>(), filtered);
        scene.keyClick(Qt::Key_Escape);
        QTRY_COMPARE(list->property("model").value<QObject *>(), full);
        QCOMPARE(filtered->sourceModel(), nullptr);
        QCOMPARE(scene.item(road::chatsPanelSearchField)->property("text").toString(), QString());
        QCOMPARE(list->property("count").toInt(), 4);
    }

    void returnOpensTheFirstChatFoundAndClearsTheField()
    {
        ChatListFixture fixture;
        addChats(fixture);
        QuickScene scene;
        QVERIFY2(scene.loadText(kPanel), qPrintable(scene.errors()));
        QTRY_COMPARE(scene.item(road::chatListView)->property("count").toInt(), 4);
        // The filter matches the names the records hold: they are loaded before it is typed.
        QTRY_COMPARE(rowTitle(scene, 1), QVariant("Alpha"_s));
        QTRY_COMPARE(rowTitle(scene, 2), QVariant("Gamma"_s));
        QTRY_COMPARE(rowTitle(scene, 3), QVariant("<b>x</b>"_s));
        QVERIFY(scene.click(scene.item(road::chatsPanelSearchField)));
        scene.typeText("nothing"_s);
        scene.keyClick(Qt::Key_Return);
        QCOMPARE(opened(scene), QStringList());
        QCOMPARE(scene.item(road::chatsPanelSearchField)->property("text").toString(), "nothing"_s);
        for (int i = 0; i < 7; ++i)
            scene.keyClick(Qt::Key_Backspace);
        scene.typeText("a"_s);
        scene.keyClick(Qt::Key_Return);
        // Every chat's name holds an 'a' but "<b>x</b>": the first match is Gamma.
        QCOMPARE(opened(scene), QStringList({"2"_s}));
        QCOMPARE(scene.item(road::chatsPanelSearchField)->property("text").toString(), QString());
    }

    void theSideMenuButtonAsksForTheSideMenu()
    {
        ChatListFixture fixture;
        QuickScene scene;
        QVERIFY2(scene.loadText(kPanel), qPrintable(scene.errors()));
        QSignalSpy asked(scene.item("test.stack"_s), SIGNAL(openSideMenu()));
        QVERIFY(scene.click(scene.item(road::chatsPanelSideMenuButton)));
        QCOMPARE(asked.size(), 1);
    }

    // The search finds chats only: its empty result leads to Contacts with the text typed, and no
    // search has no such way.
    void anEmptySearchPointsToContacts()
    {
        ChatListFixture fixture;
        QuickScene scene;
        QVERIFY2(scene.loadText(kPanel), qPrintable(scene.errors()));
        QQuickItem *findPeople = scene.item("chatList.findPeople"_s);
        QVERIFY(findPeople);
        QTRY_VERIFY(placeholderShows(scene, "You don't have any chat"_s));
        QVERIFY(!findPeople->isVisible());
        QVERIFY(scene.click(scene.item(road::chatsPanelSearchField)));
        scene.typeText("dave"_s);
        QTRY_VERIFY(placeholderShows(scene, "No chats found"_s));
        QTRY_VERIFY(findPeople->isVisible());
        QSignalSpy asked(scene.item("test.stack"_s), SIGNAL(findPeople(QString)));
        QVERIFY(scene.click(findPeople));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toString(), "dave"_s);
    }

    void findFocusesTheSearchField()
    {
        ChatListFixture fixture;
        QuickScene scene;
        QVERIFY2(scene.loadText(kPanel), qPrintable(scene.errors()));
        QVERIFY(!scene.item(road::chatsPanelSearchField)->hasActiveFocus());
        QMetaObject::invokeMethod(scene.item("test.stack"_s), "openGlobalSearch");
        QTRY_VERIFY(scene.item(road::chatsPanelSearchField)->hasActiveFocus());
    }
};

ZORBEL_TEST(TstChatListPanel)
#include "tst_chat_list_panel.moc"
