/*
 * Exercises the contact backup end to end on a live core: a backup is requested through the chats
 * API, arrives as a file message in the private chat, and is restored by that message's id.
 * Results are checked against two views of the contacts, the stored list and the contacts model,
 * because a restore has to reach both. Failing packs and sends go through a short-lived controller
 * built over the same services with one of them swapped. Core objects are used inside onCore, and
 * the helpers hand results out through captured locals, so they need onCore to have run the lambda
 * before it returns. The session and its contacts outlive a single test, so each test takes its
 * own snapshots instead of expecting set lists.
 */
#include "test_registry.h"
#include "tst_chats_events_support.h"

#include "core/controllers/chatscontroller.h"
#include "core/core.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/models/calls/call_history_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/state_dispatcher.h"
#include "core/storages/local_contacts_storage_interface.h"
#include "core/storages/storage_packer.h"
#include "core/storages/storage_restorer.h"

#include <QtTest>

#include <algorithm>

using CoreApi::RestoreBackupResult;
using CoreApi::SendBackupResult;
using zorbel::test::ChatsSession;
using zorbel::test::kStallMs;
using zorbel::test::ServiceCoreFixture;

namespace {

// Writes the start of a backup and fails, as a packer cut off by a failing write does.
class HalfPacker : public StoragePacker
{
public:
    // Neither base argument matters to getPack below, which only uses the file it is handed.
    explicit HalfPacker(QSqlDatabase database) : StoragePacker(nullptr, database) { }

    // Some bytes have to be written before the false return: the backup file then already exists
    // with content, and the controller has something to clear away. aFailedPackLeavesNoFile checks
    // that it does.
    bool getPack(CoreApi::FileGeneratedInterface &file) override
    {
        file.write(QByteArrayLiteral("ZBCONTBK and no more"));
        return false;
    }
};

// The type that marks a message as a backup. sendBackup's messages are compared with it, and
// writeBackupFile puts it on handmade files so that a damaged one is still taken for a backup.
const QByteArray kBackupKind = QByteArrayLiteral("com.zorbel.backup");

// What one call answered through the backup signals.
struct BackupAnswers
{
    // Answers are kept as ints in the order they came. A list shows more than a single value
    // would: no answer gives an empty list and a doubled one gives two entries, and both fail a
    // comparison with a one-element list.
    QList<int> sent;
    QList<int> restored;
};

} // namespace

// The contact backup through alice's chats API: packed into a file message of her own chat and
// restored from it, over the real packer, restorer and container.
class TstChatsBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        chats_ = session_->chats();
        // The cast gives the same object by its concrete class, which the tests need in order to
        // call setBackupClock.
        controller_ = std::dynamic_pointer_cast<CoreApi::ChatsController>(chats_);
        QVERIFY(controller_);
        const std::shared_ptr<ContactsModel> contacts = session_->contactsModel();
        qint64 dora = 0;
        session_->onCore([&] {
            contacts->addNewContact({{CoreApi::CredentialType::Username, QStringLiteral("dora")}}, true, dora);
            contacts->updateContactNameStrings(dora, QStringLiteral("Dora Backup"), QString(), true);
        });
        // Checked out here and not in the lambda, since QVERIFY returns only from the function it
        // stands in. The id stays 0 when the contact was not added.
        QVERIFY(dora != 0);
    }

    // The backups' uploads end before the core goes down: none is cut off on its way.
    void cleanupTestCase()
    {
        // Both chats are asked, because aBackupOutsideTheOwnChatIsRefused sends a file into the
        // chat with bob as well. The wait keeps the event loop running between polls and gives up
        // after three stall periods.
        const std::shared_ptr<UserMessagesModel> messages = session_->messagesModel();
        const bool sent = QTest::qWaitFor(
            [&] {
                QList<qint64> sending;
                session_->onCore([&] {
                    messages->getChatSendingMessages(session_->privateChat(), sending);
                    messages->getChatSendingMessages(session_->aliceChat(), sending);
                });
                return sending.isEmpty();
            },
            3 * kStallMs);
        QVERIFY(sent);
    }

    void cleanup()
    {
        // Qt Test runs this after each test and each data row, failed ones included, so the clock
        // set by twoBackupsInOneSecondKeepBoth cannot name the backups of whatever runs next.
        session_->onCore([&] { controller_->setBackupClock(nullptr); });
    }

    void aRestoredBackupBringsARemovedContactBack()
    {
        // Both snapshots are taken with Dora present and compared whole after the restore. That
        // catches a restore that loses or doubles some other contact, not just one that leaves
        // Dora out.
        const QStringList before = contactNames();
        QVERIFY(before.contains(QStringLiteral("Dora Backup")));
        const QStringList shown = modelContactNames();
        QVERIFY(shown.contains(QStringLiteral("Dora Backup")));
        const qint64 backup = sendBackup();
        QVERIFY(backup != 0);
        QCOMPARE(session_->textOf(backup), QString());
        QCOMPARE(session_->mimeTypeOf(backup), kBackupKind);
        QVERIFY(awaitContentPresent(backup));

        removeDora();
        QVERIFY(!contactNames().contains(QStringLiteral("Dora Backup")));
        QVERIFY(!modelContactNames().contains(QStringLiteral("Dora Backup")));
        // Created after the removal, so it counts only what the restore itself announces.
        QSignalSpy added(session_->contactsModel().get(), &ContactsModelInterface::callbackContactAdded);
        QCOMPARE(restore(backup), (QList<int> {int(RestoreBackupResult::Ok)}));
        QCOMPARE(contactNames(), before);
        // The model shows her at once, as the contact list hears of an added contact.
        QCOMPARE(modelContactNames(), shown);
        // One announcement and no more: contacts that were there all along must not be reported as
        // added. The signal's first argument is the contact's id, which is looked up here because
        // the id Dora had before may no longer be hers.
        QCOMPARE(added.count(), 1);
        QString name;
        session_->onCore([&] { session_->contactsModel()->getContactName(added.first().first().toLongLong(), name); });
        QCOMPARE(name, QStringLiteral("Dora Backup"));
    }

    void aDamagedBackupRestoresNothing_data()
    {
        // The values are matched by name in the test, where "foreign" is what the final else
        // stands for. A new kind of damage needs its own branch there, or it runs as foreign
        // bytes.
        QTest::addColumn<QString>("damage");
        QTest::newRow("a byte changed") << "changed";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("foreign bytes") << "foreign";
        QTest::newRow("empty") << "empty";
    }

    void aDamagedBackupRestoresNothing()
    {
        QFETCH(QString, damage);
        // A good backup supplies the bytes. The damage is done to a copy that is sent as a message
        // of its own, so the restore meets a regular backup message whose content alone is wrong.
        const qint64 backup = sendBackup();
        QVERIFY(backup != 0 && awaitContentPresent(backup));
        QByteArray bytes = readFile(contentFileOf(backup));
        QVERIFY(bytes.size() > 64);
        // Flipping the lowest bit guarantees that the byte differs and leaves the size as it was.
        // For 90 bytes, "changed" alters byte 45 and "truncated" leaves 60. The foreign filling
        // also keeps the size, so there only the content can give it away.
        if (damage == QLatin1String("changed"))
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
        else if (damage == QLatin1String("truncated"))
            bytes.chop(bytes.size() / 3);
        else if (damage == QLatin1String("empty"))
            bytes.clear();
        else
            bytes = QByteArray(bytes.size(), '\x5a');
        // Through the container's file system, as a backup message of the own chat.
        const QString path = writeBackupFile(bytes);
        QVERIFY(!path.isEmpty());
        // The ids present before the send are what lets awaitNewMessage tell the new message from
        // the older ones.
        const QList<qint64> known = session_->messagesOf(session_->privateChat());
        session_->onCore([&] { chats_->sendChatMessageWithFile(session_->privateChat(), path, QString()); });
        const qint64 damaged = session_->awaitNewMessage(session_->privateChat(), known);
        QVERIFY(damaged != 0);
        QCOMPARE(session_->mimeTypeOf(damaged), kBackupKind);
        QVERIFY(awaitContentPresent(damaged));

        removeDora();
        const QStringList before = contactNames();
        const QStringList shown = modelContactNames();
        QSignalSpy added(session_->contactsModel().get(), &ContactsModelInterface::callbackContactAdded);
        // The error has to be the single answer, and neither view may have moved: a restore that
        // applied part of the pack before noticing the damage would fail the checks that follow.
        QCOMPARE(restore(damaged), (QList<int> {int(RestoreBackupResult::RestoreError)}));
        QCOMPARE(contactNames(), before);
        QCOMPARE(modelContactNames(), shown);
        QCOMPARE(added.count(), 0);
    }

    void aBackupOutsideTheOwnChatIsRefused()
    {
        const qint64 own = sendBackup();
        QVERIFY(own != 0 && awaitContentPresent(own));
        // The same file in the chat with bob: present here, of the backup's type, and not the
        // user's own chat.
        const QList<qint64> known = session_->messagesOf(session_->aliceChat());
        // The own message's file is sent again by its path, and its type goes with it, as the
        // check on the mime type confirms. The chat is then the one thing left to refuse it for.
        const QString path = contentFileOf(own);
        session_->onCore([&] { chats_->sendChatMessageWithFile(session_->aliceChat(), path, QString()); });
        const qint64 elsewhere = session_->awaitNewMessage(session_->aliceChat(), known);
        QVERIFY(elsewhere != 0);
        QCOMPARE(session_->mimeTypeOf(elsewhere), kBackupKind);
        QVERIFY(awaitContentPresent(elsewhere));

        removeDora();
        const QStringList before = contactNames();
        QCOMPARE(restore(elsewhere), (QList<int> {int(RestoreBackupResult::NotBackupMessage)}));
        QCOMPARE(contactNames(), before);
    }

    void aFailedPackLeavesNoFile()
    {
        // A set clock makes the file name predictable: 2026-03-04T05:06:07 becomes
        // /.backup_04_03_26_05_06_07, with day, month and two-digit year first and the time after.
        // Otherwise the test could not name the file that has to be gone.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07"), Qt::ISODate);
        const QList<qint64> known = session_->messagesOf(session_->privateChat());
        const auto container = session_->fixture().member<CryptoContainerInterface>("cryptoContainer_");
        std::shared_ptr<StoragePackerInterface> packer;
        // Made on the core's thread, because it takes the container's database and Qt allows a
        // connection to be used only from the thread that created it. The reference is dropped
        // there too at the end.
        session_->onCore([&] { packer = std::make_shared<HalfPacker>(container->getSqlDatabase()); });
        QCOMPARE(backupThrough(now, packer, nullptr), (QList<int> {int(SendBackupResult::PackError)}));
        QVERIFY(!fileExists(QStringLiteral("/.backup_04_03_26_05_06_07")));
        QCOMPARE(session_->messagesOf(session_->privateChat()), known);
        session_->onCore([&] { packer.reset(); });
    }

    void aRefusedSendIsNoSuccess()
    {
        // One second later than in aFailedPackLeavesNoFile, so the two tests look for different
        // file names. Packing succeeds here with the core's own packer, and only the send is
        // turned down.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-04T05:06:08"), Qt::ISODate);
        // A messages model that knows no chat stores nothing.
        std::shared_ptr<UserMessagesModelInterface> refusing;
        session_->onCore([&] {
            refusing = std::make_shared<UserMessagesModel>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, LazyPtr<ChatInfoInterface>(), nullptr);
        });
        QCOMPARE(backupThrough(now, nullptr, refusing), (QList<int> {int(SendBackupResult::SendError)}));
        // No message carries it: it is not left behind either.
        QVERIFY(!fileExists(QStringLiteral("/.backup_04_03_26_05_06_08")));
        session_->onCore([&] { refusing.reset(); });
    }

    void twoBackupsInOneSecondKeepBoth()
    {
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-05-06T07:08:09"), Qt::ISODate);
        // The clock captures the time by value, since it stays installed until cleanup, after this
        // function's locals are gone.
        session_->onCore([&] { controller_->setBackupClock([now] { return now; }); });
        const qint64 first = sendBackup();
        const qint64 second = sendBackup();
        QVERIFY(first != 0 && second != 0);
        const QString firstFile = contentFileOf(first);
        const QString secondFile = contentFileOf(second);
        QCOMPARE(firstFile, QStringLiteral("/.backup_06_05_26_07_08_09"));
        // The second backup finds the dated name taken and must move to another one. Had it
        // written over the first file, both messages would point at the same content.
        QVERIFY(secondFile != firstFile);
        QVERIFY(fileExists(firstFile) && fileExists(secondFile));
        QVERIFY(awaitContentPresent(first));
        QCOMPARE(restore(first), (QList<int> {int(RestoreBackupResult::Ok)}));
    }

private:
    // A backup through a controller of its own over the core's services, with the packer or the
    // messages model replaced where given -> what it answered. The controller is not initialized:
    // it takes no events, and the call runs all the same.
    QList<int> backupThrough(const QDateTime &now, std::shared_ptr<StoragePackerInterface> packer,
                             std::shared_ptr<UserMessagesModelInterface> messages)
    {
        ServiceCoreFixture &fixture = session_->fixture();
        QList<int> sent;
        // The controller lives only inside this lambda, so just the answers given before
        // requestSendBackup returns are collected. The connection has no context object and
        // therefore runs directly in the emitting thread, while the test waits.
        session_->onCore([&] {
            CoreApi::ChatsController controller(
                nullptr, nullptr, nullptr, fixture.member<ContactsModelInterface>("contactsModel_"),
                fixture.member<ContactIdHashConverterInterface>("contactsModel_"),
                fixture.member<ChatsModelInterface>("chatsModel_"),
                messages ? messages : fixture.member<UserMessagesModelInterface>("chatsMessagesModel_"),
                fixture.member<CryptoContainerInterface>("cryptoContainer_"),
                fixture.member<CallHistoryInterface>("callModel_"), packer ? packer : fixture.core()->storages().packer,
                fixture.core()->storages().restorer, fixture.core()->stateDispatcher());
            controller.setBackupClock([now] { return now; });
            QObject::connect(&controller, &CoreApi::ChatsGeneratedInterface::callbackSendBackupResult,
                             [&](SendBackupResult result) { sent << int(result); });
            controller.requestSendBackup();
        });
        return sent;
    }

    BackupAnswers requestBackup()
    {
        // The direct connection fills the list during the call itself; a queued one would still be
        // waiting for the event loop at the return. The context is declared after the answers and
        // so destroyed first, which ends the connection before the list it writes to goes away.
        BackupAnswers answers;
        QObject context;
        connect(
            chats_.get(), &CoreApi::ChatsGeneratedInterface::callbackSendBackupResult, &context,
            [&](SendBackupResult result) { answers.sent << int(result); }, Qt::DirectConnection);
        session_->onCore([&] { chats_->requestSendBackup(); });
        return answers;
    }

    // A backup sent into alice's own chat -> its message, 0 when it was not answered Ok.
    qint64 sendBackup()
    {
        const QList<qint64> known = session_->messagesOf(session_->privateChat());
        // Anything but a single Ok counts as failure: no answer, an error, or two answers.
        if (requestBackup().sent != QList<int> {int(SendBackupResult::Ok)})
            return 0;
        return session_->awaitNewMessage(session_->privateChat(), known);
    }

    QList<int> restore(qint64 messageId)
    {
        // Collected as in requestBackup. An empty list means that nothing was answered during the
        // call.
        QList<int> restored;
        QObject context;
        connect(
            chats_.get(), &CoreApi::ChatsGeneratedInterface::callbackRestoreBackupResult, &context,
            [&](RestoreBackupResult result) { restored << int(result); }, Qt::DirectConnection);
        session_->onCore([&] { chats_->requestRestoreBackup(messageId); });
        return restored;
    }

    bool awaitContentPresent(qint64 messageId)
    {
        // The state is asked afresh on each poll, and two of its values count as present. False
        // means that neither was seen within the stall time.
        return QTest::qWaitFor(
            [&] {
                CoreApi::MessageContentStateResult state;
                session_->onCore([&] { state = chats_->getMessageContentState(messageId); });
                return state.value == CoreApi::MessageContentState::Available
                    || state.value == CoreApi::MessageContentState::AvailableForUpload;
            },
            kStallMs);
    }

    QString contentFileOf(qint64 messageId)
    {
        // The name is a path inside the container, the form that readFile, fileExists and
        // sendChatMessageWithFile take.
        CoreApi::StringResult name;
        session_->onCore([&] { name = chats_->getMessageContentFileName(messageId); });
        return name.value;
    }

    QByteArray readFile(const QString &path)
    {
        const std::shared_ptr<CoreApi::CryptoContainer> container = session_->container();
        QByteArray bytes;
        session_->onCore([&] {
            // A file that cannot be had or opened gives an empty array, and a read that fails
            // midway gives what was read so far. Chunks are up to 65536 bytes, and an empty one
            // marks the end.
            std::unique_ptr<CoreApi::FileGeneratedInterface> file = container->getFileDescriptor(path);
            if (!file || file->open(CoreApi::FileOpenRead) != CoreApi::FileSuccess)
                return;
            for (CoreApi::FileByteArrayResult chunk = file->read(1 << 16);
                 chunk.result == CoreApi::FileSuccess && !chunk.data.isEmpty(); chunk = file->read(1 << 16))
                bytes += chunk.data;
            file->close();
        });
        return bytes;
    }

    QString writeBackupFile(const QByteArray &bytes)
    {
        const std::shared_ptr<CoreApi::CryptoContainer> container = session_->container();
        QString written;
        session_->onCore([&] {
            // The name given here is only a proposal: each data row writes a file, so the unique
            // name actually used is read back after closing. A step that fails leaves the returned
            // path empty.
            std::unique_ptr<CoreApi::FileGeneratedInterface> file
                = container->getFileDescriptor(QStringLiteral("/.backup_damaged"));
            if (!file)
                return;
            file->setFileType(QString::fromLatin1(kBackupKind));
            if (file->openForWriteWithUniqueName() != CoreApi::FileSuccess || file->write(bytes) != CoreApi::FileSuccess
                || file->close() != CoreApi::FileSuccess)
                return;
            written = file->fileName();
        });
        return written;
    }

    bool fileExists(const QString &path)
    {
        const std::shared_ptr<CoreApi::CryptoContainer> container = session_->container();
        bool exists = false;
        session_->onCore([&] { exists = container->fileExist(path); });
        return exists;
    }

    // By name: a restore may bring her back under another id.
    void removeDora()
    {
        // The names are copied before anything is removed, so the walk does not depend on a list
        // that is changing. With no contact of that name nothing happens, which lets a test call
        // this whatever earlier ones left behind.
        const QHash<qint64, QString> shown = modelContacts();
        const std::shared_ptr<ContactsModel> contacts = session_->contactsModel();
        session_->onCore([&] {
            for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
                if (it.value() == QLatin1String("Dora Backup"))
                    contacts->removeContact(it.key());
            }
        });
    }

    // As stored: the restorer writes the contacts storage.
    QStringList contactNames()
    {
        const auto storage = session_->fixture().member<LocalContactsStorageInterface>("localContactsStorage_");
        QStringList names;
        // Only names are compared, as ids may change in a restore, and sorting takes the storage
        // order out of it. A failed read gives an empty list.
        session_->onCore([&] {
            QList<_Contact> contacts;
            if (storage && storage->getContactsList(contacts)) {
                for (const _Contact &contact : qAsConst(contacts))
                    names << contact.name;
            }
        });
        std::sort(names.begin(), names.end());
        return names;
    }

    // As the contacts model holds them, which the contact list reads: names by id.
    QHash<qint64, QString> modelContacts()
    {
        const std::shared_ptr<ContactsModel> contacts = session_->contactsModel();
        QHash<qint64, QString> names;
        session_->onCore([&] {
            QList<qint64> ids;
            contacts->getContactsList(ids);
            // Indexing creates an empty entry that getContactName then fills, so a contact without
            // a readable name still counts.
            for (const qint64 id : ids)
                contacts->getContactName(id, names[id]);
        });
        return names;
    }

    QStringList modelContactNames()
    {
        // A hash returns its values in no set order but keeps equal names, so sorting makes two
        // lists comparable without hiding a doubled contact.
        QStringList names = modelContacts().values();
        std::sort(names.begin(), names.end());
        return names;
    }

    // Borrowed from ChatsSession::instance() and not deleted here.
    ChatsSession *session_ = nullptr;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
    std::shared_ptr<CoreApi::ChatsController> controller_;
};

ZORBEL_TEST(TstChatsBackup)
#include "tst_chats_backup.moc"
