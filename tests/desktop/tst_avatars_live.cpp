/*
 * Runs avatar pictures from a published card down to screen pixels and compares colours to tell
 * which picture was drawn. A second client signs up and gets its card and big avatar through
 * service commands, then messages the signed-in account so that a chat row appears. The chat test
 * reads the contact's id from that message and leaves it for the contact test, so the test slots
 * depend on their order. Rows are checked in a grabbed window frame, while the contact and file
 * kinds are asked straight from the image provider on a separate thread.
 */
#include "desktop_test_kit.h"
#include "hold_for_a_look.h"
#include "main_window_scene.h"
#include "models/chatlist/chat_list_model.h"
#include "preferences_store.h"
#include "qmlhost/async_image_provider.h"
#include "qmlhost/async_image_response.h"
#include "registered_core_repositories.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/file_repository.h"
#include "services/chat_service.h"
#include "services/contact_service.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "signed_in_core.h"
#include "test_pictures.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/api/contactsserverapi/vcard.h"
#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/files_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPainter>
#include <QQuickItem>
#include <QQuickTextureFactory>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace avatars_live_test {

using zorbel::test::op;

const QString kLogin = QStringLiteral("avaface");
// Also the key by which the chat row is found, so no other chat in the list may carry this name.
const QString kName = QStringLiteral("Ava Face");
const QString kGroup = QStringLiteral("Pictured group");
// The two pictures' colours, far from any colour of the generated initials' palette.
const QColor kPersonColour(20, 140, 120);
const QColor kGroupColour(230, 120, 20);

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray portrait(int side, const QColor &colour, bool group)
{
    return test_pictures::portraitPng(side, colour, group);
}

// Each channel may differ by up to 23, which leaves room for scaling and smoothing. The two test
// colours stay far apart: their reds, 20 and 230, differ by 210.
bool sameColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// Null when the view is not there or its property holds another type, so callers check it before
// use.
ChatListModel *listModel(const MainWindowScene &main)
{
    QQuickItem *list = main.item(road::chatListView);
    return list ? qobject_cast<ChatListModel *>(list->property("chatListModel").value<QObject *>()) : nullptr;
}

// Starts at row 1 because row 0 is not counted as a chat, the same rule shownRows follows. The
// first match wins, and 0 means no such chat yet, which lets callers poll until the row arrives.
qint64 chatNamed(const ChatListModel &model, const QString &name)
{
    for (int row = 1; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data(ChatListModel::ChatNameRole).toString() == name)
            return index.data(ChatListModel::ChatIdRole).value<Int64>();
    }
    return 0;
}

// With two chats the model has three rows, and this gives 2.
int shownRows(const ChatListModel &model)
{
    return model.rowCount() - 1;
}

// What a row's avatar shows: its picture and whether the initials are hidden.
struct RowAvatar
{
    QQuickItem *avatar = nullptr;
    bool pictureShown = false;
    bool initialsHidden = false;
    QString source;
};

// A row or avatar part that does not exist yet gives the default value, with a null avatar and
// pictureShown false. That makes it usable in a polling check, but avatar may be used only once
// pictureShown is true.
RowAvatar rowAvatar(const MainWindowScene &main, qint64 chatId)
{
    RowAvatar shown;
    QQuickItem *row = main.item(road::chatListRow(chatId));
    QQuickItem *image = row ? row->findChild<QQuickItem *>(QStringLiteral("avatar.image")) : nullptr;
    QQuickItem *generated = row ? row->findChild<QQuickItem *>(QStringLiteral("avatar.generated")) : nullptr;
    if (!image || !generated)
        return shown;
    shown.avatar = image->parentItem();
    shown.pictureShown = shown.avatar->property("imageShown").toBool();
    shown.initialsHidden = !generated->isVisible();
    shown.source = image->property("source").toUrl().toString();
    return shown;
}

// The colour of the window's frame at a point of the item, in the item's own coordinates.
QColor colourAt(const QImage &frame, QQuickItem *item, QPointF at)
{
    // The item's coordinates are logical while the frame is in device pixels. At a ratio of 2 a
    // scene point of (10, 4) is read from pixel (20, 8). The frame has to start at the window's
    // own origin for this to hold.
    const QPointF point = item->mapToScene(at) * frame.devicePixelRatio();
    return frame.pixelColor(point.toPoint());
}

// The chat and contact services over the core, handed out as the root does.
class CoreServices
{
public:
    // The factories hold the core weakly, so the services don't prolong its life; once it is gone
    // they give a null manager.
    explicit CoreServices(const std::shared_ptr<CoreApi::ApiGeneratedInterface> &api)
        : chats_([weak = std::weak_ptr<CoreApi::ApiGeneratedInterface>(api)] {
            const auto root = weak.lock();
            return root ? root->createChatsManager() : nullptr;
        })
        , contacts_(
              [weak = std::weak_ptr<CoreApi::ApiGeneratedInterface>(api)] {
                  const auto root = weak.lock();
                  return root ? root->createContactsManager() : nullptr;
              },
              &features_)
    {
        // The functions capture this object's address, so it must stay in place for as long as
        // they are set.
        ClientRoot::set({[this] { return &chats_; }, {}, {}, {}, {}, {}, [this] { return &contacts_; }});
    }
    // Clears the root before the members are destroyed, so it can't hand out a pointer to a dead
    // service.
    ~CoreServices() { ClientRoot::clear(); }

    // A copy would leave the root pointing at the first object's services, and either destructor
    // would clear the root for both.
    CoreServices(const CoreServices &) = delete;
    CoreServices &operator=(const CoreServices &) = delete;

private:
    // Declared ahead of the contact service, which is given its address: members are built in this
    // order and destroyed in reverse, so the flags outlive their user.
    ClientFeatures features_;
    ChatService chats_;
    ContactService contacts_;
};

bool frameDrawn(const MainWindowScene &main)
{
    // The spy is in place before the update is asked for, so the swap can't slip by unseen. False
    // means no frame came in time.
    QSignalSpy swapped(main.window(), &QQuickWindow::frameSwapped);
    main.window()->update();
    return swapped.wait(SignedInCore::kAnswerMs);
}

// One picture asked of the provider as the engine asks, on a loader thread of its own.
QImage picture(const QString &id, const QSize &size, QString &error)
{
    QThread loader;
    loader.start();
    // Exists only to have the loader as its thread, so that calls made through it run there.
    QObject context;
    context.moveToThread(&loader);
    AsyncImageProvider provider;
    QQuickImageResponse *response = nullptr;
    // Counted on this thread: the response finishes on the loader's, where a spy would be written
    // while this thread waits on it. Connected as it is made, so an answer given at once counts.
    QObject here;
    bool finished = false;
    invokeBlocking(&context, [&] {
        response = provider.requestImageResponse(id, size);
        QObject::connect(
            response, &QQuickImageResponse::finished, &here, [&finished] { finished = true; }, Qt::QueuedConnection);
    });
    // The wait runs this thread's event loop, which the queued connection needs to deliver the
    // signal. On a timeout the image stays null and the error is set here, as the block below is
    // skipped.
    if (!QTest::qWaitFor([&finished] { return finished; }, SignedInCore::kAnswerMs))
        error = QStringLiteral("no answer");
    QImage image;
    if (finished) {
        // Taken on the loader's thread, as the engine takes it.
        std::unique_ptr<QQuickTextureFactory> factory;
        invokeBlocking(&context, [&] {
            error = response->errorString();
            factory.reset(response->textureFactory());
        });
        image = factory ? factory->image() : QImage();
    }
    // Deleted on the thread that made it, with or without an answer, and while that thread's event
    // loop still runs. Only then may the loader quit, and it is waited for because destroying a
    // running QThread aborts the program.
    invokeBlocking(&context, [response] { delete response; });
    loader.quit();
    loader.wait();
    return image;
}

} // namespace avatars_live_test

// Pictures over the real core, the test service and the real QML: a person's avatar published on
// the service and a group made with one show in their chat rows, round and without initials; the
// contact's avatar loads through the "contact" kind and a container file's thumbnail through "file".
class TstAvatarsLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        using namespace avatars_live_test;
        store_ = std::make_unique<PreferencesStore>("avatars-live"_s, "avatars-live"_s);
        core_ = std::make_unique<SignedInCore>();
        QVERIFY2(core_->bringUp(), qPrintable(core_->failure()));
        ava_ = core_->signedUpClient(kLogin);
        QVERIFY2(ava_, qPrintable(core_->failure()));
        // Ava's card with a name and a small avatar, and her big avatar, as she would publish them.
        QJsonObject state;
        // The account is picked out by its login. If none matches, state stays empty and the check
        // below stops the test run here.
        for (const QJsonValue &user : core_->service().command(op("accounts_state")).value("users"_s).toArray()) {
            if (user.toObject().value("credential"_s).toString() == kLogin)
                state = user.toObject();
        }
        QVERIFY(!state.isEmpty());
        // Starts from the card the account already has, so that only the name and the small avatar
        // are replaced.
        zorbel::vcard::VCard card
            = zorbel::vcard::parse(QByteArray::fromHex(state.value("vcard"_s).toString().toLatin1()), false);
        card.name = kName;
        card.smallAvatar = portrait(120, kPersonColour, false);
        const QJsonObject scripted
            = core_->service().command(op("user",
                                          {{"login"_s, kLogin},
                                           {"vcard"_s, hex(zorbel::vcard::pack(card))},
                                           {"avatar"_s, hex(portrait(512, kPersonColour, false))}}));
        // A reply without a user hash counts as a failed command, and the service's own error text
        // is shown.
        QVERIFY2(!scripted.value("user_hash"_s).toString().isEmpty(), qPrintable(core_->service().errorText()));
    }

    void cleanupTestCase()
    {
        // Qt Test calls this even when the setup failed, so the client may be null. It is stopped
        // while the core that brought up the service still exists, and the preferences store goes
        // last, in reverse order of creation.
        if (ava_)
            ava_->stop();
        ava_.reset();
        core_.reset();
        store_.reset();
    }

    // Ava's message brings up her chat, the group is then created with her in it, and both rows go
    // through the same pixel checks. The theme is switched at the end to see that both pictures
    // survive it.
    void personAndGroupAvatarsInTheChatList()
    {
        using namespace avatars_live_test;
        const auto api = core_->api();
        const RegisteredCoreRepositories repositories(api);
        const CoreServices services(api);
        MainWindowScene main;
        QVERIFY(main.exposed());
        ChatListModel *model = listModel(main);
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(model->isInitialized(), SignedInCore::kAnswerMs);

        const qint64 avasChat = ava_->openChat(core_->login());
        QVERIFY2(avasChat != 0, qPrintable(ava_->errorText()));
        QVERIFY(!ava_->command(op("send", {{"chat"_s, double(avasChat)}, {"text"_s, "a picture of me"_s}})).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(chatNamed(*model, kName) != 0, zorbel::test::kStallMs);
        const qint64 personChat = chatNamed(*model, kName);

        // The account's own group, made with its picture, with Ava in it.
        const auto chats = api->createChatsManager();
        qint64 avaId = 0;
        // The sender of the chat's last message is Ava as long as her message is still the last,
        // which is why her id is read before anything else is sent.
        postSyncCall(chats.get(), [&] {
            const CoreApi::Int64Result last = chats->getChatLastMessageId(personChat);
            avaId = chats->getMessageContactId(last.value).value;
        });
        QVERIFY(avaId != 0);
        postSyncCall(chats.get(), [&] {
            chats->requestCreateGroupChatWithAvatarV2({avaId}, kGroup, portrait(512, kGroupColour, true),
                                                      portrait(120, kGroupColour, true));
        });
        QTRY_VERIFY_WITH_TIMEOUT(chatNamed(*model, kGroup) != 0, zorbel::test::kStallMs);
        const qint64 groupChat = chatNamed(*model, kGroup);
        // The newer chat on top, once the rows have moved into place.
        QTRY_VERIFY(main.item(road::chatListRow(personChat)) && main.item(road::chatListRow(groupChat)));
        QQuickItem *groupRow = main.item(road::chatListRow(groupChat));
        // The person's row must begin exactly where the group's ends: with the group at y 0 and a
        // height of 60, at 60. It is polled because the rows may still be moving.
        QTRY_COMPARE(main.item(road::chatListRow(personChat))->y(), groupRow->y() + groupRow->height());

        for (const auto &[chatId, colour] : {std::pair {personChat, kPersonColour}, {groupChat, kGroupColour}}) {
            QTRY_VERIFY_WITH_TIMEOUT(rowAvatar(main, chatId).pictureShown, SignedInCore::kAnswerMs);
            const RowAvatar shown = rowAvatar(main, chatId);
            QVERIFY(shown.initialsHidden);
            QVERIFY2(shown.source.startsWith("image://zorbel/chat?"_s), qPrintable(shown.source));
            QVERIFY2(shown.source.contains("width="_s) && shown.source.contains("radius="_s), qPrintable(shown.source));
            // The property can say the picture is shown before it has been painted, so a fresh
            // frame is awaited ahead of the grab.
            QVERIFY(frameDrawn(main));
            // What the screen shows: the window's own grab is empty on the offscreen platform.
            const QImage frame = main.window()->screen()->grabWindow(main.window()->winId()).toImage();
            // For a side of 50 the centre is (25, 25) and the radius 25. The point (25, 4) is 21
            // from the centre and so inside the circle, while (1, 1) is about 34 away and outside
            // it.
            const qreal side = shown.avatar->width();
            // Its own colour near the top edge's middle, the row's background in the corner: a
            // round picture, not the letters.
            const QColor top = colourAt(frame, shown.avatar, {side / 2, side * 0.08});
            QVERIFY2(sameColour(top, colour), qPrintable(top.name()));
            QVERIFY(!sameColour(colourAt(frame, shown.avatar, {1, 1}), colour));
        }
        // Both chats and nothing else: a duplicate row for either would show up here.
        QCOMPARE(shownRows(*model), 2);
        holdForALook("light"_s);
        main.settings().setTheme("dark"_s);
        QVERIFY(frameDrawn(main));
        QVERIFY(rowAvatar(main, personChat).pictureShown && rowAvatar(main, groupChat).pictureShown);
        holdForALook("dark"_s);
        main.settings().setTheme("light"_s);
        // Kept for the next test, and reached only if every check above passed.
        contactId_ = avaId;
    }

    void contactKindLoadsThePublishedAvatar()
    {
        using namespace avatars_live_test;
        // Qt Test runs the slots in the order they are declared; run alone, or after a failure in
        // the chat list test, this one stops here.
        QVERIFY(contactId_ != 0);
        const CoreServices services(core_->api());
        QString error;
        // Wider than the small avatar: the big one, cut and rounded.
        const QImage big = picture("contact?id=%1&width=100&radius=50"_s.arg(contactId_), QSize(200, 200), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(big.size(), QSize(200, 200));
        QCOMPARE(qAlpha(big.pixel(0, 0)), 0);
        // A radius of half the width gives a circle, here 100 pixels in radius around (100, 100).
        // This point is 90 from the centre and so just inside the left edge, while the corner
        // checked above lies outside and must be transparent.
        QVERIFY(sameColour(big.pixelColor(10, 100), kPersonColour));
    }

    // The file is stored in the group's colour and its thumbnail in the person's, so the colour
    // that comes back tells which of the two was served.
    void fileKindLoadsAContainerFilesThumbnail()
    {
        using namespace avatars_live_test;
        const auto api = core_->api();
        const auto files = api->createFilesManager();
        QVERIFY(files);
        const QString path = "/.chats/77/picture.png"_s;
        bool stored = false;
        postSyncCall(files.get(), [&] {
            // The parent comes first, since the second directory lies inside it.
            for (const QString &dir : {"/.chats"_s, "/.chats/77"_s}) {
                if (!files->pathExist(dir))
                    files->createDirectory(dir);
            }
            const auto file = files->getFile(path);
            // The chain stops at the first step that fails and leaves stored false. The thumbnail
            // is set only after the file has been written and closed.
            stored = file && file->open(CoreApi::FileOpenWrite) == CoreApi::FileSuccess
                && file->write(portrait(300, kGroupColour, true)) == CoreApi::FileSuccess
                && file->close() == CoreApi::FileSuccess
                && files->setThumbnail(path, portrait(64, kPersonColour, false));
        });
        QVERIFY(stored);
        // The registry owns the repository and deletes it when it is unregistered, so the pointer
        // fetched from it below is not to be deleted here.
        Registry::registerObject<IFileRepository>(new FileRepository(api));
        qint64 fileId = 0;
        QObject receiver;
        static_cast<FileRepository *>(Registry::object<IFileRepository>())
            ->requestFileInfoList(FileRepository::makeContainerChatDirectory(77), CoreApi::FileListSelectType::All,
                                  CoreApi::FileListSortType::Name, Qt::DescendingOrder,
                                  {&receiver,
                                   [&](QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder,
                                       QList<CoreApi::FileInfo> records) {
                                       for (const CoreApi::FileInfo &record : records)
                                           if (record.name == "picture.png"_s)
                                               fileId = record.id;
                                   }});
        QTRY_VERIFY_WITH_TIMEOUT(fileId != 0, SignedInCore::kAnswerMs);
        QString error;
        const QImage thumbnail = picture("file?id=%1&width=48&radius=8"_s.arg(fileId), QSize(48, 48), error);
        // Done before the checks that follow, because a failing one returns from the test at once
        // and would leave the repository registered.
        Registry::unregisterObject<IFileRepository>();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(thumbnail.size(), QSize(48, 48));
        QCOMPARE(qAlpha(thumbnail.pixel(0, 0)), 0);
        // The middle of the top edge is clear of the rounding, which with a radius of 8 touches
        // only the corners.
        QVERIFY(sameColour(thumbnail.pixelColor(24, 4), kPersonColour));
    }

private:
    std::unique_ptr<PreferencesStore> store_;
    std::unique_ptr<SignedInCore> core_;
    std::unique_ptr<zorbel::test::E2eClient> ava_;
    // Zero until the chat list test has passed.
    qint64 contactId_ = 0;
};

ZORBEL_TEST(TstAvatarsLive)
#include "tst_avatars_live.moc"
