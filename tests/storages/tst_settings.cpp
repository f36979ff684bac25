/*
 * Checks the settings store: values written by key into the Settings table and read back, and the
 * one-time copy of an older JSON file into it. Each test gets a new fixture and opens a store on
 * its database; where a later start matters, the store is released, the database reopened and a
 * second store opened on it. Opening runs initialize, which copies the JSON file and writes the
 * marker row. Some tests read or change the table directly, to see what is stored or to cause
 * failures.
 */
#include "core/utils/settings/setting_names.h"
#include "core/utils/settings/settings.h"
#include "sqlite_fixture.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using zorbel::settings::ReadOutcome;
using zorbel::settings::Settings;

namespace {

// QVERIFY returns from the function it stands in, so this one has to return void. The content is
// flushed and the file closed when the QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Gives an empty array for a file that cannot be opened as well as for an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct StoredRow
{
    QString key;
    QByteArray value;
};

// Reads the table without going through Settings, so keys and values come as they are stored. A
// failed query gives an empty list.
QList<StoredRow> rows(QSqlDatabase &database)
{
    QList<StoredRow> result;
    QSqlQuery query(QStringLiteral("SELECT key, value FROM Settings ORDER BY key"), database);
    while (query.next())
        result.append({query.value(0).toString(), query.value(1).toByteArray()});
    return result;
}

} // namespace

class TstSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<SqliteFixture> fixture_;
    QString jsonPath_;

    // Stands for one start of the program. A JSON file has to be written before this call, since
    // the copy happens in initialize. Gives null when that fails, so callers check the pointer
    // first.
    std::unique_ptr<Settings> openSettings()
    {
        auto settings = std::make_unique<Settings>(nullptr, jsonPath_, fixture_->database());
        settings->setObjectName(QStringLiteral("settings"));
        if (!settings->initialize())
            return nullptr;
        return settings;
    }

private slots:
    void init()
    {
        fixture_ = std::make_unique<SqliteFixture>();
        jsonPath_ = fixture_->directory() + QStringLiteral("/settings.json");
    }

    void cleanup() { fixture_.reset(); }

    void missingKey()
    {
        auto settings = openSettings();
        QVERIFY(settings);
        // Valid at first, so that the check shows getVariant writing an invalid value for a
        // missing key and not leaving the variable as it was.
        QVariant value = 5;
        settings->getVariant(QStringLiteral("never written"), &value);
        QVERIFY(!value.isValid());
        QCOMPARE(settings->getValue<int>(QStringLiteral("never written"), 30000), 30000);
    }

    void valueTypesRoundTripAcrossAReopen_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("int") << QVariant(45000);
        // In size this is one more than 2 to the power of 53, the first whole number a double
        // cannot hold, so a store that went through a double would change it.
        QTest::newRow("long long") << QVariant(qint64(-9007199254740993LL));
        QTest::newRow("double") << QVariant(2.5);
        QTest::newRow("text") << QVariant(QStringLiteral("naïve ✓"));
        // The length is given because the bytes begin with a zero, where a plain C string would
        // end.
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff\x01", 3));
        QTest::newRow("list") << QVariant(QVariantList {1, QStringLiteral("two")});
        QTest::newRow("map") << QVariant(QVariantMap {{QStringLiteral("a"), 1}});
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 42), Qt::UTC));
    }

    void valueTypesRoundTripAcrossAReopen()
    {
        QFETCH(QVariant, value);
        {
            auto settings = openSettings();
            QVERIFY(settings);
            QVERIFY(settings->setVariant(QStringLiteral("key"), value));
        }
        // The first store is gone by now, so only the database carries the value over.
        fixture_->reopen();
        auto settings = openSettings();
        QVERIFY(settings);
        QVariant read;
        settings->getVariant(QStringLiteral("key"), &read);
        QCOMPARE(read, value);
        // Variants of different number types can compare equal, so the type is checked on its own.
        QCOMPARE(read.userType(), value.userType());
    }

    void typedReadsAndOneRowPerKey()
    {
        auto settings = openSettings();
        QVERIFY(settings);
        const QString key = QLatin1String(zorbel::setting_names::kCommandTimeout);
        QVERIFY(settings->setValue(key, 30000));
        QVERIFY(settings->setValue(key, 45000));
        QCOMPARE(settings->getValue<int>(key, 30000), 45000);
        QCOMPARE(settings->getValue<bool>(key, false), true);
        QVERIFY(settings->setValue(key, QStringLiteral("not a number")));
        // The default is for a missing key only: text that is not a number reads as 0, not as
        // 30000. A caller that has to notice this uses readValue, which reports a failure.
        QCOMPARE(settings->getValue<int>(key, 30000), 0);
        int rowsForKey = 0;
        // Writing an existing key replaces its row, so three writes leave one. The comparison adds
        // 1 for each row with the key.
        for (const StoredRow &row : rows(fixture_->database()))
            rowsForKey += row.key == key;
        QCOMPARE(rowsForKey, 1);
    }

    // A caller that acts on "not there" must be able to tell it from "could not look".
    void readsTellAFailureFromAMissingKey_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<bool>("asNumber");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QVariant>("value");
        const int found = int(ReadOutcome::Found);
        const int missing = int(ReadOutcome::Missing);
        const int failed = int(ReadOutcome::Failed);
        QTest::newRow("written true") << QStringLiteral("true") << false << found << QVariant(true);
        QTest::newRow("written false") << QStringLiteral("false") << false << found << QVariant(false);
        // No branch of the test acts on an empty arrangement, so nothing is written. A missing key
        // and a failed read both give the type's default value, false or 0, so only the outcome
        // tells them apart.
        QTest::newRow("never written") << QString() << false << missing << QVariant(false);
        QTest::newRow("written invalid") << QStringLiteral("invalid") << false << missing << QVariant(false);
        QTest::newRow("text read as a number") << QStringLiteral("text") << true << failed << QVariant(0);
        QTest::newRow("value not a streamed variant")
            << QStringLiteral("garbled") << false << failed << QVariant(false);
        QTest::newRow("table gone") << QStringLiteral("drop") << false << failed << QVariant(false);
        QTest::newRow("database closed") << QStringLiteral("close") << false << failed << QVariant(false);
    }

    void readsTellAFailureFromAMissingKey()
    {
        QFETCH(QString, arrangement);
        QFETCH(bool, asNumber);
        QFETCH(int, outcome);
        QFETCH(QVariant, value);
        auto settings = openSettings();
        QVERIFY(settings);
        const QString key = QStringLiteral("flag");
        QSqlQuery direct(fixture_->database());
        if (arrangement == QLatin1String("true") || arrangement == QLatin1String("false")) {
            QVERIFY(settings->setValue(key, arrangement == QLatin1String("true")));
        } else if (arrangement == QLatin1String("invalid")) {
            StderrCapture capture;
            QVERIFY(settings->setVariant(key, QVariant()));
        } else if (arrangement == QLatin1String("text")) {
            QVERIFY(settings->setValue(key, QStringLiteral("not a number")));
        } else if (arrangement == QLatin1String("garbled")) {
            QVERIFY(settings->setValue(key, true));
            // Changed by SQL beside the store, because its own setters write streamed values.
            QVERIFY(direct.exec(QStringLiteral("UPDATE Settings SET value = 'ab' WHERE key = 'flag'")));
        } else if (arrangement == QLatin1String("drop")) {
            QVERIFY(direct.exec(QStringLiteral("DROP TABLE Settings")));
        } else if (arrangement == QLatin1String("close")) {
            fixture_->database().close();
        }

        if (asNumber) {
            const auto read = settings->readValue<int>(key);
            QCOMPARE(int(read.outcome), outcome);
            QCOMPARE(QVariant(read.value), value);
        } else {
            const auto read = settings->readValue<bool>(key);
            QCOMPARE(int(read.outcome), outcome);
            QCOMPARE(QVariant(read.value), value);
        }
    }

    void trueIsStoredAsItsStreamedHex()
    {
        auto settings = openSettings();
        QVERIFY(settings);
        QVERIFY(settings->setVariant(QStringLiteral("flag"), true));
        const auto stored = rows(fixture_->database());
        auto flag = std::find_if(stored.begin(), stored.end(),
                                 [](const StoredRow &row) { return row.key == QStringLiteral("flag"); });
        QVERIFY(flag != stored.end());
        // The exact text is compared because values already stored must stay readable: a changed
        // format would still pass a round trip, but not this check.
        QCOMPARE(flag->value, QByteArray("000000010001"));
    }

    // Apostrophes and backslashes are stored doubled, and a line feed as two backslashes and an n.
    // The stored form is checked too, since with another escaping the rows already written would
    // no longer be found.
    void keysWithQuotesBackslashesAndLineFeeds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("storedKey");
        QTest::newRow("apostrophe") << QStringLiteral("it's") << QStringLiteral("it''s");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a\\\\b");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a\\\\nb");
        QTest::newRow("SQL in the key") << QStringLiteral("x'; DROP TABLE Settings; --")
                                        << QStringLiteral("x''; DROP TABLE Settings; --");
    }

    void keysWithQuotesBackslashesAndLineFeeds()
    {
        QFETCH(QString, key);
        QFETCH(QString, storedKey);
        auto settings = openSettings();
        QVERIFY(settings);
        QVERIFY(settings->setVariant(key, QStringLiteral("value")));
        QVariant read;
        settings->getVariant(key, &read);
        QCOMPARE(read.toString(), QStringLiteral("value"));
        QStringList keys;
        for (const StoredRow &row : rows(fixture_->database()))
            keys.append(row.key);
        QVERIFY2(keys.contains(storedKey), qPrintable(keys.join(QLatin1Char('|'))));
        // Here erase has to escape the key as the write did, or the row would stay and still be
        // read below.
        settings->erase(key);
        settings->getVariant(key, &read);
        QVERIFY(!read.isValid());
    }

    void invalidValueIsAFailedCheckAndReadsBackInvalid()
    {
        auto settings = openSettings();
        QVERIFY(settings);
        StderrCapture capture;
        QVERIFY(settings->setVariant(QStringLiteral("nothing"), QVariant()));
        // The failed check prints one line and does not stop the write, which still returns true.
        // Only the end of the line is compared.
        QCOMPARE(capture.dcheckLines().size(), 1);
        QVERIFY(
            capture.dcheckLines().first().endsWith(QStringLiteral("]: Settings::setVariant invalid QVariant value")));
        QVariant read = 1;
        settings->getVariant(QStringLiteral("nothing"), &read);
        QVERIFY(!read.isValid());
    }

    void eraseByNarrowKeyAndClear()
    {
        auto settings = openSettings();
        QVERIFY(settings);
        QVERIFY(settings->setValue(QStringLiteral("container_created"), true));
        // The std::string form has to reach the row that was written with a QString key.
        settings->erase(std::string(zorbel::setting_names::kContainerCreated));
        QCOMPARE(settings->getValue<bool>(QStringLiteral("container_created"), false), false);
        QVERIFY(!settings->needToMigrate());
        // The marker row goes with all the others, so the store reports again that the copy is
        // still to be done.
        settings->clear();
        QVERIFY(rows(fixture_->database()).isEmpty());
        QVERIFY(settings->needToMigrate());
    }

    void noLegacyFileWritesOnlyTheMarker()
    {
        auto settings = openSettings();
        QVERIFY(settings);
        const auto stored = rows(fixture_->database());
        // The marker is written even when there was nothing to copy, which makes needToMigrate
        // false from then on.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().key, QLatin1String(Settings::kMigrationMarkerKey));
        QVERIFY(!settings->needToMigrate());
    }

    void legacyFileIsCopiedOnceAndKept()
    {
        // Values keep their JSON kind: true reads as a bool, text as a string and the array as a
        // list.
        const QByteArray legacy = R"({"container_created": true, "theme": "dark", "timeouts": [1, 2]})";
        writeFile(jsonPath_, legacy);
        {
            auto settings = openSettings();
            QVERIFY(settings);
            QCOMPARE(settings->getValue<bool>(QStringLiteral("container_created"), false), true);
            QVariant theme;
            settings->getVariant(QStringLiteral("theme"), &theme);
            QCOMPARE(theme.userType(), int(QMetaType::QString));
            QCOMPARE(theme.toString(), QStringLiteral("dark"));
            QVariant timeouts;
            settings->getVariant(QStringLiteral("timeouts"), &timeouts);
            QCOMPARE(timeouts.toList().size(), 2);
            QVERIFY(!settings->needToMigrate());
            // Changed after the copy: a later start must not copy the file again.
            QVERIFY(settings->setValue(QStringLiteral("theme"), QStringLiteral("light")));
        }
        QCOMPARE(readFile(jsonPath_), legacy);
        fixture_->reopen();
        auto settings = openSettings();
        QVERIFY(settings);
        QCOMPARE(settings->getValue<QString>(QStringLiteral("theme"), QString()), QStringLiteral("light"));
    }

    // The copy takes two starts. The first puts the temporary file in place of settings.json,
    // copies nothing and leaves the marker unwritten; the second finds the restored file and
    // copies it. A marker written at the first start would keep the restored settings from being
    // copied at the second.
    void temporaryFileIsRestoredAndCopiedAtTheNextStart()
    {
        writeFile(jsonPath_, R"({"theme": "old"})");
        writeFile(jsonPath_ + QStringLiteral(".tmp"), R"({"theme": "from tmp"})");
        {
            auto settings = openSettings();
            QVERIFY(settings);
            QVERIFY(settings->needToMigrate());
            QVariant theme;
            settings->getVariant(QStringLiteral("theme"), &theme);
            QVERIFY(!theme.isValid());
        }
        QVERIFY(!QFile::exists(jsonPath_ + QStringLiteral(".tmp")));
        QCOMPARE(readFile(jsonPath_), QByteArray(R"({"theme": "from tmp"})"));

        fixture_->reopen();
        auto settings = openSettings();
        QVERIFY(settings);
        QCOMPARE(settings->getValue<QString>(QStringLiteral("theme"), QString()), QStringLiteral("from tmp"));
        QVERIFY(!settings->needToMigrate());
    }

    // An empty object is as unusable as an array or broken JSON: the temporary file is deleted,
    // and settings.json is kept and copied in the same start.
    void unusableTemporaryFileIsDeleted_data()
    {
        QTest::addColumn<QByteArray>("temporary");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("broken") << QByteArray("{\"theme\": ");
    }

    void unusableTemporaryFileIsDeleted()
    {
        QFETCH(QByteArray, temporary);
        writeFile(jsonPath_, R"({"theme": "dark"})");
        writeFile(jsonPath_ + QStringLiteral(".tmp"), temporary);
        auto settings = openSettings();
        QVERIFY(settings);
        QVERIFY(!QFile::exists(jsonPath_ + QStringLiteral(".tmp")));
        QCOMPARE(settings->getValue<QString>(QStringLiteral("theme"), QString()), QStringLiteral("dark"));
    }

    // A value of another JSON type gives the default and is not converted: the number 3 asked for
    // as a string gives "d", not "3".
    void jsonValueConversions()
    {
        QCOMPARE(Settings::toDesiredType<bool>(QJsonValue(true), false), true);
        QCOMPARE(Settings::toDesiredType<int>(QJsonValue(QStringLiteral("x")), 7), 7);
        QCOMPARE(Settings::toDesiredType<double>(QJsonValue(1.5), 0.0), 1.5);
        QCOMPARE(Settings::toDesiredType<QString>(QJsonValue(3), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(Settings::fromType(42), QJsonValue(42));
    }
};

ZORBEL_TEST(TstSettings)
#include "tst_settings.moc"
