#include "test_registry.h"

#include "core/controllers/lazy_call_holder.h"

#include <QtTest>

class TstLazyCallHolder : public QObject
{
    Q_OBJECT

private slots:
    void eachKeyRunsItsStepOnce()
    {
        LazyCallHolder holder;
        QList<int> ran;
        for (int round = 0; round < 3; ++round) {
            holder.lazyCall(7, [&ran] { ran.append(7); });
            holder.lazyCall(8, [&ran] { ran.append(8); });
        }
        // A step given later under a used key is not run either.
        holder.lazyCall(7, [&ran] { ran.append(-7); });
        QCOMPARE(ran, (QList<int> {7, 8}));
        // Another holder keeps its own keys.
        LazyCallHolder other;
        other.lazyCall(7, [&ran] { ran.append(70); });
        QCOMPARE(ran, (QList<int> {7, 8, 70}));
    }
};

ZORBEL_TEST(TstLazyCallHolder)
#include "tst_lazy_call_holder.moc"
