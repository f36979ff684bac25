#include "core/core.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/utils/async_utils.h"
#include "core_container_steps.h"
#include "fake_platform.h"
#include "test_registry.h"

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
        int result = -1;
        postSyncCall(model.get(), [&] {
            result = model->sendChatMessage(1, QStringLiteral("hi"), QString(), CoreApi::SendOptions(), nullptr);
        });
        QCOMPARE(result, 3); // not stored

        core->stopCore(CoreApi::OpResultDelegate());
        QVERIFY(!model->isInitialized());
    }
};

ZORBEL_TEST(TstCoreMessagesModel)
#include "tst_core_messages_model.moc"
