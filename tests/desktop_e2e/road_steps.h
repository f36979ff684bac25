#pragma once

// What the desktop's road tests share: reading the program's rendered list and timeline, the
// headless clients' view of a chat, and the named steps whose failures say which step and keep the
// frame. Test (GUI) thread.

#include "desktop_test_kit.h"
#include "headless_processes.h"
#include "int64.h"
#include "models/chat_list_model.h"
#include "preferences_store.h"
#include "program_over_core.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace desktop_road_test {

using zorbel::test::E2eClient;
using zorbel::test::op;

inline constexpr int kAnswerMs = ProgramOverCore::kAnswerMs;
inline const QString kPassword = QStringLiteral("Road1pass");

// The chat list the main window renders, or null before it is there.
inline ChatListModel *shownChatList(const ProgramOverCore &program)
{
    QQuickItem *list = program.scene.item(road::chatListView);
    return list ? qobject_cast<ChatListModel *>(list->property("chatListModel").value<QObject *>()) : nullptr;
}

// The id of the only chat in the list, 0 while it holds none or more.
inline qint64 onlyChatId(const ProgramOverCore &program)
{
    ChatListModel *model = shownChatList(program);
    if (!model || model->rowCount() != 2)
        return 0;
    return model->index(1, 0).data(ChatListModel::ChatIdRole).value<Int64>();
}

// The rendered row of the only chat in the list, or null.
inline QQuickItem *onlyChatRow(const ProgramOverCore &program)
{
    const qint64 chatId = onlyChatId(program);
    return chatId != 0 ? program.scene.item(road::chatListRow(chatId)) : nullptr;
}

// Waits for the list's only chat, its row rendered with that unread count -> whether it came.
inline bool awaitOnlyRow(const ProgramOverCore &program, int unread, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            QQuickItem *row = onlyChatRow(program);
            return row && row->isVisible() && row->property("unreadCount").toInt() == unread;
        },
        timeoutMs);
}

// The text in the placeholder over an empty chat list, empty while it is hidden.
inline bool showsNoChat(const ProgramOverCore &program)
{
    QQuickItem *placeholder = program.scene.item(road::chatListPlaceholder);
    if (!placeholder || !placeholder->isVisible())
        return false;
    QList<QQuickItem *> items = placeholder->childItems();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (item->isVisible() && item->property("text").toString() == QLatin1String("You don't have any chat"))
            return true;
        items += item->childItems();
    }
    return false;
}

// The profile's files that hold any of the needles as UTF-8 or UTF-16 bytes.
inline QStringList filesHolding(const QString &profile, const QStringList &needles)
{
    QStringList found;
    QDirIterator files(profile, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QString &needle : needles) {
            const QByteArray wide(reinterpret_cast<const char *>(needle.utf16()), needle.size() * 2);
            if (bytes.contains(needle.toUtf8()) || bytes.contains(wide))
                found << file.fileName() + QStringLiteral(": ") + needle;
        }
    }
    return found;
}

// The texts of the open chat's text rows inside the timeline's viewport, top to bottom.
inline QStringList shownTexts(const ProgramOverCore &program)
{
    QQuickItem *timeline = program.scene.item(QStringLiteral("chatWorkspace.timeline"));
    if (!timeline || !timeline->isVisible())
        return {};
    const QRectF viewport = timeline->mapRectToScene(QRectF(0, 0, timeline->width(), timeline->height()));
    QList<QPair<qreal, QString>> rows;
    QList<QQuickItem *> items = timeline->childItems();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == QLatin1String("messageEntryText.text")) {
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (viewport.intersects(box))
                rows.append({box.top(), item->property("messageText").toString()});
        }
        items += item->childItems();
    }
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList texts;
    for (const auto &row : rows)
        texts << row.second;
    return texts;
}

inline QString editorText(const ProgramOverCore &program)
{
    QQuickItem *editor = program.scene.item(QStringLiteral("messageEditor.textArea"));
    return editor ? editor->property("text").toString() : QStringLiteral("<no editor>");
}

// How many of the chat's messages the client holds with that text.
inline int heldTimes(E2eClient &client, qint64 chat, const QString &text)
{
    int times = 0;
    for (const QJsonValue &message : client.list(chat))
        times += message.toObject().value(QStringLiteral("text")).toString() == text ? 1 : 0;
    return times;
}

inline bool sendText(E2eClient &client, qint64 chat, const QString &text)
{
    return !client.command(op("send", {{QStringLiteral("chat"), double(chat)}, {QStringLiteral("text"), text}}))
                .isEmpty();
}

// What every road test class starts from: the service on a fresh state folder, alice signed up
// through a headless client, and a preferences store of the class's own for the window's geometry
// and the user's choices.
class RoadFixture : public QObject
{
protected:
    explicit RoadFixture(const QString &storeName) : store_(storeName, storeName) { }

    // For initTestCase.
    void startServiceAndAlice()
    {
        QVERIFY(store_.isValid());
        QVERIFY2(service_.start(root_.filePath(QStringLiteral("service"))), qPrintable(service_.errorText()));
        alice_ = std::make_unique<E2eClient>(QStringLiteral("alice"), root_.filePath(QStringLiteral("alice")));
        QVERIFY2(!alice_->start(service_.port(), kAnswerMs).isEmpty(), qPrintable(alice_->errorText()));
        QCOMPARE(alice_->signUp(QStringLiteral("alice"), kPassword, kAnswerMs), int(CoreApi::SignInResult::Ok));
    }

    // For cleanupTestCase.
    void stopServiceAndAlice()
    {
        if (alice_)
            alice_->stop();
        service_.stop();
    }

    PreferencesStore store_;
    QTemporaryDir root_;
    zorbel::test::E2eService service_;
    std::unique_ptr<E2eClient> alice_;
};

} // namespace desktop_road_test

using namespace desktop_road_test;

// Each step names itself: a failure says which step and why, and the frame kept on failure carries
// the step's name.
#define STEP(name)                                                                                                     \
    step = QStringLiteral(name);                                                                                       \
    program->grabTag = step
#define CHECK(condition, why) QVERIFY2(condition, qPrintable(step + QStringLiteral(": ") + (why)))
#define CLICK(objectName) CHECK(program->click(QStringLiteral(objectName)), program->failure)
#define PAGE(objectName)                                                                                               \
    CHECK(QTest::qWaitFor([&] { return program->page() == QLatin1String(objectName); }, kAnswerMs),                    \
          QStringLiteral("the page is ") + program->page())
#define TYPE(objectName, text) CHECK(program->type(QStringLiteral(objectName), text), program->failure)
