#include "core/utils/text/text_entity.h"
#include "core/utils/text/text_entity_utils.h"
#include "sanitized_build.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <limits>

namespace {

// Received text is the sender's to choose: detection must stay linear in its length whatever the
// sender puts there. Well above what linear detection of these sizes takes on a slow machine, and
// far below what a search that rescans the rest of the text per position does (minutes). A
// sanitized build runs several times slower, more so on a loaded machine.
constexpr qint64 kBoundMilliseconds = zorbel::test::kSanitizedBuild ? 2000 : 200;

const QString kOrdinaryTail
    = QStringLiteral(" write to john.doe@example.org or see https://example.com/a or call +123456789");

QString repeated(const QString &piece, int totalLength)
{
    return piece.repeated(totalLength / piece.size());
}

} // namespace

class TstTextEntityDetectionCost : public QObject
{
    Q_OBJECT

private slots:
    void hostileTextIsDetectedInLinearTime_data()
    {
        QTest::addColumn<QString>("hostile");
        QTest::newRow("one long word") << repeated(QStringLiteral("a"), 100000);
        QTest::newRow("dotted word") << repeated(QStringLiteral("a."), 60000);
        QTest::newRow("local part separators") << repeated(QStringLiteral("a-b+c!d%e'f."), 60000);
        QTest::newRow("long local part before an at sign")
            << repeated(QStringLiteral("a"), 40000) + QStringLiteral("@") + repeated(QStringLiteral("b_"), 40000);
        QTest::newRow("domains without their last letter") << repeated(QStringLiteral("a@b_-_-_-_-_ "), 60000);
        QTest::newRow("long domain without its last letter")
            << repeated(QStringLiteral("a"), 64) + QStringLiteral("@b") + repeated(QStringLiteral("_"), 60000);
        QTest::newRow("addresses glued to letters") << repeated(QStringLiteral("_a@bc"), 60000);
        QTest::newRow("one glued address after a long word")
            << repeated(QStringLiteral("x"), 50000) + QStringLiteral("_a@bc");
        QTest::newRow("mailto without address") << repeated(QStringLiteral("mailto:"), 60000);
        QTest::newRow("schemes without host") << repeated(QStringLiteral("http://"), 60000);
        QTest::newRow("links glued to letters") << repeated(QStringLiteral("xhttp://a.b "), 60000);
        QTest::newRow("long path") << QStringLiteral("http://a.b/") + repeated(QStringLiteral("a/("), 60000);
        QTest::newRow("closing brackets after a link")
            << QStringLiteral("http://a.b/c") + repeated(QStringLiteral(")"), 60000);
        QTest::newRow("long query") << QStringLiteral("http://a.b/?") + repeated(QStringLiteral("a=b&"), 60000);
        QTest::newRow("numbers glued to letters") << repeated(QStringLiteral("x+123456789"), 60000);
        QTest::newRow("grouped numbers glued to letters") << repeated(QStringLiteral("x+1 (2) 3-4-5"), 60000);
        QTest::newRow("telephone links glued to letters") << repeated(QStringLiteral("xtel:+123456789"), 60000);
    }

    void hostileTextIsDetectedInLinearTime()
    {
        QFETCH(QString, hostile);
        const QString text = hostile + kOrdinaryTail;

        // The fastest of a few runs: a loaded machine only ever adds time, a rescan multiplies it.
        QList<TextEntity> found;
        qint64 elapsed = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            found = TextEntityUtils::detectEntities(text, {});
            elapsed = std::min(elapsed, timer.elapsed());
        }
        QVERIFY2(elapsed < kBoundMilliseconds, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));

        // The ordinary addresses after the hostile part are still found, where they are.
        const int tail = hostile.size();
        const QList<TextEntity> expected {
            TextEntity(TextEntity::Email, tail + 10, tail + 30),
            TextEntity(TextEntity::InlineUrl, tail + 38, tail + 59),
            TextEntity(TextEntity::PhoneNumber, tail + 68, tail + 78),
        };
        QCOMPARE(found.mid(found.size() - expected.size()), expected);
    }
};

ZORBEL_TEST(TstTextEntityDetectionCost)
#include "tst_text_entity_detection_cost.moc"
