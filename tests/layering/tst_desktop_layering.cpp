#include "check_layers_run.h"
#include "test_registry.h"

#include <QTest>

// The desktop's table reaches into the core as a second root: only the core's public API is below
// the desktop, services and repositories meet only through interfaces, and the folders of src include
// only the folders before them in their order.
class TstDesktopLayering : public QObject
{
    Q_OBJECT

private:
    using Outcome = CheckLayersRun;

    static Outcome runCheck(const QStringList &arguments) { return CheckLayersRun::of(arguments); }

    static QStringList desktopArguments(const QString &root, const QString &secondRoot)
    {
        return {QStringLiteral("--root"),        root,      QStringLiteral("--include"), QStringLiteral("src"),
                QStringLiteral("--second-root"), secondRoot};
    }

private slots:
    void fixtures_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");

        QTest::newRow("public API headers and interfaces only") << "clean" << 0 << QString();
        QTest::newRow("service includes a core storage header")
            << "storage" << 1
            << "src/services/chat_service.cpp:3: layer services includes client-core/core/storages/chats_storage.h "
               "of layer core, which is not below it";
        QTest::newRow("repository includes a service class")
            << "crossing" << 1
            << "src/repositories/chat_repository.cpp:2: layer repositories includes src/services/chat_service.h of "
               "layer services";
        // The layers allow it (records are below the repositories), but the records' folder is in the
        // models' folder, which is after the repositories' folder in the order of src's folders.
        QTest::newRow("repository includes a record kept in the models' folder")
            << "folders" << 1
            << "src/repositories/chat_repository.cpp:2: folder repositories includes src/models/records/chat.h of "
               "folder models, which is not before it";
        QTest::newRow("folder the order of src's folders leaves out")
            << "folders" << 1 << "src/theme: a folder that the folder order of src leaves out";
    }

    void fixtures()
    {
        QFETCH(QString, fixture);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);

        const QString base = QStringLiteral(ZORBEL_SOURCE_DIR "/tests/layering/fixtures/desktop/");
        const Outcome outcome = runCheck(desktopArguments(base + fixture, base + QStringLiteral("client-core")));
        QCOMPARE(outcome.exitCode, exitCode);
        if (expected.isEmpty())
            QCOMPARE(outcome.output, QString());
        else
            QVERIFY2(outcome.output.contains(expected), qPrintable(outcome.output));
    }

    // With no arguments the check covers both trees, and both are clean.
    void bothTreesAreLayered()
    {
        const Outcome outcome = runCheck({});
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.output));
    }
};

ZORBEL_TEST(TstDesktopLayering)
#include "tst_desktop_layering.moc"
