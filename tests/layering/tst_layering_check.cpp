/*
 * Runs the check-layers script as a child process, over small fixture trees and over the real
 * ones, and judges it by its exit code and printed text alone. The two fixture tests are
 * data-driven: a row names a folder, the test passes it as the root, and compareOutcome() checks
 * the result against the same row. The last two tests run on the real code and need exit code 0.
 * No state is kept between tests, so they can run in any order once initTestCase() has found
 * python3.
 */
#include "check_layers_run.h"
#include "test_registry.h"

#include <QStandardPaths>
#include <QTest>

// The layering check is the build's guard against an include that points up the core's layers;
// these cases show that it catches one however the include is spelt, and that the real tree is clean.
class TstLayeringCheck : public QObject
{
    Q_OBJECT

private:
    using Outcome = CheckLayersRun;

    static Outcome runCheck(const QString &root) { return CheckLayersRun::of({QStringLiteral("--root"), root}); }

    // The row's exit code, and its fault among the lines printed (nothing printed without one).
    static void compareOutcome(const Outcome &outcome)
    {
        // QFETCH reads the current row by column name, so this helper works for any test whose
        // data function declares exitCode and expected with these same types.
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QCOMPARE(outcome.exitCode, exitCode);
        // An empty expectation means silence, not "anything goes": stderr is merged into the
        // output, so even a stray Python warning fails a clean row.
        if (expected.isEmpty())
            QCOMPARE(outcome.output, QString());
        else
            QVERIFY2(outcome.output.contains(expected), qPrintable(outcome.output));
    }

private slots:
    void initTestCase()
    {
        // Without the interpreter a run would give -1 and no output, and the rows would fail
        // without saying why. A failure here makes QtTest skip the other tests.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QFAIL("python3 is needed to run the layering check");
    }

    void fixtures_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");

        QTest::newRow("downward includes only") << "clean" << 0 << QString();
        QTest::newRow("runtime header includes the store")
            << "upward" << 1
            << "core/utils/thread.h:2: layer runtime includes core/store/store.h of layer store, which is not below it";
        QTest::newRow("upward include spelt relative to the file")
            << "relative_upward" << 1
            << "core/utils/timer.cpp:1: layer runtime includes core/store/store.h of layer store";
        QTest::newRow("file outside every layer") << "unplaced" << 1 << "extra/tool.cpp: belongs to no layer";
        // Exit code 2 sets a faulty layer table apart from a fault in the checked tree, which
        // gives 1 in the rows above.
        QTest::newRow("table whose layers form a cycle")
            << "cycle" << 2 << "the layers form a cycle: runtime -> assembly -> store -> runtime";
    }

    void fixtures()
    {
        QFETCH(QString, fixture);
        compareOutcome(runCheck(QStringLiteral(ZORBEL_SOURCE_DIR "/tests/layering/fixtures/") + fixture));
    }

    // The headless client's table, with the real core as the tree its includes resolve in.
    void headlessClientFixtures_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");

        // The same logging header is accepted here and refused in the last row, where client.cpp
        // includes it: the verdict depends on the including file too.
        QTest::newRow("public API, and the logging switches in main") << "clean" << 0 << QString();
        QTest::newRow("a model header beside the public API")
            << "model" << 1
            << "client.cpp:2: layer client includes client-core/core/models/chats/chatsmodel.h of layer core";
        QTest::newRow("the logging switches outside main")
            << "debug" << 1
            << "client.cpp:1: layer client includes client-core/core/utils/debug/debug_tools.h of layer corestart";
    }

    void headlessClientFixtures()
    {
        QFETCH(QString, fixture);
        compareOutcome(
            CheckLayersRun::of({QStringLiteral("--headless-client"), QStringLiteral("--root"),
                                QStringLiteral(ZORBEL_SOURCE_DIR "/tests/layering/fixtures/headless/") + fixture}));
    }

    void headlessClientIsOnThePublicApi()
    {
        const Outcome outcome = CheckLayersRun::of({QStringLiteral("--headless-client")});
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.output));
    }

    void coreTreeIsLayered()
    {
        const Outcome outcome = runCheck(QStringLiteral(ZORBEL_SOURCE_DIR "/client-core"));
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.output));
    }
};

ZORBEL_TEST(TstLayeringCheck)
#include "tst_layering_check.moc"
