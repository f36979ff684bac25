#include "test_registry.h"

#include "core/controllers/chatscontroller.h"

#include <QHash>
#include <QtTest>

using CoreApi::ChatsController;

// The avatars the chats controller loads when it comes up: the contacts of the single chats it
// lists first, which the contacts model's cache is keyed by.
class TstChatsWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void contactsOfTheFirstSingleChats_data()
    {
        QTest::addColumn<QList<qint64>>("chats");
        QTest::addColumn<QList<qint64>>("contacts");
        // Chats 1 to 99 are single with contact 100 times the chat; any other chat is not single.
        QTest::newRow("none") << QList<qint64>() << QList<qint64>();
        QTest::newRow("groups and private chats skipped") << QList<qint64> {500, 3, 501, 4} << QList<qint64> {300, 400};
        QList<qint64> twelve;
        QList<qint64> firstTen;
        for (qint64 chat = 1; chat <= 12; ++chat) {
            twelve << chat << 600 + chat;
            if (chat <= 10)
                firstTen << 100 * chat;
        }
        QTest::newRow("ten single chats, however many others") << twelve << firstTen;
        QTest::newRow("list order kept") << QList<qint64> {9, 2, 7} << QList<qint64> {900, 200, 700};
    }

    void contactsOfTheFirstSingleChats()
    {
        QFETCH(QList<qint64>, chats);
        QFETCH(QList<qint64>, contacts);
        const auto mateOf = [](qint64 chatId) {
            return chatId < 100 ? utility::optional<qint64>(100 * chatId) : utility::optional<qint64>();
        };
        QCOMPARE(ChatsController::contactsToWarmUp(chats, mateOf), contacts);
    }
};

ZORBEL_TEST(TstChatsWarmUp)
#include "tst_chats_warm_up.moc"
