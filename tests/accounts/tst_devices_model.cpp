/*
 * Tests the devices model against a fake connection, a fake platform and a clock that stands
 * still. The request tests let the model post a request, read its id out of the fake's recorded
 * calls and emit the answer signals by hand with that id. The identity tests leave the connection
 * aside: they compare the device hash with the seed kept in the settings, while the clock, the
 * device name or the storage changes under the model. Calls have to be read through sent(), which
 * first waits for the connection's thread.
 */
#include "../storages/container_database_fixture.h"
#include "core/models/device_model/devices_model.h"
#include "core/storages/local_settings_storage.h"
#include "core/utils/async_utils.h"
#include "core/utils/clock.h"
#include "core/utils/crypto/hashutils.h"
#include "fake_frontend_connection.h"
#include "fake_platform.h"
#include "test_registry.h"

#include <QtTest>

#include <memory>
#include <optional>

namespace {

using CoreApi::DeviceListResult;
using CoreApi::DeviceRemoveResult;
using CoreApi::UpdateDeviceNameResult;

// The seed tests append these digits to the device name, so with a standing clock the expected
// seed can be written out exactly: a device named "desk" gives "desk1700000000000".
constexpr qint64 kPinnedMs = 1700000000000;
// Must be the place where the model keeps its seed. storedSeed() reads it there, and the hash test
// plants a seed there before the model looks.
const QString kSection = QStringLiteral("DeviceModel");
const QString kKey = QStringLiteral("DeviceId");

// Time moves only when a test writes ms, for example ms += 5000 to show that a later call does not
// make a new seed.
class PinnedClock : public zorbel::Clock
{
public:
    QDateTime currentDateTimeUtc() const override { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }
    qint64 ms = kPinnedMs;
};

DeviceInfo device(quint64 hash, const QByteArray &name)
{
    DeviceInfo info;
    info.devHash = hash;
    info.name = name;
    info.registered = QDateTime::fromMSecsSinceEpoch(kPinnedMs, Qt::UTC);
    return info;
}

// Unscoped on purpose: the values travel through an int test column, and the switch on that int
// takes the enumerators as labels without casts.
enum Request { List, Remove, Rename };

} // namespace

class TstDevicesModel : public QObject
{
    Q_OBJECT

private:
    struct World
    {
        // Without storage, settings stays null and the model is built with that null pointer.
        explicit World(bool withStorage = true)
            : fake(std::make_shared<FakeFrontendConnection>())
            , platform(std::make_shared<FakePlatform>())
            , clock(std::make_shared<PinnedClock>())
        {
            // Has to come before model->initialize(), which refuses a connection that is not
            // initialized.
            fake->setInitialized(true);
            if (withStorage) {
                settings = std::make_shared<LocalSettingsStorage>(nullptr, container.database());
                settings->initialize();
            }
            model = std::make_shared<CoreApi::DevicesModel>(nullptr, platform, fake, settings);
            // The pinned clock goes in before a test can ask for an identity; a seed made from the
            // real time could not be predicted.
            model->setClock(clock);
            model->initialize();
        }
        ~World() { model->deinitialize(); }

        // The requests the model has posted, once they have all reached the fake.
        QList<QVariantList> sent(const QString &name)
        {
            // The empty call is waited for on the fake's thread, so the requests posted before it
            // have run when it returns. Without it the list could be read too early and come back
            // short.
            postSyncCall(fake.get(), [] {});
            return fake->callsNamed(name);
        }
        // Reads past the model, straight from the storage. Only for a World built with storage, as
        // settings is null otherwise.
        QByteArray storedSeed() { return settings->getValue(kSection, kKey).toByteArray(); }
        // Copies the whole identity and changes the name alone, so the unique device identifier
        // stays the same.
        void renameDevice(const QString &name)
        {
            FakePlatform::Identity identity = platform->identity();
            identity.deviceName = name;
            platform->setIdentity(identity);
        }

        // Declared first and so destroyed last: the settings work on its database and must be gone
        // before it.
        ContainerDatabaseFixture container;
        std::shared_ptr<FakeFrontendConnection> fake;
        std::shared_ptr<FakePlatform> platform;
        std::shared_ptr<PinnedClock> clock;
        std::shared_ptr<LocalSettingsStorage> settings;
        std::shared_ptr<CoreApi::DevicesModel> model;
    };

private slots:
    void resultsMapped_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("expected");
        // Each request has its own result enum, so the expectations are plain ints and one column
        // serves all three. Seven codes give 21 rows; "remove, timed out" becomes request 1, the
        // code, expected 3. For the unknown device a removal expects InvalidId, while list and
        // rename expect the same 1 as for the other refusal.
        const struct
        {
            const char *name;
            quint64 code;
            int list, remove, rename;
        } codes[] = {
            {"accepted", 0, int(DeviceListResult::Ok), int(DeviceRemoveResult::Ok), int(UpdateDeviceNameResult::Ok)},
            {"connection lost", 0x4000001000000004ULL, 2, 3, 2},
            {"timed out", 0x4000001000000007ULL, 2, 3, 2},
            {"not signed in", 0x4000001000000011ULL, 2, 3, 2},
            {"id already waiting", 0x4000001000000001ULL, 1, 2, 1},
            {"unknown device", 0x4000000200000027ULL, 1, int(DeviceRemoveResult::InvalidId), 1},
            {"other refusal", 0x4000000200000014ULL, 1, 2, 1},
        };
        for (const auto &code : codes) {
            QTest::addRow("list, %s", code.name) << int(List) << code.code << code.list;
            QTest::addRow("remove, %s", code.name) << int(Remove) << code.code << code.remove;
            QTest::addRow("rename, %s", code.name) << int(Rename) << code.code << code.rename;
        }
    }

    // Each request goes out on the connection's thread under a fresh id; its answer reaches the
    // continuation once, mapped.
    void resultsMapped()
    {
        QFETCH(int, request);
        QFETCH(quint64, result);
        QFETCH(int, expected);
        World w;
        // A list and not a single value, so that a continuation called twice shows up as a second
        // entry.
        QList<int> results;
        QList<DeviceInfo> devicesSeen;
        const QList<DeviceInfo> devices = {device(7, "phone"), device(9, "desk")};
        switch (request) {
        case List: {
            w.model->requestDeviceList([&](DeviceListResult r, const QList<DeviceInfo> &list) {
                results << int(r);
                devicesSeen = list;
            });
            const auto calls = w.sent(QStringLiteral("sendGetDeviceList"));
            QCOMPARE(calls.size(), 1);
            emit w.fake->callbackDeviceList(calls.first().at(0).value<quint64>(), result, devices);
            // The same answer again under the same id. The first one must have used up the
            // continuation, or the comparison after the switch sees two results. The other two
            // cases repeat their answers for the same reason.
            emit w.fake->callbackDeviceList(calls.first().at(0).value<quint64>(), result, devices);
            // A failed list still hands on what came with the answer.
            QCOMPARE(devicesSeen, devices);
            break;
        }
        case Remove: {
            // The largest value a signed 64-bit integer holds; it shows that the hash reaches the
            // connection without being narrowed.
            w.model->requestRemoveDevice(0x7fffffffffffffffULL, [&](DeviceRemoveResult r) { results << int(r); });
            const auto calls = w.sent(QStringLiteral("sendRemoveDevice"));
            QCOMPARE(calls.size(), 1);
            QCOMPARE(calls.first().at(0).value<quint64>(), 0x7fffffffffffffffULL);
            // Here the request id is argument 1, as the device hash comes first; the other two
            // calls carry the id at 0.
            emit w.fake->callbackDeviceRemoved(calls.first().at(1).value<quint64>(), result, 1);
            emit w.fake->callbackDeviceRemoved(calls.first().at(1).value<quint64>(), result, 1);
            break;
        }
        case Rename: {
            w.model->requestUpdateDeviceName(QStringLiteral("Büro"),
                                             [&](UpdateDeviceNameResult r) { results << int(r); });
            const auto calls = w.sent(QStringLiteral("sendUpdateCurrentDeviceName"));
            QCOMPARE(calls.size(), 1);
            // The ü takes two bytes in UTF-8, so the four letters must arrive as five bytes; a
            // Latin-1 conversion would give four.
            QCOMPARE(calls.first().at(1).toByteArray(), QStringLiteral("Büro").toUtf8());
            emit w.fake->callbackCurrentDeviceNameUpdatedWithResult(calls.first().at(0).value<quint64>(), result);
            emit w.fake->callbackCurrentDeviceNameUpdatedWithResult(calls.first().at(0).value<quint64>(), result);
            break;
        }
        }
        // Checks value and count at once. Nothing runs an event loop after the emits, so the
        // answers must be delivered before emit returns.
        QCOMPARE(results, QList<int>({expected}));
        for (const auto &call : w.fake->calls())
            QVERIFY(call.onOwnThread);
    }

    // Answers nobody waits for: never asked, asked of another kind, or asked before a
    // de-initialization dropped the continuations.
    void unknownIdsChangeNothing()
    {
        World w;
        int called = 0;
        w.model->requestDeviceList([&](DeviceListResult, const QList<DeviceInfo> &) { ++called; });
        const quint64 listId = w.sent(QStringLiteral("sendGetDeviceList")).first().at(0).value<quint64>();
        // Three accepted answers that must not settle the list: an id that was not handed out,
        // then the right id on the removal signal and on the rename signal.
        emit w.fake->callbackDeviceList(listId + 1, 0, {});
        emit w.fake->callbackDeviceRemoved(listId, 0, 1);
        emit w.fake->callbackCurrentDeviceNameUpdatedWithResult(listId, 0);
        QCOMPARE(called, 0);

        // Brought up again so that the late answer meets a running model and still finds no
        // continuation.
        w.model->deinitialize();
        QVERIFY(w.model->initialize());
        emit w.fake->callbackDeviceList(listId, 0, {});
        QCOMPARE(called, 0);
    }

    // An empty name is neither swallowed nor replaced by the platform's name: one call goes out,
    // with empty bytes. The empty continuation is accepted too; no answer is emitted here.
    void emptyNameIsSentEmpty()
    {
        World w;
        w.model->requestUpdateDeviceName(QString(), {});
        const auto calls = w.sent(QStringLiteral("sendUpdateCurrentDeviceName"));
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls.first().at(1).toByteArray().isEmpty());
    }

    // Two ways to have no connection: one that is there but not initialized, and a null pointer.
    // Both must make initialize() return false.
    void refusesToComeUpWithoutAConnection()
    {
        World w;
        w.model->deinitialize();
        w.fake->setInitialized(false);
        QVERIFY(!w.model->initialize());
        CoreApi::DevicesModel orphan(nullptr, w.platform, nullptr, w.settings);
        QVERIFY(!orphan.initialize());
    }

    // The seed is made once from the name and the time, stored, and read from then on: the hash
    // stays while the name follows the platform.
    void seedStoredOnceAndHashStable()
    {
        World w;
        const CoreApi::DeviceIdent first = w.model->createCurrentDeviceIdent();
        // Name and milliseconds follow each other with no separator. The hash is taken over
        // exactly these bytes.
        const QByteArray seed = w.platform->getDeviceName().toUtf8() + QByteArray::number(kPinnedMs);
        QCOMPARE(w.storedSeed(), seed);
        QCOMPARE(first.deviceHash, hashutils::positiveCityHash(seed));
        QCOMPARE(first.deviceName, w.platform->getDeviceName());
        QCOMPARE(first.deviceUniqueHash, w.platform->getUniqueDeviceIdentifier().toUtf8());

        // Changes both inputs of the seed, so a hash computed afresh would differ from the first
        // one.
        w.clock->ms += 5000;
        w.renameDevice(QStringLiteral("Renamed desk"));
        const CoreApi::DeviceIdent second = w.model->createCurrentDeviceIdent();
        QCOMPARE(second.deviceHash, first.deviceHash);
        QCOMPARE(second.deviceName, QStringLiteral("Renamed desk"));
        QCOMPARE(w.storedSeed(), seed);
    }

    void hashIsCityHashOfTheSeed_data()
    {
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<qint64>("hash");
        // CityHash64 1.1 of "abc" is 0x24a5b3a074e7f369; of the fox sentence 0xc268724928feca7d,
        // whose top bit the hash clears.
        QTest::newRow("top bit clear") << QByteArray("abc") << qint64(0x24a5b3a074e7f369);
        // 0xc2 is 1100 0010 in binary; without the top bit it is 0100 0010, or 0x42, and the
        // remaining digits stay. Kept, that bit would make the signed hash negative.
        QTest::newRow("top bit set") << QByteArray("The quick brown fox jumps over the lazy dog")
                                     << qint64(0x4268724928feca7d);
    }

    void hashIsCityHashOfTheSeed()
    {
        QFETCH(QByteArray, seed);
        QFETCH(qint64, hash);
        World w;
        // Planted before the first identity is asked for, so the model finds a seed and does not
        // make its own.
        QVERIFY(w.settings->setValue(kSection, kKey, seed, false));
        const qint64 deviceHash = w.model->createCurrentDeviceIdent().deviceHash;
        QCOMPARE(deviceHash, hash);
        QVERIFY(deviceHash >= 0);
    }

    void seedKeptWhileNotStorable_data()
    {
        QTest::addColumn<bool>("withStorage");
        QTest::newRow("no storage") << false;
        QTest::newRow("storage refusing") << true;
    }

    // A seed the storage cannot take stays for the model's life, and the store is tried again.
    void seedKeptWhileNotStorable()
    {
        QFETCH(bool, withStorage);
        World w(withStorage);
        // With its table renamed the storage can neither read nor write the seed, while the
        // database itself stays open.
        if (withStorage)
            QVERIFY(w.container.run(QStringLiteral("ALTER TABLE settings RENAME TO settings_away")));
        const qint64 first = w.model->createCurrentDeviceIdent().deviceHash;
        // A seed made anew would now end in 1700000005000 and give another hash, so equal hashes
        // show that the model held on to the first one.
        w.clock->ms += 5000;
        QCOMPARE(w.model->createCurrentDeviceIdent().deviceHash, first);
        if (!withStorage)
            return;
        QVERIFY(w.container.run(QStringLiteral("ALTER TABLE settings_away RENAME TO settings")));
        // This call is the one that gets the seed stored. What lands in the table is the first
        // seed, still ending in 1700000000000, not one made at the later time.
        QCOMPARE(w.model->createCurrentDeviceIdent().deviceHash, first);
        QCOMPARE(w.storedSeed(), w.platform->getDeviceName().toUtf8() + QByteArray::number(kPinnedMs));
    }
};

ZORBEL_TEST(TstDevicesModel)
#include "tst_devices_model.moc"
