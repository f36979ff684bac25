/*
 * Builds TechnicalInfoModel over a replaceable core service and checks its rows before and after
 * the server's mark arrives. The model asks for the mark while it is being constructed, so the
 * client root with its service has to exist first. The fake service stores each request's
 * continuation, which lets a test answer late, out of step with the model's life, or not at all.
 * Answers reach the model through the event loop, so the tests wait for the rows after giving one.
 */
#include "identity/app_info.h"
#include "interfaces/i_core_service.h"
#include "models/technical_info_model.h"
#include "scoped_client_root.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/api/version_utils.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <memory>

namespace technical_info_model_test {

// Keeps the text-mark requests for the test to answer.
class HeldMarkCoreService : public ICoreService
{
    Q_OBJECT

public:
    void deleteContainer() override { }
    void getServerTextMark(Delegate<QString const &> result) const override { held.append(result); }

    // Mutable because the request method it records from is const. The entries are in the order of
    // the requests, so an index picks out the model that asked.
    mutable QList<Delegate<QString const &>> held;
};

ClientRoot::Sources withCore(ICoreService *core)
{
    ClientRoot::Sources sources;
    // Captures the bare pointer without owning it, so the service must outlive the root; the tests
    // declare it first for that reason. A null pointer is allowed and means there is no core
    // service.
    sources.coreService = [core] { return core; };
    return sources;
}

QList<QPair<QString, QString>> rowsOf(const TechnicalInfoModel &model)
{
    QList<QPair<QString, QString>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Reads through index and role as a view does, so comparing the result checks the row
        // count, the order and both roles together.
        const QModelIndex index = model.index(row, 0);
        rows.append({index.data(TechnicalInfoModel::Key).toString(), index.data(TechnicalInfoModel::Value).toString()});
    }
    return rows;
}

} // namespace technical_info_model_test

using namespace technical_info_model_test;

// The technical information rows: the three versions at once, then the server's mark from the
// core service when it has one; the Qt row's text; appendValue's refusals.
class TstTechnicalInfoModel : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("serverRow");
        QTest::newRow("a mark") << "frontend-7 (build 1234)"_s << true;
        QTest::newRow("no mark") << QString() << false;
        // A very long mark has to arrive whole, neither cut nor refused.
        QTest::newRow("100000 characters") << QString(100000, QLatin1Char('m')) << true;
        QTest::newRow("markup") << "<img src=x>"_s << true;
    }

    void rows()
    {
        QFETCH(QString, mark);
        QFETCH(bool, serverRow);
        HeldMarkCoreService core;
        const ScopedClientRoot root(withCore(&core));
        TechnicalInfoModel model;
        // Attached before the answer, so the insertion of the server row is watched too. A breach
        // of the model's signalling rules then fails the test instead of only being logged.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<QPair<QString, QString>> expected {
            {"App version"_s, AppInfo::fullVersion()},
            {"Core version"_s, CoreApi::VersionUtils::getCoreCommit()},
            {"Qt version"_s,
             TechnicalInfoModel::qtVersionText(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR))}};
        // Compared before any answer is given: the version rows must not wait for the server.
        QCOMPARE(rowsOf(model), expected);
        QCOMPARE(core.held.size(), 1);
        core.held.first()(mark);
        if (serverRow)
            expected.append({"Server"_s, mark});
        QTRY_COMPARE(rowsOf(model), expected);
        // With an empty mark the comparison above holds at once, before the answer may have been
        // delivered. Running the loop gives an unwanted row the chance to show up before the
        // second look.
        QCoreApplication::processEvents();
        QCOMPARE(rowsOf(model), expected);
        // The role numbers are pinned along with their names. The display role carries nothing, so
        // a view has to ask for key or value.
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray> {{276, "key"}, {277, "value"}}));
        QVERIFY(!model.index(0, 0).data(Qt::DisplayRole).isValid());
    }

    // The answer that comes after its screen closed is dropped; another screen's still lands.
    void anAnswerAfterTheModelIsDropped()
    {
        HeldMarkCoreService core;
        const ScopedClientRoot root(withCore(&core));
        auto closed = std::make_unique<TechnicalInfoModel>();
        TechnicalInfoModel open;
        // Each model asked once while being constructed, so request 0 belongs to the one about to
        // be closed and request 1 to the one that stays open.
        QCOMPARE(core.held.size(), 2);
        closed.reset();
        // The stored continuation outlives its model and is still called. It goes first, so if the
        // late text did land in the open model, the last row or the count below would show it.
        core.held.at(0)("late"_s);
        core.held.at(1)("on time"_s);
        QTRY_COMPARE(open.rowCount(), 4);
        QCoreApplication::processEvents();
        QCOMPARE(rowsOf(open).last(), qMakePair("Server"_s, "on time"_s));
        QCOMPARE(open.rowCount(), 4);
    }

    // Without a core service the three version rows stand alone.
    void withoutCoreService()
    {
        const ScopedClientRoot root(withCore(nullptr));
        // Has to come before the model, whose constructor gives the warning. QtTest also fails the
        // test if the announced message never comes, so this line checks the warning as well.
        QTest::ignoreMessage(QtWarningMsg, "TechnicalInfoModel Core service is not available!");
        TechnicalInfoModel model;
        QCOMPARE(model.rowCount(), 3);
    }

    void qtVersion_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("text");
        QTest::newRow("equal") << "5.15.8"_s
                               << "5.15.8"_s
                               << "5.15.8"_s;
        // Any difference shows both versions, whichever is newer. Only equality matters, so
        // "5.15.10" sorting before "5.15.8" as text does no harm.
        QTest::newRow("newer at run time") << "5.15.10"_s
                                           << "5.15.8"_s
                                           << "5.15.10 (built against 5.15.8)"_s;
        QTest::newRow("older at run time") << "5.15.2"_s
                                           << "5.15.8"_s
                                           << "5.15.2 (built against 5.15.8)"_s;
    }

    void qtVersion()
    {
        QFETCH(QString, running);
        QFETCH(QString, built);
        QFETCH(QString, text);
        QCOMPARE(TechnicalInfoModel::qtVersionText(running, built), text);
    }

    void appendValue_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("added");
        QTest::newRow("both") << "Label"_s
                              << "value"_s << true;
        // One empty part is enough for a refusal, whichever of the two it is.
        QTest::newRow("no label") << QString() << "value"_s << false;
        QTest::newRow("no value") << "Label"_s << QString() << false;
        QTest::newRow("neither") << QString() << QString() << false;
    }

    void appendValue()
    {
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(bool, added);
        // Without a core service no server row can appear, so the count starts at exactly 3 and a
        // fourth row can only come from appendValue().
        const ScopedClientRoot root(withCore(nullptr));
        QTest::ignoreMessage(QtWarningMsg, "TechnicalInfoModel Core service is not available!");
        TechnicalInfoModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.appendValue(label, value), added);
        QCOMPARE(model.rowCount(), added ? 4 : 3);
        if (added)
            QCOMPARE(rowsOf(model).last(), qMakePair(label, value));
    }
};

// The classes with Q_OBJECT are defined in this source file and not in a header, so the generated
// moc code has to be included below, after their definitions.
ZORBEL_TEST(TstTechnicalInfoModel)
#include "tst_technical_info_model.moc"
