/*
 * Drives the contacts and calls record models through their change methods and compares both the
 * announcements a listener receives and the state left in the model. The listener turns each
 * announcement into a line of text, so a whole sequence can be checked in order with one
 * comparison. Announcements may come through the event loop, so the tests wait with QTRY_COMPARE,
 * which keeps processing events until the expected list appears or time runs out. Two tests add a
 * second thread: one changes the model there and expects delivery on the GUI thread, the other
 * swaps listeners while changes go on.
 */
#include "core/datamodels/calls_record_view_model.h"
#include "core/datamodels/contacts_record_view_model.h"
#include "test_registry.h"

#include <QMutex>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using CoreApi::CallResult;
using CoreApi::CallSelectType;
using CoreApi::ListRecordIndexPath;

namespace {

// Arguments stand in the order that describe prints, so pathOf(1, 2, 4, 5) corresponds to the text
// "1/2/4/5".
ListRecordIndexPath pathOf(qint32 sectionIndex, qint64 row, qint64 absoluteIndex, qint64 recordId)
{
    ListRecordIndexPath path;
    path.sectionIndex = sectionIndex;
    path.row = row;
    path.absoluteIndex = absoluteIndex;
    path.recordId = recordId;
    return path;
}

// Gives section, row in the section, index over all sections, and record id. "1/2/3/10" is record
// 10 in the third row of the second section, with one record in the sections before it, as 3 - 2 =
// 1.
QString describe(const ListRecordIndexPath &path)
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(path.sectionIndex)
        .arg(path.row)
        .arg(path.absoluteIndex)
        .arg(path.recordId);
}

// Keeps every announcement as one line of text, with the thread it arrived on.
class RecordingListener : public CoreApi::RecordListDataListener
{
public:
    void onRecordDataChanged(ListRecordIndexPath path) override { record(QStringLiteral("changed ") + describe(path)); }
    void onRecordInsertedAt(ListRecordIndexPath path) override { record(QStringLiteral("inserted ") + describe(path)); }
    void onRecordsInsertedRange(QList<ListRecordIndexPath> paths) override
    {
        QStringList parts;
        for (const ListRecordIndexPath &path : paths)
            parts.append(describe(path));
        // A range is one event however many paths it holds, so a model that announced its records
        // singly would not match "range 0/3/3/10 0/4/4/5".
        record(QStringLiteral("range ") + parts.join(QLatin1Char(' ')));
    }
    void onRecordDeleted(ListRecordIndexPath path) override { record(QStringLiteral("deleted ") + describe(path)); }
    void onNeedReloadAllData() override { record(QStringLiteral("reload")); }

    // Returns a copy taken under the lock, so a test can compare it while another thread goes on
    // recording.
    QStringList events() const
    {
        QMutexLocker locker(&lock_);
        return events_;
    }

    // Also true when nothing was recorded, so it says something only after the expected events
    // have been seen.
    bool allOnThread(QThread *thread) const
    {
        QMutexLocker locker(&lock_);
        for (QThread *seen : threads_) {
            if (seen != thread)
                return false;
        }
        return true;
    }

private:
    void record(const QString &event)
    {
        // One lock covers both appends, so entry i of threads_ belongs to entry i of events_.
        QMutexLocker locker(&lock_);
        events_.append(event);
        threads_.append(QThread::currentThread());
    }

    // Mutable because the const readers lock it too.
    mutable QMutex lock_;
    QStringList events_;
    QList<QThread *> threads_;
};

// A later insertion under a key is iterated before the earlier ones, so the entries go in from the
// back to make the map's order the listed order.
QMap<QChar, long long> contactsMap(const QList<QPair<QChar, long long>> &entries)
{
    QMultiMap<QChar, long long> map;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        map.insert(it->first, it->second);
    // The QMultiMap is returned as its base class QMap, which keeps the repeated keys. Filling a
    // plain QMap with insert would instead overwrite, leaving one contact per letter.
    return map;
}

QStringList sectionNames(const RecordListDataViewModelAbscract &model)
{
    QStringList names;
    // The index stays below the section count, so each lookup has a name to dereference.
    for (qint64 index = 0; index < model.getSectionCount(); ++index)
        names.append(*model.getSectionNameBySectionIdx(index));
    return names;
}

// Sections "A" with contacts 1 and 2, "B" with 3, 4 and 5.
std::shared_ptr<ContactsRecordViewModel> twoSectionModel()
{
    // "B" starts at absolute index 2, so contact 5 in its row 2 has absolute index 4.
    return std::make_shared<ContactsRecordViewModel>(contactsMap({{QLatin1Char('A'), 1},
                                                                  {QLatin1Char('A'), 2},
                                                                  {QLatin1Char('B'), 3},
                                                                  {QLatin1Char('B'), 4},
                                                                  {QLatin1Char('B'), 5}}));
}

} // namespace

class TstRecordListViewModels : public QObject
{
    Q_OBJECT

private slots:
    void indexTable_data()
    {
        QTest::addColumn<qint64>("absoluteIndex");
        QTest::addColumn<qint64>("recordId");
        QTest::addColumn<int>("sectionIndex");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<QString>("sectionName");
        // recordId -1: nothing is found at that index.
        QTest::newRow("first record") << qint64(0) << qint64(1) << 0 << qint64(0) << QStringLiteral("A");
        QTest::newRow("end of first section") << qint64(1) << qint64(2) << 0 << qint64(1) << QStringLiteral("A");
        QTest::newRow("start of second section") << qint64(2) << qint64(3) << 1 << qint64(0) << QStringLiteral("B");
        QTest::newRow("last record") << qint64(4) << qint64(5) << 1 << qint64(2) << QStringLiteral("B");
        // Five records occupy indices 0 to 4, so 5 is the first index without a record.
        QTest::newRow("one past the end") << qint64(5) << qint64(-1) << 0 << qint64(0) << QString();
        QTest::newRow("negative") << qint64(-1) << qint64(-1) << 0 << qint64(0) << QString();
    }

    void indexTable()
    {
        QFETCH(qint64, absoluteIndex);
        QFETCH(qint64, recordId);
        QFETCH(int, sectionIndex);
        QFETCH(qint64, row);
        QFETCH(QString, sectionName);
        const auto model = twoSectionModel();
        QCOMPARE(model->getItemCount(), qint64(5));
        QCOMPARE(model->getSectionCount(), qint64(2));
        const auto found = model->getRecordIdByAbsoluteIndex(absoluteIndex);
        // The other columns of such a row are placeholders, so the test ends before it would
        // compare them.
        if (recordId < 0) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        QCOMPARE(*found, recordId);
        // Goes back from the id to a path, which must name the absolute index the id was found at.
        // For index 4 that gives id 5, then section 1 and row 4 - 2 = 2.
        const auto path = model->getRecordArrayIndexById(recordId);
        QVERIFY(path);
        QCOMPARE(*path, pathOf(sectionIndex, row, absoluteIndex, recordId));
        QCOMPARE(model->getSectionNameByRecordPath(*path), utility::optional<QString>(sectionName));
    }

    void lookupsOutsideTheModel()
    {
        const auto model = twoSectionModel();
        QCOMPARE(model->toRecordIdsArray(), (QList<qint64> {1, 2, 3, 4, 5}));
        QVERIFY(!model->getRecordArrayIndexById(6));
        QVERIFY(!model->getSectionNameBySectionIdx(-1));
        // Section indices run from 0 to count - 1, so the count itself is already outside.
        QVERIFY(!model->getSectionNameBySectionIdx(model->getSectionCount()));
        QCOMPARE(model->type(), CoreApi::RecordListDataVMType::Contacts);
    }

    void sectionsMergeCaseInsensitively_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QStringList>("sections");
        // The model starts as "a": [3], "B": [1, 2].
        const QStringList unchanged {QStringLiteral("a"), QStringLiteral("B")};
        // Section 1 already holds 1 and 2, so the new record gets row 2, and the one record of "a"
        // before it makes the absolute index 1 + 2 = 3.
        QTest::newRow("lower case joins upper-case section")
            << QStringLiteral("bob") << QStringLiteral("inserted 1/2/3/10") << unchanged;
        // Joins "a" behind contact 3 at absolute index 1, which pushes both records of "B" back by
        // one. The section keeps its lower-case name.
        QTest::newRow("upper case joins lower-case section")
            << QStringLiteral("Aaron") << QStringLiteral("inserted 0/1/1/10") << unchanged;
        // A new section takes its name from the first character as written, here a lower-case "c".
        QTest::newRow("new letter after the others")
            << QStringLiteral("carl") << QStringLiteral("inserted 2/0/3/10")
            << QStringList {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("c")};
        // A digit makes a section of its own, which sorts before the letters and moves the
        // existing ones up by one index.
        QTest::newRow("new letter first")
            << QStringLiteral("0800") << QStringLiteral("inserted 0/0/0/10")
            << QStringList {QStringLiteral("0"), QStringLiteral("a"), QStringLiteral("B")};
    }

    void sectionsMergeCaseInsensitively()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, announced);
        QFETCH(QStringList, sections);
        // 'B' sorts before 'a' and 'b' by UTF-16 value, so "B" names the merged section.
        const auto model = std::make_shared<ContactsRecordViewModel>(
            contactsMap({{QLatin1Char('b'), 2}, {QLatin1Char('B'), 1}, {QLatin1Char('a'), 3}}));
        // The map iterates 'B', 'a', 'b', but the sections are ordered without regard to case.
        // Contact 1 comes before 2 because 'B' is met before 'b'.
        QCOMPARE(sectionNames(*model), (QStringList {QStringLiteral("a"), QStringLiteral("B")}));
        QCOMPARE(model->toRecordIdsArray(), (QList<qint64> {3, 1, 2}));

        const auto listener = std::make_shared<RecordingListener>();
        model->setListener(listener);
        model->onContactAdded(10, displayName);
        QTRY_COMPARE(listener->events(), QStringList {announced});
        QCOMPARE(sectionNames(*model), sections);
        // Drops the word "inserted " from the announcement. The rest must be the path the model
        // itself now gives, so a listener can use it on the updated model.
        QCOMPARE(describe(*model->getRecordArrayIndexById(10)), announced.mid(announced.indexOf(QLatin1Char(' ')) + 1));
    }

    void removingLastRecordRemovesSection()
    {
        const auto model = twoSectionModel();
        const auto listener = std::make_shared<RecordingListener>();
        model->setListener(listener);
        // An unknown id is ignored: no event for 99 appears in the expected list.
        model->onContactRemoved(99);
        model->onContactRemoved(3);
        model->onContactRemoved(1);
        // Invalidating a record removes it and announces a deletion. Contact 2 is at 0/0/0 by now
        // because contact 1 went before it, so each deletion path describes the model just before
        // that step.
        model->invalidate(2);
        QTRY_COMPARE(listener->events(),
                     (QStringList {QStringLiteral("deleted 1/0/2/3"), QStringLiteral("deleted 0/0/0/1"),
                                   QStringLiteral("deleted 0/0/0/2")}));
        QCOMPARE(sectionNames(*model), QStringList {QStringLiteral("B")});
        QCOMPARE(model->toRecordIdsArray(), (QList<qint64> {4, 5}));
        // With "A" gone, "B" becomes section 0, and contact 5 moves from 1/2/4 to 0/1/1.
        QCOMPARE(*model->getRecordArrayIndexById(5), pathOf(0, 1, 1, 5));
    }

    void contactChangeMovesBetweenSections_data()
    {
        QTest::addColumn<qint64>("contactId");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QStringList>("announced");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QList<qint64>>("order");
        // The model starts as "A": [1, 2], "B": [3], "D": [4, 5].
        const QStringList unchanged {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")};
        QTest::newRow("same letter stays")
            << qint64(4) << QStringLiteral("Dora") << QStringList {QStringLiteral("changed 2/0/3/4")} << unchanged
            << QList<qint64> {1, 2, 3, 4, 5};
        QTest::newRow("other case of the letter stays")
            << qint64(3) << QStringLiteral("bea") << QStringList {QStringLiteral("changed 1/0/2/3")} << unchanged
            << QList<qint64> {1, 2, 3, 4, 5};
        // A move is announced as a deletion with the old path, then an insertion with the new one.
        // Contact 4 goes behind 1 and 2 in "A", hence row 2 and absolute index 2.
        QTest::newRow("moves to an existing section")
            << qint64(4) << QStringLiteral("Anton")
            << QStringList {QStringLiteral("deleted 2/0/3/4"), QStringLiteral("inserted 0/2/2/4")} << unchanged
            << QList<qint64> {1, 2, 4, 3, 5};
        // The insertion path counts without the deleted record: four records remain before "Z", so
        // the absolute index is 4 and not 5.
        QTest::newRow("moves to a new section")
            << qint64(1) << QStringLiteral("Zed")
            << QStringList {QStringLiteral("deleted 0/0/0/1"), QStringLiteral("inserted 3/0/4/1")}
            << QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("Z")}
            << QList<qint64> {2, 3, 4, 5, 1};
        // Removing contact 3 empties "B", which disappears before "C" is created. "C" then takes
        // the same place, so both paths read 1/0/2/3.
        QTest::newRow("last of its section moves away")
            << qint64(3) << QStringLiteral("Cleo")
            << QStringList {QStringLiteral("deleted 1/0/2/3"), QStringLiteral("inserted 1/0/2/3")}
            << QStringList {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}
            << QList<qint64> {1, 2, 3, 4, 5};
        // There is nothing to delete, so a single insertion is announced. "C" goes between "B" and
        // "D", behind three records.
        QTest::newRow("unknown contact is added")
            << qint64(9) << QStringLiteral("Carl") << QStringList {QStringLiteral("inserted 2/0/3/9")}
            << QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}
            << QList<qint64> {1, 2, 3, 9, 4, 5};
    }

    void contactChangeMovesBetweenSections()
    {
        QFETCH(qint64, contactId);
        QFETCH(QString, displayName);
        QFETCH(QStringList, announced);
        QFETCH(QStringList, sections);
        QFETCH(QList<qint64>, order);
        ContactsRecordViewModel model(contactsMap({{QLatin1Char('A'), 1},
                                                   {QLatin1Char('A'), 2},
                                                   {QLatin1Char('B'), 3},
                                                   {QLatin1Char('D'), 4},
                                                   {QLatin1Char('D'), 5}}));
        const auto listener = std::make_shared<RecordingListener>();
        model.setListener(listener);
        model.onContactChanged(contactId, displayName);
        QTRY_COMPARE(listener->events(), announced);
        QCOMPARE(sectionNames(model), sections);
        QCOMPARE(model.toRecordIdsArray(), order);
        // The path looked up for the contact must carry its id, whichever section it ended in.
        QCOMPARE(model.getRecordArrayIndexById(contactId)->recordId, contactId);
    }

    void duplicateAddAnnouncesChange()
    {
        const auto model = twoSectionModel();
        const auto listener = std::make_shared<RecordingListener>();
        model->setListener(listener);
        // Contact 4 is already present, so this counts as a change and the section name "Z" is not
        // applied: the record stays in "B". Only onContactChanged moves records between sections.
        model->onRecordAdded(4, QStringLiteral("Z"));
        // An id that is not in the model gives no announcement.
        model->onRecordChanged(77);
        model->onRecordChanged(2);
        QTRY_COMPARE(listener->events(),
                     (QStringList {QStringLiteral("changed 1/1/3/4"), QStringLiteral("changed 0/1/1/2")}));
        QCOMPARE(model->getItemCount(), qint64(5));
        QCOMPARE(sectionNames(*model), (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
    }

    // The calls model lives on a core thread and is changed through queued calls there, as the
    // controller does; every announcement must still arrive on the GUI thread, in order.
    void callsAnnouncedOnGuiThreadInOrder()
    {
        QThread coreThread;
        coreThread.start();
        const auto model = std::make_shared<CallsRecordViewModel>(CallSelectType::All, QList<qint64> {30, 20});
        // The model is created here and then handed over, since QObject lets an object be moved
        // only from the thread it lives in. Queued calls to it run on the core thread from now on.
        model->moveToThread(&coreThread);
        // The last call is the one at the end of the list, 20, and not the one with the highest
        // id.
        QCOMPARE(model->getLastCallId(), utility::optional<qint64>(20));
        const auto listener = std::make_shared<RecordingListener>();
        model->setListener(listener);

        // The queued calls run one after another in the order posted. Each lambda holds its own
        // shared pointer, so the model outlives the call. The new call goes to the front, giving
        // 40, 30, 20.
        QMetaObject::invokeMethod(
            model.get(), [model] { model->onCallAdded(40, true, CallResult::IncomingAnswered); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            model.get(),
            [model] {
                // Further calls go to the end, in rows 3 and 4, and are announced together as one
                // range.
                model->addMoreCalls({10, 5});
            },
            Qt::QueuedConnection);
        // An empty list adds nothing and must not produce an empty range event.
        QMetaObject::invokeMethod(
            model.get(), [model] { model->addMoreCalls({}); }, Qt::QueuedConnection);
        // Called by name, which makes Qt look the method up in the meta-object; the argument types
        // must therefore be spelled as they are declared there. Call 20 is already in row 2, so it
        // is announced as changed.
        QMetaObject::invokeMethod(model.get(), "onRecordAdded", Qt::QueuedConnection, Q_ARG(qlonglong, 20),
                                  Q_ARG(QString, QString()));
        QMetaObject::invokeMethod(model.get(), "onRecordRemoved", Qt::QueuedConnection, Q_ARG(qlonglong, 30));

        const QStringList expected {QStringLiteral("inserted 0/0/0/40"), QStringLiteral("range 0/3/3/10 0/4/4/5"),
                                    QStringLiteral("changed 0/2/2/20"), QStringLiteral("deleted 0/1/1/30")};
        // Waiting also runs this thread's event loop, without which announcements posted here
        // would not be delivered. Once the deletion of 30 has arrived, all five queued calls have
        // changed the model, so the reads below see its final state.
        QTRY_COMPARE(listener->events(), expected);
        QVERIFY(listener->allOnThread(QThread::currentThread()));
        QCOMPARE(model->toRecordIdsArray(), (QList<qint64> {40, 20, 10, 5}));
        QCOMPARE(model->getLastCallId(), utility::optional<qint64>(5));
        QCOMPARE(model->type(), CoreApi::RecordListDataVMType::Calls);

        // Destroying a QThread that is still running is fatal, so the thread is stopped and waited
        // for before the end of the scope.
        coreThread.quit();
        coreThread.wait();
    }

    void callSelection_data()
    {
        QTest::addColumn<int>("selectType");
        QTest::addColumn<bool>("isIncoming");
        QTest::addColumn<int>("callResult");
        QTest::addColumn<bool>("taken");
        const int missed = int(CallResult::IncomingMissed);
        const int answered = int(CallResult::IncomingAnswered);
        QTest::newRow("all takes outgoing") << 0 << false << int(CallResult::OutgoingBusy) << true;
        QTest::newRow("incoming takes incoming") << 1 << true << answered << true;
        QTest::newRow("incoming refuses outgoing") << 1 << false << int(CallResult::OutgoingAnswered) << false;
        QTest::newRow("outgoing takes outgoing") << 2 << false << int(CallResult::OutgoingNotAnswered) << true;
        QTest::newRow("outgoing refuses incoming") << 2 << true << missed << false;
        QTest::newRow("missed takes missed") << 3 << true << missed << true;
        QTest::newRow("missed refuses answered") << 3 << true << answered << false;
        // The select type is passed as a number and cast, which allows a value such as 7 that none
        // of the other rows uses.
        QTest::newRow("unknown select type takes none") << 7 << true << missed << false;
    }

    void callSelection()
    {
        QFETCH(int, selectType);
        QFETCH(bool, isIncoming);
        QFETCH(int, callResult);
        QFETCH(bool, taken);
        CallsRecordViewModel model(CallSelectType(selectType), {});
        // An empty list has no last call, so the optional is empty.
        QVERIFY(!model.getLastCallId());
        const auto listener = std::make_shared<RecordingListener>();
        model.setListener(listener);
        model.onCallAdded(1, isIncoming, CallResult(callResult));
        // Announcements keep their order, so the second call's proves the first one's absence.
        model.onRecordAdded(2, QString());
        QStringList expected;
        if (taken)
            expected.append(QStringLiteral("inserted 0/0/0/1"));
        expected.append(QStringLiteral("inserted 0/0/0/2"));
        QTRY_COMPARE(listener->events(), expected);
        QCOMPARE(model.getItemCount(), qint64(taken ? 2 : 1));
    }

    void droppedModelIsEmptyAndSilent()
    {
        const auto model = twoSectionModel();
        const auto former = std::make_shared<RecordingListener>();
        model->setListener(former);
        model->dropModel();
        QCOMPARE(model->getItemCount(), qint64(0));
        QCOMPARE(model->getSectionCount(), qint64(0));
        // Lookups on the emptied model give empty results just like lookups for unknown records.
        QVERIFY(!model->getRecordArrayIndexById(1));
        QVERIFY(!model->getRecordIdByAbsoluteIndex(0));
        QVERIFY(!model->getSectionNameBySectionIdx(0));
        QVERIFY(model->toRecordIdsArray().isEmpty());

        // The model can still be filled after the drop, but the former listener hears nothing of
        // it.
        model->onContactAdded(7, QStringLiteral("Eve"));
        const auto next = std::make_shared<RecordingListener>();
        model->setListener(next);
        model->onContactAdded(8, QStringLiteral("Eli"));
        // Row 1 shows that contact 7 was stored although nobody was told: both names start with
        // "E", so 8 comes behind it.
        QTRY_COMPARE(next->events(), QStringList {QStringLiteral("inserted 0/1/1/8")});
        QVERIFY(former->events().isEmpty());
    }

    // setListener comes from the GUI thread while a core thread keeps changing the model. Replaced
    // listeners are released at once; announcements already posted to them must not reach them.
    void listenerSwappedFromAnotherThread()
    {
        ContactsRecordViewModel model({});
        std::atomic<bool> stop {false};
        std::thread core([&model, &stop] {
            // The flag is read only between rounds, so each added contact is removed again and the
            // model is empty when the thread ends.
            for (qlonglong round = 0; !stop.load(); ++round) {
                model.onContactAdded(round, QStringLiteral("Name"));
                model.onContactRemoved(round);
            }
        });
        std::weak_ptr<RecordingListener> replaced;
        // No QVERIFY may stand in this loop: on failure it returns from the function, and
        // destroying a std::thread that has not been joined ends the program.
        for (int swap = 0; swap < 2000; ++swap) {
            auto listener = std::make_shared<RecordingListener>();
            replaced = listener;
            // Every third swap clears the listener instead of replacing it. The last one, 1999,
            // leaves remainder 1, so the listener that replaced points to really was set in the
            // model.
            model.setListener(swap % 3 == 0 ? nullptr : listener);
        }
        stop.store(true);
        // After the join this thread alone uses the model.
        core.join();

        const auto last = std::make_shared<RecordingListener>();
        model.setListener(last);
        // The loop's own pointer is gone and the model now holds another listener. Checked before
        // events are processed, so announcements still waiting in the queue must not keep the old
        // listener alive either.
        QVERIFY(replaced.expired());
        // The rounds count up from 0, so -1 cannot be one of their ids. Path 0/0/0 confirms the
        // model was empty, and the single expected event shows that nothing left from the rounds
        // reaches the new listener.
        model.onContactAdded(-1, QStringLiteral("Last"));
        QTRY_COMPARE(last->events(), QStringList {QStringLiteral("inserted 0/0/0/-1")});
    }
};

ZORBEL_TEST(TstRecordListViewModels)
#include "tst_record_list_view_models.moc"
