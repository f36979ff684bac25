#include "core/core.h"
#include "core/models/chats/chatsmodel.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/storages/chats_local_storage.h"
#include "core/utils/async_utils.h"
#include "core_container_steps.h"
#include "fake_platform.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QtTest>

using CoreApi::Core;

namespace {

constexpr qint64 kServerId = 7001;

} // namespace

class TstCoreChatsModel : public QObject
{
    Q_OBJECT

private slots:
    void theCoreBringsUpTheChatsModelBesideTheContactsAndMessagesModels()
    {
        QTemporaryDir dir;
        const auto core = std::make_shared<Core>(std::make_shared<FakePlatform>(dir.path()), QString(), 5000);
        const auto model = std::dynamic_pointer_cast<ChatsModel>(core->member(QStringLiteral("chatsModel_")));
        QVERIFY(model);
        QCOMPARE(model->thread(), core->cryptoContainer()->thread());
        QVERIFY(std::dynamic_pointer_cast<ContactsModel>(core->member(QStringLiteral("contactsModel_"))));
        const auto messages
            = std::dynamic_pointer_cast<UserMessagesModel>(core->member(QStringLiteral("chatsMessagesModel_")));
        QVERIFY(messages);

        core->startCore();
        QCOMPARE(createClosedContainer(*core), int(CoreApi::Created));
        QVERIFY(!model->isInitialized());
        QCOMPARE(openContainer(*core), int(CoreApi::Ok));
        QVERIFY(model->isInitialized());
        QVERIFY(messages->isInitialized());

        // A group written to the chats storage while the model runs.
        const auto storage = core->storages().chats;
        qint64 stored = 0;
        postSyncCall(storage.get(), [&] {
            ChatsLocalStorageInterface::ChatInfo info;
            info.idOnServer = kServerId;
            info.chatName = QStringLiteral("Team");
            if (!storage->addNewGroupChat(info, &stored)
                || !storage->addMembersToChat(stored, {{1, CoreApi::ChatMemberRole::Admin, QString()}}))
                stored = 0;
        });
        QVERIFY(stored != 0);
        core->stopCore(CoreApi::OpResultDelegate());
        QVERIFY(!model->isInitialized());

        // The next start loads it, and the messages model reaches it through its resolver.
        core->startCore();
        QCOMPARE(openContainer(*core), int(CoreApi::Ok));
        QVERIFY(model->isInitialized());
        qint64 found = 0;
        QString name;
        postSyncCall(model.get(), [&] {
            model->getChatId(kServerId, found);
            model->getChatName(found, name);
        });
        QCOMPARE(found, stored);
        QCOMPARE(name, QStringLiteral("Team"));
        // Anything but the answer expected, so that a call that never ran fails.
        UserMessagesModel::SendResult sent = UserMessagesModel::SendResult::NotStored;
        postSyncCall(messages.get(), [&] {
            sent = messages->sendChatMessage(found, QStringLiteral("hi"), QString(), CoreApi::SendOptions(), nullptr);
        });
        QCOMPARE(sent, UserMessagesModel::SendResult::Sent); // stored and queued: the chat has its server id
        core->stopCore(CoreApi::OpResultDelegate());
        QVERIFY(!model->isInitialized());
    }
};

ZORBEL_TEST(TstCoreChatsModel)
#include "tst_core_chats_model.moc"
