/*
 * Runs the file lists from the provider through the list model to the filtering proxy against a
 * scripted repository. What they ask for queues up in the repository's lists, sorts, filters and
 * removals; a test takes a request, answers it by hand, runs the event loop and then checks rows,
 * signals and follow-up requests. Because the test chooses when and with what to answer, it can
 * produce late, stale and mismatched replies. A test that needs the repository constructs it ahead
 * of the provider or model that uses it. Where the filter delay matters, a stepped timer is fired
 * by hand, apart from one test that waits for the real one.
 */
#include "log_capture.h"
#include "models/filelist/file_info_list_model.h"
#include "models/filelist/filtered_file_info_list_model.h"
#include "models/providers/file_info_list_provider.h"
#include "models/providers/file_list_enum_mapping.h"
#include "sanitized_build.h"
#include "scripted_file_repository.h"
#include "stderr_capture.h"
#include "stepped_timer.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <algorithm>

namespace file_info_lists_test {

using CoreApi::FileListSelectType;
using CoreApi::FileListSortType;
using FileIds = QList<qint64>;

// The scheme belongs to the model's root directory; a removal request carries the path alone, as
// removeAsksForValidRowsOnly checks.
const QUrl kFilesChat42 = QUrl(QStringLiteral("container:/.chats/42"));
const QUrl kFilesChat43 = QUrl(QStringLiteral("container:/.chats/43"));

// Answers the model's pending first list with the files, and drives the answer's delivery.
void answerList(ScriptedFileRepository &files, const QList<CoreApi::FileInfo> &records)
{
    // A failed QVERIFY returns from this helper only, so the calling test goes on. It stands here
    // because takeFirst needs a non-empty list.
    QVERIFY(!files->lists.isEmpty());
    // The oldest pending request is answered first. After two changes of directory the first call
    // therefore answers the directory already left, and the second call the current one.
    files->lists.takeFirst().answer(records);
    QCoreApplication::processEvents();
}

// The core's answer to the last sort request: the given ids in that order.
void answerSort(ScriptedFileRepository &files, const FileIds &ids)
{
    QVERIFY(!files->sorts.isEmpty());
    // Taking the request out, newest first, means that a sort found in the queue afterwards was
    // asked later or is still unanswered. Tests that read sorts.last() after an answer rely on
    // this.
    files->sorts.takeLast().answer(ids);
    QCoreApplication::processEvents();
}

// Ids are read through the model's own lookup by index, so a comparison covers the order of the
// rows and the link from each row to its file.
FileIds rowIds(const FileInfoListModel &model)
{
    FileIds ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.fileIdByIndex(model.index(row, 0));
    return ids;
}

// Takes the abstract model so that it can read the filtering proxy, whose rows are fewer than the
// source's.
QStringList shownNames(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data(AbstractFileListModel::NameRole).toString();
    return names;
}

// A model of chat 42 holding those files, newest first, under a tester.
struct LoadedModel
{
    // The directory has to be set first, because that queues the list request which answerList
    // then takes.
    explicit LoadedModel(const QList<CoreApi::FileInfo> &records)
    {
        model.setRootDirectory(kFilesChat42);
        answerList(files, records);
    }
    // Members are constructed in this order and destroyed in reverse: the repository is there
    // before the model and outlives it, and the tester goes before the model it watches.
    ScriptedFileRepository files;
    FileInfoListModel model;
    // Member initializers run before the constructor's body, so the tester is already attached
    // when the first rows are inserted.
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace file_info_lists_test

using namespace file_info_lists_test;

// The desktop's file select and sort types against the core's: the same numbers, and a debug
// check with a safe value for anything else.
class TstFileListEnumMapping : public QObject
{
    Q_OBJECT

private slots:
    // The rows sit at and beyond the ends of the ranges. The fallback differs by type: an unknown
    // select type becomes 0, an unknown sort type becomes 3, while 0 is itself a valid sort type
    // that passes without a check.
    void edges_data()
    {
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("mapped");
        QTest::addColumn<QString>("check");
        QTest::newRow("select 5 to the core") << "toSelect"_s << 5 << 5 << QString();
        QTest::newRow("select 6 to the core") << "toSelect"_s << 6 << 0 << "Enum changed"_s;
        QTest::newRow("select -1 to the core") << "toSelect"_s << -1 << 0 << "Enum changed"_s;
        QTest::newRow("sort 2 to the core") << "toSort"_s << 2 << 2 << QString();
        QTest::newRow("sort 7 to the core") << "toSort"_s << 7 << 3 << "Enum changed"_s;
        QTest::newRow("select 6 from the core") << "fromSelect"_s << 6 << 0 << "Core enum changed"_s;
        QTest::newRow("sort -3 from the core") << "fromSort"_s << -3 << 3 << "Core enum changed"_s;
        QTest::newRow("sort 0 from the core") << "fromSort"_s << 0 << 0 << QString();
    }

    void edges()
    {
        QFETCH(QString, mapping);
        QFETCH(int, value);
        QFETCH(int, mapped);
        QFETCH(QString, check);
        // Opened before the mapping runs, since the check line is written during that call.
        StderrCapture capture;
        // No row expects -100, so a result that was not assigned cannot pass as a mapped value.
        int result = -100;
        // The casts carry plain numbers into the enum types, which is how values without an
        // enumerator reach the mapping functions.
        if (mapping == "toSelect"_s)
            result = int(mapToCoreSelectType(AbstractFileListModel::SelectType(value)));
        else if (mapping == "toSort"_s)
            result = int(mapToCoreSortType(AbstractFileListModel::SortType(value)));
        else if (mapping == "fromSelect"_s)
            result = int(mapFromCoreSelectType(FileListSelectType(value)));
        else
            result = int(mapFromCoreSortType(FileListSortType(value)));
        QCOMPARE(result, mapped);
        const QStringList checks = capture.dcheckLines();
        // One check line for an unknown value and none for a known one; a mapping that checked
        // twice would fail here as well.
        QCOMPARE(checks.size(), check.isEmpty() ? 0 : 1);
        // Only the end of the line is compared, so whatever is printed ahead of the message does
        // not matter.
        if (!check.isEmpty())
            QVERIFY2(checks.first().endsWith(check), qPrintable(checks.first()));
    }
};

// The providers between the file list models and the file repository.
class TstFileInfoListProviders : public QObject
{
    Q_OBJECT

private slots:
    // The first list is newest first whatever was asked before; its records are the
    // repository's, filled from the core's answer.
    void theListIsNewestFirstInRepositoryRecords()
    {
        ScriptedFileRepository files;
        FileInfoListProvider provider;
        QList<QList<QSharedPointer<FileInfo>>> loaded;
        QObject::connect(&provider, &FileInfoListProvider::loaded,
                         [&](const QUrl &, AbstractFileListModel::SelectType, AbstractFileListModel::SortType,
                             Qt::SortOrder, const QList<QSharedPointer<FileInfo>> &records) { loaded << records; });
        // This request adds nothing to the pending lists: the size is 1 after both calls. Its Name
        // and ascending order must not carry over into requestData, which has no sort parameters
        // of its own.
        provider.requestSortedData(kFilesChat42, AbstractFileListModel::All, AbstractFileListModel::Name,
                                   Qt::AscendingOrder);
        provider.requestData(kFilesChat42, AbstractFileListModel::All);
        QCOMPARE(files->lists.size(), 1);
        QCOMPARE(files->lists.first().sortType, FileListSortType::DateTime);
        QCOMPARE(files->lists.first().sortOrder, Qt::DescendingOrder);
        files->lists.first().answer({ScriptedFileRepository::coreFile(7, "a.txt"_s, 5)});
        // QTRY_COMPARE runs the event loop while it waits, so the test does not depend on the
        // answer being delivered inside answer().
        QTRY_COMPARE(loaded.size(), 1);
        const QList<QSharedPointer<FileInfo>> records = loaded.first();
        QCOMPARE(records.size(), 1);
        // Comparing two QSharedPointers compares addresses: the provider must hand out the very
        // object the repository keeps for id 7, not a copy with equal fields.
        QCOMPARE(records.first(), files->getFileInfoById(7));
        QCOMPARE(records.first()->getName(), "a.txt"_s);
        QVERIFY(records.first()->isLoaded());
    }

    // An answer that arrives after its provider has gone reaches nobody.
    void aLateAnswerForAGoneProviderIsDropped()
    {
        ScriptedFileRepository files;
        auto provider = std::make_unique<FileInfoListProvider>();
        bool reached = false;
        QObject::connect(provider.get(), &FileInfoListProvider::loaded, [&] { reached = true; });
        provider->requestData(kFilesChat42, AbstractFileListModel::All);
        // The request is still pending here, so its callback outlives the provider that asked.
        // Running it below must not touch the destroyed object.
        provider.reset();
        files->lists.first().answer({ScriptedFileRepository::coreFile(7, "a.txt"_s)});
        QCoreApplication::processEvents();
        QVERIFY(!reached);
    }

    // The column starts holds the intervals the timer was started with. One entry for several
    // texts means that later keystrokes neither start the timer again nor prolong it; asked is the
    // text that finally goes out.
    void throttle_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("starts");
        QTest::addColumn<QString>("asked");
        QTest::newRow("r, re, rep in one burst")
            << QStringList {"r"_s, "re"_s, "rep"_s} << QList<int> {1250} << "rep"_s;
        QTest::newRow("the same text again") << QStringList {"r"_s, "r"_s} << QList<int> {1250} << "r"_s;
        // The file filter asks for an empty text too, so the core's list follows a cleared field.
        QTest::newRow("cleared") << QStringList {"r"_s, QString()} << QList<int> {1250} << QString();
    }

    void throttle()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, starts);
        QFETCH(QString, asked);
        ScriptedFileRepository files;
        FilteredFileInfoListProvider provider;
        auto stepped = std::make_unique<SteppedTimer>();
        // The raw pointer is taken before ownership moves to the provider. It stays usable as long
        // as the provider keeps this timer, which is until the end of the test.
        SteppedTimer *timer = stepped.get();
        provider.setTimer(std::move(stepped));
        // The whole burst goes in without the event loop running, so the timer can only have been
        // started, not fired.
        for (const QString &text : texts)
            provider.setFilterString(kFilesChat42, AbstractFileListModel::All, text);
        QCOMPARE(timer->intervals, starts);
        // No text goes to the repository directly, not even the first; everything waits for the
        // timer.
        QVERIFY(files->filters.isEmpty());
        timer->fire();
        QCoreApplication::processEvents();
        QCOMPARE(files->filters.size(), 1);
        // The query carries the text current when the timer fires, not the one that started it: r,
        // re, rep asks for rep.
        QCOMPARE(files->filters.first().filter, asked);
        QCOMPARE(files->filters.first().directory, kFilesChat42);
    }

    // The real timer: three keystrokes inside 1250 ms make one query, about 1250 ms after the first.
    void threeKeystrokesMakeOneQueryOnTime()
    {
        ScriptedFileRepository files;
        FilteredFileInfoListProvider provider;
        QElapsedTimer clock;
        clock.start();
        provider.setFilterString(kFilesChat42, AbstractFileListModel::All, "r"_s);
        // The other two texts come about 300 ms in, while the timer started by the first, at 1250
        // ms, is still running.
        QTest::qWait(300);
        provider.setFilterString(kFilesChat42, AbstractFileListModel::All, "re"_s);
        provider.setFilterString(kFilesChat42, AbstractFileListModel::All, "rep"_s);
        // The wait ends as soon as the query is there; 5000 ms only leaves room for a slow
        // machine.
        QTRY_COMPARE_WITH_TIMEOUT(files->filters.size(), 1, 5000);
        // A coarse timer, as Qt's are by default, may fire up to 5 % early: 1187 ms at the soonest.
        QVERIFY2(clock.elapsed() >= 1250 - 1250 / 20, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(files->filters.first().filter, "rep"_s);
        // A little more time with the event loop running shows that the later keystrokes leave no
        // second query behind.
        QTest::qWait(100);
        QCOMPARE(files->filters.size(), 1);
    }

    // An answer counts only if directory, select type and text all match what the provider was
    // last asked. Each refused row changes exactly one of the three against the first row.
    void staleFilterAnswersAreDropped_data()
    {
        QTest::addColumn<QUrl>("directory");
        QTest::addColumn<int>("selectType");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("passed");
        QTest::newRow("current") << kFilesChat42 << 0 << "rep"_s << true;
        QTest::newRow("an older text") << kFilesChat42 << 0 << "re"_s << false;
        QTest::newRow("another chat") << kFilesChat43 << 0 << "rep"_s << false;
        QTest::newRow("another select type") << kFilesChat42 << 1 << "rep"_s << false;
        // An unknown core type maps back to All, with its debug check.
        QTest::newRow("an unknown select type") << kFilesChat42 << 9 << "rep"_s << true;
    }

    void staleFilterAnswersAreDropped()
    {
        QFETCH(QUrl, directory);
        QFETCH(int, selectType);
        QFETCH(QString, filter);
        QFETCH(bool, passed);
        FilteredFileInfoListProvider provider;
        // With a stepped timer that is not fired, setFilterString only records what is current.
        // The answer is then handed straight to handleResult, so this test needs no repository.
        provider.setTimer(std::make_unique<SteppedTimer>());
        provider.setFilterString(kFilesChat42, AbstractFileListModel::All, "rep"_s);
        // The spy is attached after the text is set, so it counts only what handleResult emits.
        QSignalSpy loaded(&provider, &FilteredFileInfoListProvider::loaded);
        // The row with select type 9 writes a check line while it is mapped; the capture takes it
        // up.
        StderrCapture quiet;
        provider.handleResult(directory, FileListSelectType(selectType), filter, {3});
        QCOMPARE(loaded.size(), passed ? 1 : 0);
        // The signal's third argument holds the ids, and they must arrive as the core gave them.
        if (passed)
            QCOMPARE(loaded.first().at(2).value<FileIds>(), FileIds {3});
    }
};

// The container file list model: loading, sorting with the selection kept, live updates and
// removal, under QAbstractItemModelTester.
class TstFileInfoListModel : public QObject
{
    Q_OBJECT

private slots:
    void aNewModelIsEmptyAndNewestFirst()
    {
        ScriptedFileRepository files;
        FileInfoListModel model;
        QCOMPARE(model.sortType(), AbstractFileListModel::DateTime);
        QCOMPARE(model.sortOrder(), Qt::DescendingOrder);
        QCOMPARE(model.selectType(), AbstractFileListModel::All);
        QCOMPARE(model.rowCount(), 0);
        // An empty model gives an invalid index for row 0, and data has to answer it with an
        // invalid QVariant instead of looking up a record.
        QVERIFY(!model.data(model.index(0, 0), AbstractFileListModel::NameRole).isValid());
        QCOMPARE(model.roleNames().size(), 9);
        QCOMPARE(model.roleNames().value(AbstractFileListModel::MessageId), QByteArray("messageId"));
        QSignalSpy changed(&model, &FileInfoListModel::rootDirectoryChanged);
        // The root directory of a new model is already empty, so this is no change: neither a
        // signal nor a request may follow.
        model.setRootDirectory(QUrl());
        QCOMPARE(changed.size(), 0);
        QVERIFY(files->lists.isEmpty());
    }

    // A row's thumbnail: the file's own, else for a picture that came with a message the message's
    // (a picture sent as a picture has none of its own), else none.
    void aRowsThumbnail_data()
    {
        // Message id 0 stands for a file that came with no message. In the second row both sources
        // exist and the file's own wins, so the URL carries the file id 5 and not the message id
        // 77.
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<bool>("ownThumbnail");
        QTest::addColumn<QString>("thumbnail");
        // The suffix in capitals shows that a picture is recognized whatever the case of its name.
        QTest::newRow("a sent picture") << "photo.JPG"_s << qint64(77) << false << "/thumbnail?id=77"_s;
        QTest::newRow("a picture with its own") << "photo.png"_s << qint64(77) << true << "/file?id=5"_s;
        QTest::newRow("a document of a message") << "report.pdf"_s << qint64(77) << false << QString();
        QTest::newRow("a picture of no message") << "photo.png"_s << qint64(0) << false << QString();
    }
    void aRowsThumbnail()
    {
        QFETCH(QString, name);
        QFETCH(qint64, messageId);
        QFETCH(bool, ownThumbnail);
        QFETCH(QString, thumbnail);
        CoreApi::FileInfo record = ScriptedFileRepository::coreFile(5, name);
        record.messageId = messageId;
        record.hasThumbnail = ownThumbnail;
        LoadedModel loaded({record});
        QCOMPARE(loaded.model.rowCount(), 1);
        const QUrl shown = loaded.model.data(loaded.model.index(0, 0), AbstractFileListModel::ThumbnailUrlRole).toUrl();
        if (thumbnail.isEmpty()) {
            QVERIFY2(shown.isEmpty(), qPrintable(shown.toString()));
        } else {
            // The expected text is split at the question mark: /thumbnail?id=77 gives the part
            // /thumbnail and the query id=77. Both are searched for rather than compared whole, so
            // the URL may hold more around them.
            QVERIFY2(shown.toString().contains(thumbnail.section(u'?', 0, 0)), qPrintable(shown.toString()));
            QVERIFY2(shown.query().contains(thumbnail.section(u'?', 1)), qPrintable(shown.toString()));
        }
    }

    // One reset per change of directory while rows show; the old directory's late answer is dropped.
    void aNewDirectoryResetsOnceAndDropsTheOldAnswer()
    {
        ScriptedFileRepository files;
        FileInfoListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRootDirectory(kFilesChat42);
        model.setRootDirectory(kFilesChat43);
        // Changing the directory does not withdraw the earlier request. Both are pending, chat 42
        // first, and this is what makes the late answer possible.
        QCOMPARE(files->lists.size(), 2);
        LogCapture log(QStringLiteral("com.zorbel.models.FileInfoListModel.warning=true"));
        answerList(files, {ScriptedFileRepository::coreFile(9, "z.txt"_s)});
        QCOMPARE(model.rowCount(), 0);
        // A dropped answer must not mark the model as initialized either, or the new directory
        // would pass for loaded before its own list has come.
        QVERIFY(!model.isInitialized());
        QVERIFY(log.lines.contains("handleDirectoryData is ignored due to model params differ"_s));
        answerList(files, {ScriptedFileRepository::coreFile(3, "c.txt"_s)});
        QCOMPARE(rowIds(model), FileIds {3});
        // The spies start only now, with one row showing, so the changes made while the model was
        // empty are not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &FileInfoListModel::rootDirectoryChanged);
        model.setRootDirectory(kFilesChat42);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.rowCount(), 0);
        // Both earlier requests were taken when answered, so the single one left is the new
        // request for chat 42.
        QCOMPARE(files->lists.size(), 1);
    }

    void anEmptyDirectoryInitializesWithoutInserts()
    {
        ScriptedFileRepository files;
        FileInfoListModel model;
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy initialized(&model, &FileInfoListModel::initialized);
        model.setRootDirectory(kFilesChat42);
        answerList(files, {});
        QVERIFY(model.isInitialized());
        // An empty list has to skip beginInsertRows, which needs a last row not below the first.
        // The initialized signal still has to come, since with no rows inserted it tells that the
        // answer has arrived.
        QCOMPARE(inserts.size(), 0);
        QCOMPARE(initialized.size(), 1);
    }

    // A sort asked while uninitialized changes nothing; the first list still comes newest first.
    void aSortBeforeTheListIsRefused()
    {
        ScriptedFileRepository files;
        FileInfoListModel model;
        model.setRootDirectory(kFilesChat42);
        // The list has been requested but not answered, so the model is not initialized yet.
        model.sort(AbstractFileListModel::Size, Qt::AscendingOrder);
        QVERIFY(files->sorts.isEmpty());
        answerList(files, {ScriptedFileRepository::coreFile(1, "a"_s)});
        QCOMPARE(model.sortType(), AbstractFileListModel::DateTime);
        // The refused sort is not remembered: it is neither taken over as the sort type nor sent
        // once the list is there.
        QVERIFY(files->sorts.isEmpty());
    }

    // A re-sort moves the rows and keeps a view's selection on its files.
    void aSelectionSurvivesAResort()
    {
        // Sizes 30, 10 and 20 make the ascending order 2, 3, 1. The selected files 1 and 3 move
        // from rows 0 and 2 to rows 2 and 1.
        LoadedModel loaded({ScriptedFileRepository::coreFile(1, "a"_s, 30),
                            ScriptedFileRepository::coreFile(2, "b"_s, 10),
                            ScriptedFileRepository::coreFile(3, "c"_s, 20)});
        FileInfoListModel &model = loaded.model;
        // A selection model holds on to its rows by persistent indexes. It survives only if the
        // model moves those indexes along in a layout change; a model reset would clear the
        // selection.
        QItemSelectionModel selection(&model);
        selection.select(model.index(0, 0), QItemSelectionModel::Select);
        selection.select(model.index(2, 0), QItemSelectionModel::Select);
        QSignalSpy sortType(&model, &FileInfoListModel::sortTypeChanged);
        QSignalSpy sortOrder(&model, &FileInfoListModel::sortOrderChanged);
        model.sort(AbstractFileListModel::Size, Qt::AscendingOrder);
        QCOMPARE(loaded.files->sorts.last().sortType, FileListSortType::Size);
        // Asking for a sort leaves the rows alone. They move when the core's order arrives.
        QCOMPARE(rowIds(model), (FileIds {1, 2, 3}));
        answerSort(loaded.files, {2, 3, 1});
        QCOMPARE(rowIds(model), (FileIds {2, 3, 1}));
        QCOMPARE(model.sortType(), AbstractFileListModel::Size);
        QCOMPARE(sortType.size(), 1);
        QCOMPARE(sortOrder.size(), 1);
        FileIds selected;
        for (const QModelIndex &index : selection.selectedIndexes())
            selected << model.fileIdByIndex(index);
        // selectedIndexes promises no order, so the ids are sorted before they are compared.
        std::sort(selected.begin(), selected.end());
        QCOMPARE(selected, (FileIds {1, 3}));
        // The same sort again is answered and ignored.
        model.sort(AbstractFileListModel::Size, Qt::AscendingOrder);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        // This order differs from the one shown on purpose: if the repeated answer were applied,
        // the rows would visibly change.
        answerSort(loaded.files, {1, 2, 3});
        QCOMPARE(layout.size(), 0);
        QCOMPARE(rowIds(model), (FileIds {2, 3, 1}));
    }

    // An order that does not hold exactly the rows' ids means the rows are behind the core: no
    // row is left without its record, and the list is asked again, then the order asked for.
    void aSortedAnswerWithOtherIdsAsksTheListAgain_data()
    {
        // The model shows 1 and 2. The last row matters most: {2, 5} has the right number of ids,
        // so comparing sizes alone would let it through and leave a row for file 5 without a
        // record.
        QTest::addColumn<FileIds>("answer");
        QTest::newRow("short") << FileIds {2};
        QTest::newRow("long") << FileIds {2, 1, 5};
        QTest::newRow("other ids") << FileIds {2, 5};
    }

    void aSortedAnswerWithOtherIdsAsksTheListAgain()
    {
        QFETCH(FileIds, answer);
        LoadedModel loaded({ScriptedFileRepository::coreFile(1, "a"_s), ScriptedFileRepository::coreFile(2, "b"_s)});
        FileInfoListModel &model = loaded.model;
        model.sort(AbstractFileListModel::Name, Qt::AscendingOrder);
        LogCapture log(QStringLiteral("com.zorbel.models.FileInfoListModel.warning=true"));
        answerSort(loaded.files, answer);
        // The rows are cleared as soon as the mismatch is seen, before the new list arrives.
        QCOMPARE(model.rowCount(), 0);
        // The first list's request was taken by LoadedModel, so this one was caused by the
        // mismatch.
        QCOMPARE(loaded.files->lists.size(), 1);
        answerList(loaded.files,
                   {ScriptedFileRepository::coreFile(5, "e"_s), ScriptedFileRepository::coreFile(2, "b"_s),
                    ScriptedFileRepository::coreFile(1, "a"_s)});
        // The new list is first shown in the order the core sent it. The sort by name follows as a
        // request of its own and changes the rows only when it is answered.
        QCOMPARE(rowIds(model), (FileIds {5, 2, 1}));
        // Unlike a sort asked before the first list, the one whose answer did not fit is kept and
        // sent again without a further call to sort.
        QCOMPARE(loaded.files->sorts.size(), 1);
        QCOMPARE(loaded.files->sorts.first().sortType, FileListSortType::Name);
        answerSort(loaded.files, {1, 2, 5});
        QCOMPARE(rowIds(model), (FileIds {1, 2, 5}));
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(model.fileInfoByIndex(model.index(row, 0)));
    }

    // An added file becomes the last row whatever the sort; a second notice for it is refused;
    // a removal of a file not shown changes nothing.
    void liveUpdates()
    {
        LoadedModel loaded(
            {ScriptedFileRepository::coreFile(1, "a"_s, 30), ScriptedFileRepository::coreFile(2, "b"_s, 10)});
        FileInfoListModel &model = loaded.model;
        model.sort(AbstractFileListModel::Size, Qt::AscendingOrder);
        answerSort(loaded.files, {2, 1});
        // Id 3 is not in the answered list. The repository still gives a record for it, which the
        // test names before announcing it.
        const QSharedPointer<FileInfo> added = loaded.files->getFileInfoById(3);
        added->setName("c"_s);
        emit loaded.files->fileAdded(added);
        QCOMPARE(rowIds(model), (FileIds {2, 1, 3}));
        // The first Size request was taken by answerSort, so this is a new one, caused by the
        // added file. Until it is answered the file stays last, although the list is sorted by
        // size.
        QCOMPARE(loaded.files->sorts.last().sortType, FileListSortType::Size);
        StderrCapture checks;
        emit loaded.files->fileAdded(added);
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(
            checks.dcheckLines().join(QLatin1Char('\n')).contains("FileInfo has been already presented in model"_s));
        emit loaded.files->fileRemoved(loaded.files->getFileInfoById(77));
        QCOMPARE(model.rowCount(), 3);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        emit loaded.files->fileInfoDataChanged(added);
        QCOMPARE(changed.size(), 1);
        // With the rows at 2, 1, 3 the added file is row 2, and the change is reported for that
        // row.
        QCOMPARE(changed.first().first().toModelIndex().row(), 2);
        emit loaded.files->fileRemoved(loaded.files->getFileInfoById(2));
        QCOMPARE(rowIds(model), (FileIds {1, 3}));
    }

    // remove asks the repository for the rows' files only; invalid indexes are left out, and the
    // rows stay until the repository reports them removed.
    void removeAsksForValidRowsOnly()
    {
        LoadedModel loaded({ScriptedFileRepository::coreFile(1, "a"_s), ScriptedFileRepository::coreFile(2, "b"_s)});
        // Its index is valid in itself and has the same row and column as a real file. Only the
        // model it belongs to tells it apart, so checking isValid would not be enough.
        QStringListModel other({"x"_s});
        loaded.model.remove({loaded.model.index(1, 0), QModelIndex(), other.index(0, 0), loaded.model.index(0, 0)});
        QCOMPARE(loaded.files->removals.size(), 1);
        // The ids follow the order of the indexes given, row 1 before row 0, not the order of the
        // rows.
        QCOMPARE(loaded.files->removals.first().ids, (FileIds {2, 1}));
        QCOMPARE(loaded.files->removals.first().directory, QUrl(QStringLiteral("/.chats/42")));
        QCOMPARE(loaded.model.rowCount(), 2);
        // When no valid index is left, no request goes out at all, rather than one with an empty
        // list of ids.
        loaded.model.remove({QModelIndex()});
        QCOMPARE(loaded.files->removals.size(), 1);
    }

    // A name without a usable suffix gives xxx, and a dot at the end counts as none. A long suffix
    // is cut to its first letter, two dots and its last letter, so markdown becomes m..n, while
    // the four letters of tiff stay whole.
    void suffixes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("no dot") << "README"_s
                                << "xxx"_s;
        QTest::newRow("upper case") << "photo.JPG"_s
                                    << "jpg"_s;
        QTest::newRow("long") << "notes.markdown"_s
                              << "m..n"_s;
        QTest::newRow("a dot last") << "a."_s
                                    << "xxx"_s;
        QTest::newRow("four letters") << "x.tiff"_s
                                      << "tiff"_s;
    }

    void suffixes()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        LoadedModel loaded({ScriptedFileRepository::coreFile(1, name)});
        QCOMPARE(loaded.model.index(0, 0).data(AbstractFileListModel::SuffixRole).toString(), suffix);
        // Invalid and RoleCount are enumerators without a value behind them, so a real row has to
        // answer them with an invalid QVariant.
        QVERIFY(!loaded.model.index(0, 0).data(AbstractFileListModel::Invalid).isValid());
        QVERIFY(!loaded.model.index(0, 0).data(AbstractFileListModel::RoleCount).isValid());
    }

    // 10000 files: the first list, a re-sort and a filter, each under 100 ms (medians of 5); in a
    // sanitized build, whose time is more the sanitizer's than the model's, 30 times that.
    void tenThousandFiles()
    {
        const qint64 boundMs = zorbel::test::kSanitizedBuild ? 3000 : 100;
        QList<CoreApi::FileInfo> records;
        FileIds reversed;
        for (qint64 id = 1; id <= 10000; ++id) {
            records << ScriptedFileRepository::coreFile(id, QStringLiteral("file-%1.txt").arg(id), id);
            // Prepending gives 10000 down to 1. As the count is even, the reversal leaves no row
            // in its place, so the re-sort has to move all of them.
            reversed.prepend(id);
        }
        QList<qint64> listMs;
        QList<qint64> sortMs;
        QList<qint64> filterMs;
        for (int round = 0; round < 5; ++round) {
            ScriptedFileRepository files;
            FileInfoListModel model;
            FilteredFileInfoListModel filtered;
            filtered.setSourceModel(&model);
            // A selected row in the proxy gives the re-sort a persistent index to carry along
            // through both models.
            QItemSelectionModel selection(&filtered);
            model.setRootDirectory(kFilesChat42);
            QElapsedTimer clock;
            clock.start();
            // The time includes the event loop run inside answerList, and the proxy is already
            // attached, so its work on the new rows is measured too.
            answerList(files, records);
            listMs << clock.elapsed();
            QCOMPARE(filtered.rowCount(), 10000);
            selection.select(filtered.index(5, 0), QItemSelectionModel::Select);
            model.sort(AbstractFileListModel::Size, Qt::AscendingOrder);
            // Restarted after the request, so that only the handling of the core's order is
            // measured.
            clock.restart();
            answerSort(files, reversed);
            sortMs << clock.elapsed();
            clock.restart();
            // Only the filter on the names is timed. It works within this call, while the query to
            // the core waits for its timer.
            filtered.setFilterString("-99"_s);
            filterMs << clock.elapsed();
            // Names have the form file-N.txt, so -99 matches numbers that begin with 99: 99
            // itself, 990 to 999 and 9900 to 9999, which is 1 + 10 + 100 = 111.
            QCOMPARE(filtered.rowCount(), 111);
        }
        // The list is taken by value, so sorting it leaves the measurements alone. Of five sorted
        // values the one at index 2 is returned, so one slow round does not decide the result.
        const auto median = [](QList<qint64> values) {
            std::sort(values.begin(), values.end());
            return values.at(values.size() / 2);
        };
        qInfo().noquote() << QStringLiteral("10000 files, medians: list %1 ms, re-sort %2 ms, filter %3 ms")
                                 .arg(median(listMs))
                                 .arg(median(sortMs))
                                 .arg(median(filterMs));
        QVERIFY(median(listMs) < boundMs);
        QVERIFY(median(sortMs) < boundMs);
        QVERIFY(median(filterMs) < boundMs);
    }
};

// The files screen's proxy: the name filter at once, then the core's ids; the total size and
// the container URLs of chosen rows.
class TstFilteredFileInfoListModel : public QObject
{
    Q_OBJECT

private slots:
    void withoutASourceNothingShows()
    {
        FilteredFileInfoListModel model;
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.totalSize().value(), 0);
        QVERIFY(model.filePathList({QModelIndex()}).isEmpty());
        QStringListModel other({"x"_s});
        StderrCapture checks;
        // A source of another type is refused with a check, and the proxy is left without any
        // source rather than with one it cannot read.
        model.setSourceModel(&other);
        QVERIFY(model.fileInfoListModel() == nullptr);
        QVERIFY(model.sourceModel() == nullptr);
        QVERIFY(checks.dcheckLines().join(QLatin1Char('\n')).contains("Source model must be FileInfoListModel"_s));
    }

    // Typing filters the names at once, ignoring case; the core's ids replace that test when they
    // come; a cleared field shows every row at once.
    void localThenCoreFilter()
    {
        LoadedModel loaded({ScriptedFileRepository::coreFile(1, "Report.pdf"_s),
                            ScriptedFileRepository::coreFile(2, "photo.png"_s),
                            ScriptedFileRepository::coreFile(3, "rep-2.txt"_s)});
        FilteredFileInfoListModel filtered;
        QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filtered.setSourceModel(&loaded.model);
        auto stepped = std::make_unique<SteppedTimer>();
        SteppedTimer *timer = stepped.get();
        // The timer has to be replaced before a text is set, since that call starts it.
        filtered.provider()->setTimer(std::move(stepped));
        filtered.setFilterString("REP"_s);
        QCOMPARE(shownNames(filtered), (QStringList {"Report.pdf"_s, "rep-2.txt"_s}));
        timer->fire();
        QCoreApplication::processEvents();
        QCOMPARE(loaded.files->filters.size(), 1);
        // The core names file 3 only. Report.pdf then disappears although its name matches, which
        // shows that the ids replace the test on names instead of adding to it.
        loaded.files->filters.takeFirst().answer({3});
        QCoreApplication::processEvents();
        QCOMPARE(shownNames(filtered), QStringList {"rep-2.txt"_s});
        filtered.setFilterString(QString());
        // The timer has not been fired again, so the three rows are back without an answer from
        // the core.
        QCOMPARE(filtered.rowCount(), 3);
    }

    // A text given before the source has its list is kept and applied then.
    void aFilterBeforeTheListIsApplied()
    {
        ScriptedFileRepository files;
        FileInfoListModel model;
        FilteredFileInfoListModel filtered;
        filtered.setSourceModel(&model);
        // There are no rows to filter yet. The text has to outlast both the change of directory
        // and the arrival of the list.
        filtered.setFilterString("pho"_s);
        QCOMPARE(filtered.filterString(), "pho"_s);
        model.setRootDirectory(kFilesChat42);
        answerList(
            files,
            {ScriptedFileRepository::coreFile(1, "Report.pdf"_s), ScriptedFileRepository::coreFile(2, "photo.png"_s)});
        QCOMPARE(shownNames(filtered), QStringList {"photo.png"_s});
        QCOMPARE(filtered.filterString(), "pho"_s);
    }

    // 100 + 23 gives 123. Adding the -1 as it stands would give 122.
    void totalSizeSkipsNegativeSizes()
    {
        LoadedModel loaded({ScriptedFileRepository::coreFile(1, "a"_s, 100),
                            ScriptedFileRepository::coreFile(2, "b"_s, -1),
                            ScriptedFileRepository::coreFile(3, "c"_s, 23)});
        FilteredFileInfoListModel filtered;
        filtered.setSourceModel(&loaded.model);
        QCOMPARE(filtered.totalSize().value(), 123);
    }

    // The URLs of chosen rows, in the order given; a peer's name becomes a bare file name, and one
    // that names nothing to save is left out.
    void filePathList()
    {
        // Files 3 to 5 carry names that cannot be used as they are: slashes and a line break turn
        // into underscores, and two dots alone leave nothing to save.
        LoadedModel loaded(
            {ScriptedFileRepository::coreFile(1, "a.txt"_s), ScriptedFileRepository::coreFile(2, "b.pdf"_s),
             ScriptedFileRepository::coreFile(3, "../../.bashrc"_s), ScriptedFileRepository::coreFile(4, ".."_s),
             ScriptedFileRepository::coreFile(5, "line\nbreak #1%.txt"_s)});
        FilteredFileInfoListModel filtered;
        filtered.setSourceModel(&loaded.model);
        const QVariantList urls
            = filtered.filePathList({filtered.index(1, 0), filtered.index(0, 0), filtered.index(2, 0),
                                     filtered.index(3, 0), QModelIndex(), filtered.index(4, 0)});
        // Six indexes go in; the invalid one and the file named with two dots drop out, leaving
        // four URLs.
        QCOMPARE(urls.size(), 4);
        QCOMPARE(urls.at(0).toUrl(), QUrl(QStringLiteral("container:/.chats/42/b.pdf")));
        QCOMPARE(urls.at(1).toUrl(), QUrl(QStringLiteral("container:/.chats/42/a.txt")));
        QCOMPARE(urls.at(2).toUrl().path(QUrl::FullyDecoded), "/.chats/42/.._.._.bashrc"_s);
        // The # and % belong to the name. They have to be encoded in the URL, or # would begin a
        // fragment and cut the path short; decoding the path gives them back.
        QCOMPARE(urls.at(3).toUrl().path(QUrl::FullyDecoded), "/.chats/42/line_break #1%.txt"_s);
        QCOMPARE(urls.at(3).toUrl().scheme(), "container"_s);
    }

    void initiatorAndRemoval()
    {
        QList<CoreApi::FileInfo> records {ScriptedFileRepository::coreFile(1, "a"_s),
                                          ScriptedFileRepository::coreFile(2, "b"_s)};
        records[1].initiatorId = 77;
        LoadedModel loaded(records);
        FilteredFileInfoListModel filtered;
        filtered.setSourceModel(&loaded.model);
        QCOMPARE(filtered.initiatorId(filtered.index(1, 0)).value<Int64>().value(), 77);
        // The index belongs to the proxy and has to be mapped to the source first. The list model
        // leaves out indexes of other models, so an unmapped one would remove nothing.
        filtered.remove({filtered.index(1, 0)});
        QCOMPARE(loaded.files->removals.first().ids, FileIds {2});
    }
};

// The classes with Q_OBJECT are defined in this source file and not in a header, so the generated
// moc file has to be included after them.
ZORBEL_TEST(TstFileListEnumMapping)
ZORBEL_TEST(TstFileInfoListProviders)
ZORBEL_TEST(TstFileInfoListModel)
ZORBEL_TEST(TstFilteredFileInfoListModel)
#include "tst_file_info_lists.moc"
