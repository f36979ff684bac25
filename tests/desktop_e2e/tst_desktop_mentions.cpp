/*
 * Drives one message from bob's editor to alice's client and checks both ends. Small helpers read
 * the drawn suggestion list and pick entities out of the received JSON. The single test is a
 * chain: the group has to reach bob and alice has to carry a name in his contacts before "@al" can
 * suggest her, and each edit relies on the text and caret the previous one left. Progress on bob's
 * side is polled with a time limit, because the core answers asynchronously.
 */
#include "road_steps.h"
#include "test_registry.h"

#include "core/utils/async_utils.h"

#include <QAbstractItemModel>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace desktop_mentions_test {

using namespace road_steps;

constexpr int kMentionsAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kMentionsStallMs = zorbel::test::kStallMs;
const QString kMentionsPassword = QStringLiteral("Ment1ons");
const QString kGroup = QStringLiteral("Plans");
const QString kUrl = QStringLiteral("https://docs.example/guide");
// Set only in bob's contact book. The space in it makes the inserted mention run over two words.
const QString kAliceName = QStringLiteral("Alice Lee");

// The rows of the suggestion list as drawn, by the name they show.
QStringList suggestedNames(const ProgramOverCore &program)
{
    // Reads the delegates in the scene, not the model, so a name counts only once its row item
    // exists.
    QStringList names;
    QQuickItem *list = program.scene.item(QStringLiteral("editorMentionsAndLinks.suggestions"));
    for (QQuickItem *row : itemsNamed(list, QStringLiteral("suggestedMentionItem")))
        names << row->property("contactName").toString();
    return names;
}

// State of the mention lookup for failure messages. Each link of the chain may be null: "term=?"
// means no editor was found and "rows=-1" no model, while "rows=0" is a model that is there but
// empty.
QString diagnose(const ProgramOverCore &program)
{
    QQuickItem *workspace = program.scene.item(road::mainWindowChatPage);
    QObject *presenter = workspace ? workspace->property("chatPresenter").value<QObject *>() : nullptr;
    auto *model = presenter ? presenter->property("suggestedMentionsModel").value<QAbstractItemModel *>() : nullptr;
    QQuickItem *editor = workspace ? workspace->property("messageEditor").value<QQuickItem *>() : nullptr;
    return QStringLiteral(" term=%1 rows=%2 entities=%3")
        .arg(editor ? editor->property("currentMentionString").toString() : QStringLiteral("?"))
        .arg(model ? model->rowCount() : -1)
        .arg(editor ? editor->property("textEntitiesEnabled").toBool() : false);
}

// The message carries its entities as a string of JSON, whose object holds the array under the
// same key again. A missing or malformed string gives an empty array, so the checks on single
// entities fail instead.
QJsonArray entitiesOf(const QJsonObject &message)
{
    return QJsonDocument::fromJson(message.value(QStringLiteral("entities")).toString().toUtf8())
        .object()
        .value(QStringLiteral("entities"))
        .toArray();
}

// The first entity of that type, empty when there is none.
QJsonObject entityOf(const QJsonArray &entities, const QString &type)
{
    for (const QJsonValue &entity : entities) {
        if (entity.toObject().value(QStringLiteral("type")).toString() == type)
            return entity.toObject();
    }
    return {};
}

// The piece of text an entity spans, with end exclusive: in " read docs now", begin 6 and end 10
// give mid(6, 4), "docs". An empty entity gives begin 0 and length 0, so an empty string that
// matches no expected word.
QString covered(const QString &text, const QJsonObject &entity)
{
    const int begin = entity.value(QStringLiteral("begin")).toInt();
    return text.mid(begin, entity.value(QStringLiteral("end")).toInt() - begin);
}

} // namespace desktop_mentions_test

using namespace desktop_mentions_test;

// The editor's mentions, links and formatting through the real QML window offscreen, over the real
// core and the test service, alice a headless client in a group with bob: bob picks alice from the
// suggestions for "@al", adds a link and a bold word, and alice receives all three as entities.
class TstDesktopMentions : public QObject
{
    Q_OBJECT

private slots:
    // When this fails, Qt Test does not run the test function.
    void initTestCase() { QVERIFY2(on_.start(kMentionsPassword), qPrintable(on_.failure)); }

    void cleanupTestCase() { on_.stop(); }

    void mentionLinkAndBoldReachAlice()
    {
        // Local to the test, so bob's program is destroyed before cleanupTestCase stops the
        // service it talks to.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kMentionsPassword, QStringLiteral("Bob")),
              program->failure);
        // Alice adds her own login to learn the contact id her client uses for herself; the
        // received mention is compared with it at the end.
        const qint64 aliceSelf
            = qint64(on_.alice()
                         .command(op("add_contact", {{QStringLiteral("login"), QStringLiteral("alice")}}))
                         .value(QStringLiteral("contact"))
                         .toDouble());
        // Zero must be ruled out here: a missing mention also reads as contact id 0 and would
        // otherwise match.
        CHECK(aliceSelf != 0, on_.alice().errorText());

        STEP("alice's group");
        const QJsonObject made = on_.alice().command(
            op("create_group",
               {{QStringLiteral("name"), kGroup}, {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}),
            kMentionsStallMs);
        const qint64 aliceGroup = qint64(made.value(QStringLiteral("chat")).toDouble());
        CHECK(aliceGroup != 0, on_.alice().errorText());
        // The text gives bob's row the unread count that the next wait looks for.
        CHECK(sendText(on_.alice(), aliceGroup, QStringLiteral("hello group")), on_.alice().errorText());
        CHECK(awaitOnlyUnreadRow(*program, kMentionsStallMs), QStringLiteral("the group never reached bob's list"));
        const qint64 chatId = onlyChatId(*program);
        CHECK(program->click(road::chatListRow(chatId)), program->failure);

        // A member is found by the name bob's contact book keeps for it, as a user names people.
        STEP("bob names alice");
        const auto chats = program->client.getChatsManager();
        const auto contacts = program->client.getContactsManager();
        CHECK(chats && contacts, QStringLiteral("no core areas"));
        // Written by the polling lambda, so the wait ends at the first rename that succeeds.
        bool named = false;
        const bool memberKnown = QTest::qWaitFor(
            [&] {
                qint64 self = 0;
                QList<qint64> members;
                postSyncCall(contacts.get(), [&] { self = contacts->getMyContactId(); });
                postSyncCall(chats.get(), [&] { members = chats->getChatMembersList(chatId).value; });
                // With bob's own id removed, a group of bob and alice leaves just alice. Any other
                // size, such as an empty list before the members have arrived, means another try.
                members.removeAll(self);
                if (members.size() == 1)
                    postSyncCall(contacts.get(), [&] {
                        named = contacts->updateContactNameStrings(members.first(), kAliceName, QString());
                    });
                return named;
            },
            kMentionsAnswerMs);
        CHECK(memberKnown && named, QStringLiteral("alice is no member bob can name"));

        STEP("@al suggests alice");
        CHECK(program->click(road::messageEditorTextArea), program->failure);
        program->scene.typeText(QStringLiteral("@al"));
        CHECK(QTest::qWaitFor(
                  [&] {
                      const QStringList names = suggestedNames(*program);
                      // The match is exact, so Return below has only one row it can pick.
                      return names == QStringList {kAliceName};
                  },
                  kMentionsAnswerMs),
              QStringLiteral("the list shows ") + suggestedNames(*program).join(QLatin1Char('|')) + diagnose(*program));
        program->scene.keyClick(Qt::Key_Return);
        // Picking replaces the typed "@al" with the full name and a space: "@Alice Lee ".
        const QString mentioned = QLatin1Char('@') + kAliceName + QLatin1Char(' ');
        CHECK(QTest::qWaitFor([&] { return editorText(*program) == mentioned; }, kMentionsAnswerMs),
              QStringLiteral("the editor holds ") + editorText(*program));
        // Return is also the key that sends, so the list has to be gone before the editor is used
        // further.
        CHECK(suggestedNames(*program).isEmpty(), QStringLiteral("the list stays"));

        STEP("a link by Ctrl+K");
        // No leading space is typed, since the mention already ended with one.
        program->scene.typeText(QStringLiteral("read "));
        program->scene.keyClick(Qt::Key_K, Qt::ControlModifier);
        QObject *linkEditor = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      linkEditor = program->popup(QStringLiteral("linkEditorDialog"));
                      // A Qt Quick popup reports opened only after its enter transition, so the
                      // typing below does not start too early.
                      return linkEditor && linkEditor->property("opened").toBool();
                  },
                  kMentionsAnswerMs),
              QStringLiteral("no link editor"));
        CHECK(linkEditor->property("title").toString() == QLatin1String("Create link"),
              linkEditor->property("title").toString());
        // The first Return leads from the link's text to its address, the second confirms the
        // dialog.
        program->scene.typeText(QStringLiteral("docs"));
        program->scene.keyClick(Qt::Key_Return);
        program->scene.typeText(kUrl);
        program->scene.keyClick(Qt::Key_Return);
        CHECK(QTest::qWaitFor([&] { return !linkEditor->property("visible").toBool(); }, kMentionsAnswerMs),
              QStringLiteral("the link editor stays"));
        // The space after "docs" was not typed; it comes with the link and keeps the next word
        // apart from it.
        CHECK(QTest::qWaitFor([&] { return editorText(*program) == mentioned + QLatin1String("read docs "); },
                              kMentionsAnswerMs),
              QStringLiteral("the editor holds ") + editorText(*program));

        STEP("a bold word by Ctrl+B");
        program->scene.typeText(QStringLiteral("now"));
        // One Shift+Left per letter of "now"; the count has to change with the word.
        for (int i = 0; i < 3; ++i)
            program->scene.keyClick(Qt::Key_Left, Qt::ShiftModifier);
        program->scene.keyClick(Qt::Key_B, Qt::ControlModifier);
        // Drops the selection and puts the caret at the end before Return sends.
        program->scene.keyClick(Qt::Key_End);
        program->scene.keyClick(Qt::Key_Return);
        CHECK(QTest::qWaitFor([&] { return editorText(*program).isEmpty(); }, kMentionsAnswerMs),
              QStringLiteral("the editor keeps ") + editorText(*program));

        STEP("alice receives the entities");
        const QJsonObject received = on_.alice().takeMessage(true, kMentionsStallMs, aliceGroup);
        const QString text = received.value(QStringLiteral("text")).toString();
        // Only the ending is compared; the mention in front is checked through its entity.
        CHECK(text.endsWith(QLatin1String(" read docs now")), QStringLiteral("alice received ") + text);
        const QJsonArray entities = entitiesOf(received);
        const QJsonObject mention = entityOf(entities, QStringLiteral("Mention"));
        CHECK(qint64(mention.value(QStringLiteral("mention")).toObject().value(QStringLiteral("contactId")).toDouble())
                  == aliceSelf,
              QStringLiteral("the mention is ") + QString::fromUtf8(QJsonDocument(mention).toJson()));
        CHECK(covered(text, mention).startsWith(QLatin1Char('@')), covered(text, mention));
        const QJsonObject link = entityOf(entities, QStringLiteral("TextUrl"));
        CHECK(link.value(QStringLiteral("url")).toString() == kUrl && covered(text, link) == QLatin1String("docs"),
              QStringLiteral("the link is ") + QString::fromUtf8(QJsonDocument(link).toJson()));
        const QJsonObject bold = entityOf(entities, QStringLiteral("Bold"));
        // Exact, so a bold run that took in the space before the word would fail.
        CHECK(covered(text, bold) == QLatin1String("now"),
              QStringLiteral("the bold run is ") + QString::fromUtf8(QJsonDocument(bold).toJson()));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-mentions")};
};

ZORBEL_TEST(TstDesktopMentions)
#include "tst_desktop_mentions.moc"
