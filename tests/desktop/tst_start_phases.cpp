#include "application/start_phases.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

// The start-up's milestones as the start-up benchmark reads them.
class TstStartPhases : public QObject
{
    Q_OBJECT

private slots:
    // Read from the kernel's start time of this process: past zero, and not more than the whole run
    // of the test program so far.
    void sinceProcessStart()
    {
        const double first = StartPhases::millisecondsSinceProcessStart();
        QVERIFY(first >= 0);
        QVERIFY(first < 10 * 60 * 1000);
        QVERIFY(StartPhases::millisecondsSinceProcessStart() >= first);
    }

    // In the order marked, each no earlier than the one before, in the words the benchmark splits.
    void textInMarkOrder()
    {
        StartPhases phases;
        QCOMPARE(phases.text(), QByteArray());
        phases.mark("main");
        phases.mark("application");
        phases.mark("window");
        const QRegularExpression word(QStringLiteral("^([a-z]+)=([0-9]+\\.[0-9])$"));
        QStringList names;
        double last = 0;
        for (const QString &phase : QString::fromLatin1(phases.text()).split(QLatin1Char(' '))) {
            const QRegularExpressionMatch match = word.match(phase);
            QVERIFY2(match.hasMatch(), qPrintable(phase));
            names << match.captured(1);
            QVERIFY(match.captured(2).toDouble() >= last);
            last = match.captured(2).toDouble();
        }
        QCOMPARE(names,
                 (QStringList {QStringLiteral("main"), QStringLiteral("application"), QStringLiteral("window")}));
    }

    void residentSetSizeInKilobytes()
    {
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]+ kB$"))
                    .match(QString::fromLatin1(StartPhases::residentSetSize()))
                    .hasMatch());
    }
};

ZORBEL_TEST(TstStartPhases)
#include "tst_start_phases.moc"
