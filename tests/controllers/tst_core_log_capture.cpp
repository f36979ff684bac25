#include "core_log_capture.h"
#include "test_registry.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QtTest>

namespace {

Q_LOGGING_CATEGORY(lcCaptured, "c.tests.capture")

// Stands for the core's log file: the handler a capture passes each line on to.
QMutex sBeforeMutex;
QStringList sBefore;

void beforeHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&sBeforeMutex);
    sBefore.append(message);
}

QStringList before()
{
    QMutexLocker locker(&sBeforeMutex);
    return sBefore;
}

} // namespace

// The log capture the controller tests read the core's lines with.
class TstCoreLogCapture : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        {
            QMutexLocker locker(&sBeforeMutex);
            sBefore.clear();
        }
        original_ = qInstallMessageHandler(&beforeHandler);
    }
    void cleanup() { qInstallMessageHandler(original_); }

    void linesOfAnotherThreadAreTakenAndPassedOn()
    {
        {
            CoreLogCapture logs;
            QThread *thread = QThread::create([] { qCDebug(lcCaptured) << "from a core thread"; });
            thread->start();
            QVERIFY(thread->wait(5000));
            delete thread;
            QCOMPARE(logs.holding(QStringLiteral("from a core")), QStringList {QStringLiteral("from a core thread")});
            QCOMPARE(logs.linesHolding({QStringLiteral("FROM A CORE THREAD")}).size(), 1);
            QVERIFY(logs.holding(QStringLiteral("FROM A CORE")).isEmpty());
        }
        QCOMPARE(before().filter(QStringLiteral("from a core")), QStringList {QStringLiteral("from a core thread")});
        // The handler before it is back.
        qCWarning(lcCaptured) << "after the capture";
        QCOMPARE(before().filter(QStringLiteral("after the")), QStringList {QStringLiteral("after the capture")});
    }

    // A capture made while another lives must not take the first one's handler as the one before
    // it: each line would be handed to the same handler again, without end.
    void aSecondCaptureWhileOneLivesSharesItsLines()
    {
        CoreLogCapture outer;
        {
            CoreLogCapture inner;
            qCWarning(lcCaptured) << "while both live";
            QCOMPARE(inner.holding(QStringLiteral("while both")).size(), 1);
            QCOMPARE(outer.holding(QStringLiteral("while both")).size(), 1);
        }
        qCWarning(lcCaptured) << "the first one still takes lines";
        QCOMPARE(outer.holding(QStringLiteral("still takes")).size(), 1);
        // Passed on once each.
        QCOMPARE(before().filter(QStringLiteral("while both")).size(), 1);
        QCOMPARE(before().filter(QStringLiteral("still takes")).size(), 1);
    }

private:
    QtMessageHandler original_ = nullptr;
};

ZORBEL_TEST(TstCoreLogCapture)
#include "tst_core_log_capture.moc"
