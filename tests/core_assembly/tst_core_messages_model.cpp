#include "core/core.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/storages/external_storage_manager.h"
#include "core/utils/async_utils.h"
#include "core_container_steps.h"
#include "fake_platform.h"
#include "test_registry.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using CoreApi::Core;

class TstCoreMessagesModel : public QObject
{
    Q_OBJECT

private slots:
    void theCoreBringsUpTheMessagesModelWithTheContainer()
    {
        QTemporaryDir dir;
        const auto core = std::make_shared<Core>(std::make_shared<FakePlatform>(dir.path()), QString(), 5000);
        const auto model
            = std::dynamic_pointer_cast<UserMessagesModel>(core->member(QStringLiteral("chatsMessagesModel_")));
        QVERIFY(model);
        QCOMPARE(model->thread(), core->cryptoContainer()->thread());

        core->startCore();
        QCOMPARE(createClosedContainer(*core), int(CoreApi::Created));
        QVERIFY(!model->isInitialized());
        QCOMPARE(openContainer(*core), int(CoreApi::Ok));
        QVERIFY(model->isInitialized());
        // No chat is known yet: a text to a chat the chats model does not hold is refused, stored
        // nowhere.
        // Anything but the answer expected, so that a call that never ran fails.
        UserMessagesModel::SendResult result = UserMessagesModel::SendResult::Sent;
        postSyncCall(model.get(), [&] {
            result = model->sendChatMessage(1, QStringLiteral("hi"), QString(), CoreApi::SendOptions(), nullptr);
        });
        QCOMPARE(result, UserMessagesModel::SendResult::NotStored);

        core->stopCore(CoreApi::OpResultDelegate());
        QVERIFY(!model->isInitialized());
    }

    // The pushes the platform stored while the container was closed are taken in once it opens,
    // and the table is emptied, also of a push the service cannot decrypt.
    void theContainerOpenTakesInTheStoredPushes()
    {
        QTemporaryDir dir;
        const auto core = std::make_shared<Core>(std::make_shared<FakePlatform>(dir.path()), QString(), 5000);
        const auto unencrypted = std::dynamic_pointer_cast<ExternalStorageManager>(
            core->member(QStringLiteral("externalStorageManager_")));
        QVERIFY(unencrypted);
        core->startCore();
        QCOMPARE(createClosedContainer(*core), int(CoreApi::Created));
        int pushes = -1;
        const auto countPushes = [&] {
            QSqlQuery count(unencrypted->getSqlDatabase());
            pushes = count.exec(QStringLiteral("SELECT COUNT(*) FROM PushMessages")) && count.next()
                ? count.value(0).toInt()
                : -1;
        };
        postSyncCall(unencrypted.get(), [&] {
            QSqlQuery insert(unencrypted->getSqlDatabase());
            insert.exec(QStringLiteral("INSERT INTO PushMessages(chatId, messageId, timestamp, data) "
                                       "VALUES(700, 9001, 1700000000000, 'cGF5bG9hZA==')"));
            countPushes();
        });
        QCOMPARE(pushes, 1);

        QCOMPARE(openContainer(*core), int(CoreApi::Ok));
        postSyncCall(unencrypted.get(), countPushes);
        QCOMPARE(pushes, 0);

        core->stopCore(CoreApi::OpResultDelegate());
    }
};

ZORBEL_TEST(TstCoreMessagesModel)
#include "tst_core_messages_model.moc"
