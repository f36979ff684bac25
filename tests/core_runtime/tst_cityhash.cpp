#include "core/utils/crypto/cityhash.h"
#include "core/utils/crypto/hashutils.h"

#include "test_registry.h"

#include <QFile>
#include <QObject>
#include <QTest>

#include <vector>

namespace {

// The generated inputs follow a fixed byte pattern so that every length can be regenerated
// without storing the bytes in the reference file.
QByteArray generatedBytes(int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 131 + 7) % 256);
    return bytes;
}

struct ReferenceRow
{
    QByteArray name;
    QByteArray input;
    quint32 hash32 = 0;
    quint64 hash64 = 0;
    quint64 hash128Low = 0;
    quint64 hash128High = 0;
};

constexpr quint64 topBit = quint64(1) << 63;

} // namespace

class TstCityHash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void referenceFileHasEnoughRows();
    void matchesReference_data();
    void matchesReference();
    void positiveCityHashClearsTopBit();

private:
    std::vector<ReferenceRow> rows_;
};

void TstCityHash::initTestCase()
{
    // The table ships with the sources: a missing file is a broken checkout, never a reason to
    // skip, or every hash the product persists could drift unnoticed.
    const QString path = QStringLiteral(ZORBEL_TEST_DATA_DIR "/cityhash-1.1.tsv");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path + QStringLiteral(": ") + file.errorString()));

    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;

        // A malformed line must fail here: skipping it would silently shrink the coverage.
        const QByteArray where = QByteArray("line ") + QByteArray::number(lineNumber) + ": " + line;
        const QList<QByteArray> fields = line.split('\t');
        QVERIFY2(fields.size() == 6, where.constData());

        bool ok = false;
        const int length = fields[0].toInt(&ok);
        QVERIFY2(ok && length >= 0, where.constData());

        ReferenceRow row;
        if (fields[1] == "-") {
            row.input = generatedBytes(length);
            row.name = "generated " + fields[0];
        } else {
            row.input = fields[1];
            row.name = "text \"" + fields[1] + '"';
            QVERIFY2(row.input.size() == length, where.constData());
        }

        bool ok32 = false;
        bool ok64 = false;
        bool okLow = false;
        bool okHigh = false;
        row.hash32 = fields[2].toUInt(&ok32, 16);
        row.hash64 = fields[3].toULongLong(&ok64, 16);
        row.hash128Low = fields[4].toULongLong(&okLow, 16);
        row.hash128High = fields[5].toULongLong(&okHigh, 16);
        QVERIFY2(ok32 && ok64 && okLow && okHigh, where.constData());

        rows_.push_back(row);
    }
}

void TstCityHash::referenceFileHasEnoughRows()
{
    QVERIFY2(rows_.size() >= 50, qPrintable(QStringLiteral("only %1 reference rows").arg(rows_.size())));
}

void TstCityHash::matchesReference_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<quint32>("hash32");
    QTest::addColumn<quint64>("hash64");
    QTest::addColumn<quint64>("hash128Low");
    QTest::addColumn<quint64>("hash128High");

    for (const ReferenceRow &row : rows_) {
        QTest::newRow(row.name.constData())
            << row.input << row.hash32 << row.hash64 << row.hash128Low << row.hash128High;
    }
}

void TstCityHash::matchesReference()
{
    QFETCH(QByteArray, input);
    QFETCH(quint32, hash32);
    QFETCH(quint64, hash64);
    QFETCH(quint64, hash128Low);
    QFETCH(quint64, hash128High);

    // A copy in a heap buffer of exactly the input size, so reads past the end show up under
    // sanitizers instead of landing in QByteArray's trailing terminator.
    std::vector<char> exact(input.constBegin(), input.constEnd());
    const char *data = exact.empty() ? nullptr : exact.data();

    QCOMPARE(quint32(cityhash::cityHash32(data, exact.size())), hash32);
    QCOMPARE(quint64(cityhash::cityHash64(data, exact.size())), hash64);
    const cityhash::Hash128 hash128 = cityhash::cityHash128(data, exact.size());
    QCOMPARE(quint64(hash128.low), hash128Low);
    QCOMPARE(quint64(hash128.high), hash128High);

    QCOMPARE(quint32(cityhash::cityHash32(input)), hash32);
    QCOMPARE(quint64(cityhash::cityHash64(input)), hash64);
    const cityhash::Hash128 fromBytes = cityhash::cityHash128(input);
    QCOMPARE(quint64(fromBytes.low), hash128Low);
    QCOMPARE(quint64(fromBytes.high), hash128High);
}

void TstCityHash::positiveCityHashClearsTopBit()
{
    int rowsWithTopBitSet = 0;
    for (const ReferenceRow &row : rows_) {
        if (row.hash64 & topBit)
            ++rowsWithTopBitSet;
        const qint64 positive = hashutils::positiveCityHash(row.input);
        QVERIFY2(positive >= 0, row.name.constData());
        QCOMPARE(quint64(positive), row.hash64 & ~topBit);
    }
    // Without such a row the masking would go untested.
    QVERIFY(rowsWithTopBitSet > 0);
}

ZORBEL_TEST(TstCityHash)
#include "tst_cityhash.moc"
