#include "../storages/sqlite_fixture.h"
#include "core/container_manager.h"
#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/state_dispatcher.h"
#include "core/utils/settings/setting_names.h"
#include "core/utils/settings/settings.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QSqlQuery>
#include <QtTest>

using namespace CoreApi;

namespace {

// Answers only when the test says so, so that an open can be caught in progress.
class FakeContainer : public CryptoContainerInterface
{
    Q_OBJECT
public:
    FakeContainer() : CryptoContainerInterface(true) { }

    QStringList calls;

    QSqlDatabase getSqlDatabase() override { return {}; }
    void createContainer(const QString &fileName, const QString &, qulonglong size) override
    {
        calls.append(QStringLiteral("create %1 %2").arg(QFileInfo(fileName).fileName()).arg(size));
    }
    void openContainer(const QString &fileName, const QString &) override
    {
        calls.append(QStringLiteral("open %1").arg(QFileInfo(fileName).fileName()));
    }
    void reuseOpenedContainer() override { }
    void closeDB() override { }
    bool isContainerExists() override { return false; }
    bool isContainerPasswordValid(const QString &, const QString &password) override
    {
        return password == QStringLiteral("right");
    }
    bool changeContainerPassword(const QString &, const QString &oldPassword, const QString &) override
    {
        return oldPassword == QStringLiteral("right");
    }
    std::unique_ptr<CoreApi::FileGeneratedInterface> getFileDescriptor(const QString &) override { return {}; }
    CoreApi::FileInfo getFileInfo(const QString &) override { return {}; }
    QList<CoreApi::FileInfo> getFileInfos(const QString &, bool) override { return {}; }
    QList<CoreApi::FileInfo> getFileInfosV2(const QString &) override { return {}; }
    bool createDirectory(const QString &) override { return false; }
    bool pathExist(const QString &) override { return false; }
    bool removeDirectory(const QString &, bool) override { return false; }
    bool removeFile(const QString &) override { return false; }
    bool fileExist(const QString &) override { return false; }
    bool makeHardLink(const QString &, const QString &) override { return false; }
    bool isOpen() const override { return false; }
    bool moveFile(const QString &, const QString &) override { return false; }
    bool moveDirectory(const QString &, const QString &) override { return false; }
    CoreApi::FileInt64Result getFileSize(const QString &) override { return {}; }
    CoreApi::FileStringResult getFileType(const QString &) override { return {}; }
    bool setThumbnail(const QString &, const QByteArray &) override { return false; }
    QByteArray getThumbnail(const QString &) override { return {}; }
    qint64 getThumbnailId(const QString &) override { return 0; }
    bool setThumbnailForFileWithExistingThumbnailId(const QString &, qint64) override { return false; }
    qint64 createNewThumbnailAndReturnId(const QByteArray &) override { return 0; }
    bool incrementRefCountOfThumbnail(qint64) override { return false; }
    bool decrementRefCountOfThumbnailAndDeleteIfNeed(qint64) override { return false; }
    CoreApi::FileStringResult getExtAttributes(const QString &, const QString &) override { return {}; }
    bool setExtAttributes(const QString &, const QString &, const QString &) override { return false; }
};

struct Answers
{
    QList<int> values;
};

void managerWriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QByteArray managerFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the settings say of a created container.
enum class CreatedSetting { Missing, False, True, TableGone, ValueGarbled, DatabaseClosed };

const QString kCreatedKey = QLatin1String(zorbel::setting_names::kContainerCreated);

void arrange(CreatedSetting setting, zorbel::settings::Settings &settings, QSqlDatabase &database)
{
    switch (setting) {
    case CreatedSetting::Missing:
        break;
    case CreatedSetting::False:
        QVERIFY(settings.setValue(kCreatedKey, false));
        break;
    case CreatedSetting::True:
        QVERIFY(settings.setValue(kCreatedKey, true));
        break;
    case CreatedSetting::TableGone:
        QVERIFY(QSqlQuery(database).exec(QStringLiteral("DROP TABLE Settings")));
        break;
    case CreatedSetting::ValueGarbled: {
        QVERIFY(settings.setValue(kCreatedKey, false));
        QSqlQuery garble(database);
        QVERIFY(garble.exec(QStringLiteral("UPDATE Settings SET value = 'ab' WHERE key = 'container_created'")));
        QCOMPARE(garble.numRowsAffected(), 1);
        break;
    }
    case CreatedSetting::DatabaseClosed:
        database.close();
        break;
    }
}

} // namespace

class TstContainerManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<SqliteFixture> database_;
    std::shared_ptr<zorbel::settings::Settings> settings_;
    std::shared_ptr<FakeContainer> container_;
    std::shared_ptr<StateDispatcher> states_;
    std::shared_ptr<ContainerManager> manager_;
    QString path_;

    template<typename T> Delegate<T> recordInto(QList<int> *values)
    {
        return Delegate<T>::direct([values](T value) { values->append(int(value)); });
    }

private slots:
    void init()
    {
        database_ = std::make_unique<SqliteFixture>();
        path_ = database_->directory() + QStringLiteral("/container.bin");
        settings_ = std::make_shared<zorbel::settings::Settings>(
            nullptr, database_->directory() + QStringLiteral("/settings.json"), database_->database());
        QVERIFY(settings_->initialize());
        container_ = std::make_shared<FakeContainer>();
        QVERIFY(container_->initialize());
        states_ = std::make_shared<StateDispatcher>(nullptr);
        QVERIFY(states_->initialize());
        manager_ = std::make_shared<ContainerManager>(nullptr, container_, nullptr, nullptr, settings_, states_, path_);
        QVERIFY(manager_->initialize());
    }

    void cleanup()
    {
        manager_.reset();
        settings_.reset();
        database_.reset();
    }

    void openingOnceAtATime()
    {
        QList<int> first;
        QList<int> second;
        QList<int> third;
        manager_->openContainer(QString(), recordInto<OpenContainerResult>(&first));
        QCOMPARE(first, QList<int> {WrongPass});
        first.clear();

        manager_->openContainer(QStringLiteral("pw"), recordInto<OpenContainerResult>(&first));
        QCOMPARE(container_->calls, QStringList {QStringLiteral("open container.bin")});
        QVERIFY(!manager_->isContainerOpened());
        manager_->openContainer(QStringLiteral("pw"), recordInto<OpenContainerResult>(&second));
        QCOMPARE(second, QList<int> {OpeningInProgress});
        QCOMPARE(container_->calls.size(), 1);

        emit container_->callbackOpenContainerResult(Ok);
        QCOMPARE(first, QList<int> {Ok});
        QVERIFY(manager_->isContainerOpened());
        QVERIFY(states_->getCurrentState()->isContainerOpenState());
        manager_->openContainer(QStringLiteral("pw"), recordInto<OpenContainerResult>(&third));
        QCOMPARE(third, QList<int> {AlreadyOpened});

        manager_->deinitialize();
        QVERIFY(!manager_->isContainerOpened());
        QVERIFY(!states_->getCurrentState()->isContainerOpenState());
    }

    void failedOpenCanBeRetried()
    {
        QList<int> answers;
        manager_->openContainer(QStringLiteral("pw"), recordInto<OpenContainerResult>(&answers));
        emit container_->callbackOpenContainerResult(WrongPass);
        QCOMPARE(answers, QList<int> {WrongPass});
        QVERIFY(!manager_->isContainerOpened());
        manager_->openContainer(QStringLiteral("pw"), recordInto<OpenContainerResult>(&answers));
        QCOMPARE(container_->calls.size(), 2);
    }

    void creation()
    {
        QList<int> results;
        QList<int> progress;
        manager_->createContainer(QString(), 100, recordInto<ContainerCreationResult>(&results),
                                  recordInto<int>(&progress));
        QCOMPARE(results, QList<int> {IncorrectPassword});
        QVERIFY(container_->calls.isEmpty());

        QVERIFY(!manager_->isContainerExists());
        results.clear();
        manager_->createContainer(QStringLiteral("pw"), 4096, recordInto<ContainerCreationResult>(&results),
                                  recordInto<int>(&progress));
        QCOMPARE(container_->calls, QStringList {QStringLiteral("create container.bin 4096")});
        emit container_->callbackContainerCreationProgressChanged(0);
        emit container_->callbackContainerCreationProgressChanged(100);
        QCOMPARE(progress, (QList<int> {0, 100}));
        managerWriteFile(path_, "container");
        emit container_->callbackCreateContainerResult(Created);
        QCOMPARE(results, QList<int> {Created});
        QVERIFY(settings_->getValue<bool>(QLatin1String(zorbel::setting_names::kContainerCreated), false));
        QVERIFY(manager_->isContainerExists());

        results.clear();
        manager_->createContainer(QStringLiteral("pw"), 4096, recordInto<ContainerCreationResult>(&results),
                                  recordInto<int>(&progress));
        QCOMPARE(results, QList<int> {AlreadyExist});
        QCOMPARE(container_->calls.size(), 1);
    }

    // A lost, reset or foreign unencrypted database says nothing about the file beside it.
    void anExistingContainerIsNeverReplaced_data()
    {
        QTest::addColumn<int>("setting");
        QTest::newRow("no record, as in a new profile") << int(CreatedSetting::Missing);
        QTest::newRow("recorded as not created") << int(CreatedSetting::False);
        QTest::newRow("recorded as created") << int(CreatedSetting::True);
        QTest::newRow("settings table gone") << int(CreatedSetting::TableGone);
        QTest::newRow("settings database closed") << int(CreatedSetting::DatabaseClosed);
    }

    void anExistingContainerIsNeverReplaced()
    {
        QFETCH(int, setting);
        const QByteArray container = "the user's container";
        managerWriteFile(path_, container);
        arrange(CreatedSetting(setting), *settings_, database_->database());
        QVERIFY(manager_->isContainerExists());
        QList<int> results;
        manager_->createContainer(QStringLiteral("pw"), 4096, recordInto<ContainerCreationResult>(&results),
                                  ContainerProgressDelegate());
        QCOMPARE(results, QList<int> {AlreadyExist});
        QVERIFY(container_->calls.isEmpty());
        QCOMPARE(managerFileBytes(path_), container);
    }

    void aCreatedSettingThatCannotBeReadRefusesCreation_data()
    {
        QTest::addColumn<int>("setting");
        QTest::newRow("settings table gone") << int(CreatedSetting::TableGone);
        QTest::newRow("value not a streamed variant") << int(CreatedSetting::ValueGarbled);
        QTest::newRow("settings database closed") << int(CreatedSetting::DatabaseClosed);
    }

    void aCreatedSettingThatCannotBeReadRefusesCreation()
    {
        QFETCH(int, setting);
        arrange(CreatedSetting(setting), *settings_, database_->database());
        QList<int> results;
        manager_->createContainer(QStringLiteral("pw"), 4096, recordInto<ContainerCreationResult>(&results),
                                  ContainerProgressDelegate());
        QCOMPARE(results, QList<int> {SettingsUnreadable});
        QVERIFY(container_->calls.isEmpty());
        QVERIFY(!QFile::exists(path_));
    }

    void aManagerWhoseSettingsFailedRefusesToCreateOrOpen()
    {
        database_->database().close();
        auto settings = std::make_shared<zorbel::settings::Settings>(
            nullptr, database_->directory() + QStringLiteral("/settings.json"), database_->database());
        QVERIFY(!settings->initialize());
        auto manager
            = std::make_shared<ContainerManager>(nullptr, container_, nullptr, nullptr, settings, states_, path_);
        {
            StderrCapture capture;
            QVERIFY(!manager->initialize());
            QVERIFY(!capture.dcheckLines().isEmpty());
        }
        QList<int> created;
        QList<int> opened;
        manager->createContainer(QStringLiteral("pw"), 4096, recordInto<ContainerCreationResult>(&created),
                                 ContainerProgressDelegate());
        manager->openContainer(QStringLiteral("pw"), recordInto<OpenContainerResult>(&opened));
        QCOMPARE(created, QList<int> {CreationNotReady});
        QCOMPARE(opened, QList<int> {NotReady});
        QVERIFY(container_->calls.isEmpty());
        QVERIFY(!manager->isContainerOpened());
    }

    void passwordsGoToTheContainer()
    {
        QVERIFY(manager_->isContainerPasswordValid(QStringLiteral("right")));
        QVERIFY(!manager_->isContainerPasswordValid(QStringLiteral("wrong")));
        QVERIFY(manager_->changePassword(QStringLiteral("right"), QStringLiteral("next")));
        QVERIFY(!manager_->changePassword(QStringLiteral("wrong"), QStringLiteral("next")));
        QVERIFY(!manager_->changePassword(QStringLiteral("right"), QString()));
        QCOMPARE(manager_->getContainerSize(), qint64(0));
    }
};

ZORBEL_TEST(TstContainerManager)
#include "tst_container_manager.moc"
