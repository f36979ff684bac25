// Built in here whatever the build type, to show what a debug build does.
#define ZORBEL_GUI_AFFINITY_CHECK 1
#include "base/gui_affinity.h"

#include "stderr_capture.h"
#include "test_registry.h"

#include <QTest>
#include <QThread>

namespace {

void guiOnlyOperation()
{
    GUI_THREAD_ONLY();
}

} // namespace

// A GUI-only method called from another thread writes one failed check naming it; on the GUI
// thread it is silent.
class TstGuiAffinity : public QObject
{
    Q_OBJECT

private slots:
    void silentOnTheGuiThread()
    {
        StderrCapture capture;
        guiOnlyOperation();
        QCOMPARE(capture.dcheckLines(), QStringList());
    }

    void reportsACallFromAnotherThread()
    {
        StderrCapture capture;
        std::unique_ptr<QThread> worker(QThread::create(guiOnlyOperation));
        worker->start();
        QVERIFY(worker->wait(10000));
        const QStringList lines = capture.dcheckLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("guiOnlyOperation")), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QStringLiteral("is for the GUI thread only")), qPrintable(lines.first()));
    }
};

ZORBEL_TEST(TstGuiAffinity)
#include "tst_gui_affinity.moc"
