#include "models/extended_list_model.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace extended_list_model_test {

// Rows of nothing, added one at a time; it tells the count only when asked to.
class Rows : public ExtendedListModel
{
public:
    using ExtendedListModel::ExtendedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex &, int) const override { return {}; }

    void addRow()
    {
        beginInsertRows(QModelIndex(), rows_, rows_);
        ++rows_;
        endInsertRows();
    }

private:
    int rows_ = 0;
};

} // namespace extended_list_model_test

using namespace extended_list_model_test;

// The page-size base of the paged list models: its count and fetch portion as QML reads them.
class TstExtendedListModel : public QObject
{
    Q_OBJECT

private slots:
    void countAndFetchPortion()
    {
        Rows model;
        QCOMPARE(model.property("count").toInt(), 0);
        QCOMPARE(model.property("fetchPortion").toInt(), 5);
        QSignalSpy portion(&model, &ExtendedListModel::fetchPortionChanged);
        QSignalSpy count(&model, &ExtendedListModel::countChanged);
        model.setFetchPortion(5);
        QVERIFY(portion.isEmpty());
        QVERIFY(model.setProperty("fetchPortion", 0));
        QCOMPARE(portion.size(), 1);
        QCOMPARE(portion.first().first().toInt(), 0);
        model.setFetchPortion(-3);
        QCOMPARE(model.fetchPortion(), -3);
        // The count is read from the rows; the notification is the subclass's to send.
        model.addRow();
        QCOMPARE(model.property("count").toInt(), 1);
        QVERIFY(count.isEmpty());
    }
};

ZORBEL_TEST(TstExtendedListModel)
#include "tst_extended_list_model.moc"
