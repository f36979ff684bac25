/*
 * Checks that LocalSettingsStorage keeps typed values by section and key in a database table,
 * counts them up, and clears them by section or age. Before each test a new fixture database and a
 * storage working on it are made, with a clock that reads now_, so a test sets the time of a write
 * by moving that field. Results are read through the storage, and straight from the table where
 * the storage doesn't expose them, such as the temporary mark and the write time.
 */
#include "container_database_fixture.h"
#include "core/storages/local_settings_storage.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QtTest>

#include <memory>

namespace {

// The expected list in the clearing test spells this section out as text, so both must change
// together.
const QString kSection = QStringLiteral("CallModel");
const QString kKey = QStringLiteral("TotalMissedCallsCountKey");

} // namespace

class TstLocalSettingsStorage : public QObject
{
    Q_OBJECT

    std::unique_ptr<ContainerDatabaseFixture> fixture_;
    // Uses the database of fixture_. Declared after it, so that it is destroyed first even without
    // cleanup().
    std::unique_ptr<LocalSettingsStorage> storage_;
    QDateTime now_;

    // The column name is put into the SQL text because a name can't be bound as a parameter;
    // section and key are bound.
    QVariant storedColumn(const QString &column, const QString &section, const QString &key)
    {
        return fixture_->scalar(QStringLiteral("SELECT %1 FROM settings WHERE section = ? AND key = ?").arg(column),
                                {section, key});
    }

private slots:
    // Qt Test calls this before every test function and every data row, so no stored value carries
    // over from one case to the next.
    void init()
    {
        fixture_ = std::make_unique<ContainerDatabaseFixture>();
        QVERIFY(fixture_->isOpen());
        storage_ = std::make_unique<LocalSettingsStorage>(nullptr, fixture_->database());
        now_ = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        // The lambda reads now_ at each call, so a later change to the field takes effect without
        // setting the clock again.
        storage_->setClock([this] { return now_; });
        QVERIFY(storage_->initialize());
    }

    void cleanup()
    {
        // The storage goes before the fixture that owns the database it works on.
        storage_.reset();
        fixture_.reset();
    }

    void everyTypeRoundTrips_data()
    {
        QTest::addColumn<QVariant>("value");
        QVariantMap nested;
        // The length is given because the bytes start with a zero, where a plain C string would
        // end: one zero and five letters make 6.
        nested.insert(QStringLiteral("list"), QVariantList {1, QStringLiteral("two"), QByteArray("\0three", 6)});
        nested.insert(QStringLiteral("empty"), QString(QLatin1String("")));
        QTest::newRow("int") << QVariant(-7);
        QTest::newRow("qint64") << QVariant(-(qint64(1) << 62));
        // Above the largest qint64, so a round trip through a signed number would not keep both
        // type and value. The uint below likewise exceeds the largest int.
        QTest::newRow("quint64") << QVariant(quint64(0xfedcba9876543210ULL));
        QTest::newRow("uint") << QVariant(uint(4000000000U));
        QTest::newRow("bool false") << QVariant(false);
        QTest::newRow("double") << QVariant(2.5);
        QTest::newRow("text") << QVariant(QStringLiteral("Grüße, 'quoted'; DROP TABLE settings"));
        QTest::newRow("empty text") << QVariant(QString(QLatin1String("")));
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("bytes with zeros") << QVariant(QByteArray("\0\1\2\xff", 4));
        QTest::newRow("empty bytes") << QVariant(QByteArray(""));
        QTest::newRow("date-time UTC") << QVariant(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
        QTest::newRow("date-time offset")
            << QVariant(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 3 * 3600));
        QTest::newRow("string list") << QVariant(QStringList {QStringLiteral("a"), QString(), QStringLiteral("c")});
        QTest::newRow("map") << QVariant(nested);
    }

    void everyTypeRoundTrips()
    {
        QFETCH(QVariant, value);
        QVERIFY(storage_->setValue(kSection, kKey, value, false));
        const QVariant read = storage_->getValue(kSection, kKey);
        QVERIFY(read.isValid());
        // Compared separately because QVariant may treat numbers of different types as equal, for
        // example an int 5 and a qint64 5.
        QCOMPARE(read.userType(), value.userType());
        QCOMPARE(read, value);
        // QString's comparison calls null text and empty text equal, so the difference has to be
        // checked by itself.
        if (value.userType() == QMetaType::QString)
            QCOMPARE(read.toString().isNull(), value.toString().isNull());
        // QDateTime compares instants: 03:04:05 at +3 hours equals 00:04:05 UTC. Without this
        // check a lost offset would go unnoticed.
        if (value.userType() == QMetaType::QDateTime)
            QCOMPARE(read.toDateTime().offsetFromUtc(), value.toDateTime().offsetFromUtc());
    }

    // A marker of empty text must read as "there", the way a missing key reads as "not there".
    void emptyTextIsAValueAndAMissingKeyIsNone()
    {
        QVERIFY(storage_->setValue(kSection, QStringLiteral("WasDied_ab"), QString(QLatin1String("")), true));
        QVERIFY(storage_->getValue(kSection, QStringLiteral("WasDied_ab")).isValid());
        QVERIFY(!storage_->getValue(kSection, QStringLiteral("WasDied_cd")).isValid());
        // The same key in another section is a different setting.
        QVERIFY(!storage_->getValue(QStringLiteral("OtherSection"), QStringLiteral("WasDied_ab")).isValid());
        // A missing flag reads as false, since an invalid QVariant converts to false.
        QVERIFY(!storage_->getValue(kSection, QStringLiteral("WasDied_cd")).toBool());
    }

    void aWriteReplacesValueTimeAndMark()
    {
        QVERIFY(storage_->setValue(kSection, kKey, 1, true));
        // Moves the clock between the writes, so the time check below can tell the second write
        // from the first.
        now_ = now_.addSecs(60);
        QVERIFY(storage_->setValue(kSection, kKey, QStringLiteral("two"), false));
        // Section and key together identify one row; the second write must replace it even though
        // type and mark differ.
        QCOMPARE(fixture_->rows(QStringLiteral("settings")), 1);
        QCOMPARE(storage_->getValue(kSection, kKey), QVariant(QStringLiteral("two")));
        QCOMPARE(storedColumn(QStringLiteral("isTemp"), kSection, kKey).toInt(), 0);
        QCOMPARE(storedColumn(QStringLiteral("date"), kSection, kKey).toLongLong(), now_.toMSecsSinceEpoch());
    }

    void anInvalidValueIsStoredAndReadsAsNone()
    {
        QVERIFY(storage_->setValue(kSection, kKey, 5, false));
        // Writing an invalid value is not a removal: the row stays and the 5 is gone. Through
        // getValue it looks just like a missing key, so the row count is what shows the
        // difference.
        QVERIFY(storage_->setValue(kSection, kKey, QVariant(), false));
        QCOMPARE(fixture_->rows(QStringLiteral("settings")), 1);
        QVERIFY(!storage_->getValue(kSection, kKey).isValid());
    }

    void aClosedDatabaseIsAFailedCheckAndReadsNone()
    {
        QVERIFY(storage_->setValue(kSection, kKey, 5, false));
        fixture_->database().close();
        StderrCapture capture;
        QVERIFY(!storage_->getValue(kSection, kKey).isValid());
        // Counted before the failing writes below, so the one line belongs to getValue alone.
        QCOMPARE(capture.dcheckLines().size(), 1);
        QVERIFY(!storage_->setValue(kSection, kKey, 6, false));
        qint64 count = -1;
        QVERIFY(!storage_->increment(kSection, kKey, count));
        // A failed increment leaves the caller's variable as it was.
        QCOMPARE(count, qint64(-1));
    }

    void increment_data()
    {
        QTest::addColumn<QString>("stored"); // "none", "invalid", "damaged" or a streamed value below
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("result");
        QTest::addColumn<qint64>("count");
        QTest::newRow("none") << QStringLiteral("none") << QVariant() << true << qint64(1);
        QTest::newRow("stored invalid value") << QStringLiteral("invalid") << QVariant() << true << qint64(1);
        // Bytes that can't be read back as a value count as no value, so counting starts again at
        // 1 instead of failing for good.
        QTest::newRow("damaged bytes") << QStringLiteral("damaged") << QVariant() << true << qint64(1);
        QTest::newRow("integer") << QStringLiteral("value") << QVariant(41) << true << qint64(42);
        // 2 to the power of 40 doesn't fit in 32 bits, so counting in int would lose it.
        QTest::newRow("64-bit integer") << QStringLiteral("value") << QVariant(qint64(1) << 40) << true
                                        << (qint64(1) << 40) + 1;
        // Text that converts to an integer is accepted and counted on: "9" becomes 10.
        QTest::newRow("digits as text") << QStringLiteral("value") << QVariant(QStringLiteral("9")) << true
                                        << qint64(10);
        QTest::newRow("not an integer") << QStringLiteral("value") << QVariant(QStringLiteral("nine")) << false
                                        << qint64(-1);
        QTest::newRow("a date") << QStringLiteral("value") << QVariant(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
                                << false << qint64(-1);
        // One more would overflow qint64, so the increment is refused and the stored value stays.
        QTest::newRow("largest integer") << QStringLiteral("value") << QVariant(std::numeric_limits<qint64>::max())
                                         << false << qint64(-1);
    }

    void increment()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, value);
        QFETCH(bool, result);
        QFETCH(qint64, count);
        // For "none" no branch here applies, and the increment meets a missing key. The other
        // kinds store a temporary row, so that the mark checked below shows whether the increment
        // changed it.
        if (stored == QLatin1String("invalid"))
            QVERIFY(storage_->setValue(kSection, kKey, QVariant(), true));
        if (stored == QLatin1String("value"))
            QVERIFY(storage_->setValue(kSection, kKey, value, true));
        // Inserted directly, since setValue would write properly encoded bytes.
        if (stored == QLatin1String("damaged"))
            QVERIFY(fixture_->run(QStringLiteral("INSERT INTO settings(section, key, value, date, isTemp) "
                                                 "VALUES(?, ?, 'ab', 0, 1)"),
                                  {kSection, kKey}));

        // Failing cases expect this same -1 back, which proves that the variable isn't touched on
        // failure.
        qint64 out = -1;
        QCOMPARE(storage_->increment(kSection, kKey, out), result);
        QCOMPARE(out, count);
        if (result) {
            QCOMPARE(storage_->getValue(kSection, kKey).toLongLong(), count);
            // The count is permanent, whatever was stored before.
            QCOMPARE(storedColumn(QStringLiteral("isTemp"), kSection, kKey).toInt(), 0);
        } else {
            // A refused increment changes neither the value nor the temporary mark.
            QCOMPARE(storage_->getValue(kSection, kKey), value);
            QCOMPARE(storedColumn(QStringLiteral("isTemp"), kSection, kKey).toInt(), 1);
        }
        QVERIFY(!fixture_->database().rollback()); // nothing left open on the connection
    }

    void incrementsInsideACallerTransactionGoWithIt()
    {
        qint64 count = 0;
        QVERIFY(storage_->increment(kSection, kKey, count));
        // The increments below must join this transaction. If one of them committed by itself, the
        // rollback would leave 2 or 3 instead of 1.
        QVERIFY(storage_->beginTransaction());
        QVERIFY(storage_->increment(kSection, kKey, count));
        QVERIFY(storage_->increment(kSection, kKey, count));
        // The caller's variable has followed the uncommitted counts: 1 before the transaction,
        // then 2 and 3. The rollback resets the table, not this variable.
        QCOMPARE(count, qint64(3));
        QVERIFY(storage_->rollbackTransaction());
        QCOMPARE(storage_->getValue(kSection, kKey).toLongLong(), qint64(1));
    }

    void clearSectionOlderThanSparesPermanentAndNewerValues()
    {
        // A copy, because write() moves now_ while the cut has to stay fixed.
        const QDateTime cut = now_;
        // setValue takes no time argument, so the clock is moved to give a row its age.
        auto write = [&](const QString &section, const QString &key, int secondsFromCut, bool isTemp) {
            now_ = cut.addSecs(secondsFromCut);
            return storage_->setValue(section, key, 1, isTemp);
        };
        QVERIFY(write(kSection, QStringLiteral("temporary, older"), -1, true));
        QVERIFY(write(kSection, QStringLiteral("temporary, much older"), -86400, true));
        // A row written exactly at the cut stays; just the ones strictly older are removed.
        QVERIFY(write(kSection, QStringLiteral("temporary, at the time"), 0, true));
        QVERIFY(write(kSection, QStringLiteral("temporary, newer"), 1, true));
        QVERIFY(write(kSection, QStringLiteral("permanent, older"), -86400, false));
        QVERIFY(write(QStringLiteral("Other"), QStringLiteral("temporary, older"), -86400, true));

        // The cut given in another zone is the same instant.
        QVERIFY(storage_->clearSectionOlderThan(kSection, cut.toOffsetFromUtc(-5 * 3600)));

        QStringList left;
        // Sorted by the joined text, so the comparison doesn't depend on the order in which the
        // rows were written.
        QSqlQuery query(QStringLiteral("SELECT section || '/' || key FROM settings ORDER BY 1"), fixture_->database());
        while (query.next())
            left.append(query.value(0).toString());
        // Of six rows two go: the temporary ones of this section, one second and one day older
        // than the cut. The equally old row in "Other" and the old permanent one remain.
        QCOMPARE(left,
                 (QStringList {
                     QStringLiteral("CallModel/permanent, older"), QStringLiteral("CallModel/temporary, at the time"),
                     QStringLiteral("CallModel/temporary, newer"), QStringLiteral("Other/temporary, older")}));
        // An invalid time is refused and removes nothing, instead of being taken as some default
        // cut.
        QVERIFY(!storage_->clearSectionOlderThan(kSection, QDateTime()));
        QCOMPARE(fixture_->rows(QStringLiteral("settings")), 4);
    }

    void clearSectionRemovesOnlyThatSection()
    {
        QVERIFY(storage_->setValue(kSection, QStringLiteral("a"), 1, false));
        QVERIFY(storage_->setValue(kSection, QStringLiteral("b"), 2, true));
        QVERIFY(storage_->setValue(QStringLiteral("Other"), QStringLiteral("a"), 3, false));
        // Takes permanent and temporary values alike, unlike clearing by age. Key "a" exists in
        // both sections to show that the section decides.
        QVERIFY(storage_->clearSection(kSection));
        QVERIFY(!storage_->getValue(kSection, QStringLiteral("a")).isValid());
        QVERIFY(!storage_->getValue(kSection, QStringLiteral("b")).isValid());
        QCOMPARE(storage_->getValue(QStringLiteral("Other"), QStringLiteral("a")).toInt(), 3);
    }

    void aFailedWriteAnswersFalse()
    {
        // The connection stays open here and the SQL itself fails, unlike in the closed database
        // test. Writes answer false, and a read gives an invalid value as for a missing key.
        QVERIFY(fixture_->run(QStringLiteral("DROP TABLE settings")));
        QVERIFY(!storage_->setValue(kSection, kKey, 1, false));
        qint64 count = -1;
        QVERIFY(!storage_->increment(kSection, kKey, count));
        QCOMPARE(count, qint64(-1));
        QVERIFY(!storage_->clearSection(kSection));
        QVERIFY(!storage_->getValue(kSection, kKey).isValid());
    }
};

// As the class with Q_OBJECT lives in a .cpp file, its moc output is included right below.
ZORBEL_TEST(TstLocalSettingsStorage)
#include "tst_local_settings_storage.moc"
