/*
 * Checks which feature numbers a default-built ClientFeatures reports as enabled, first by direct
 * calls over a table, then by name through Qt's meta-object system.
 */
#include "settings/client_features.h"
#include "test_registry.h"

#include <QTest>

// The build's switches: the fixed answer per feature, and no for values without a switch.
class TstClientFeatures : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<int>("feature");
        QTest::addColumn<bool>("enabled");
        // Pairs of feature number and expected answer. A lookup that reduced the number modulo 32
        // would take 32 and -32 for feature 0, which is on, and fail those rows.
        const QList<QPair<int, bool>> table {
            {0, true},  {1, true},  {2, false},  {3, true},   {4, false},  {5, true},   {6, false},
            {7, false}, {8, false}, {9, false},  {10, true},  {11, false}, {12, false}, {13, true},
            {14, true}, {15, true}, {16, false}, {31, false}, {32, false}, {-1, false}, {-32, false}};
        for (const auto &row : table)
            QTest::addRow("%d", row.first) << row.first << row.second;
    }

    void answers()
    {
        QFETCH(int, feature);
        QFETCH(bool, enabled);
        QCOMPARE(ClientFeatures().contains(ClientFeatures::Feature(feature)), enabled);
    }

    // QML asks through the meta-object with a plain number.
    void invokableFromQml()
    {
        ClientFeatures features;
        bool answer = false;
        // invokeMethod returns false when no invokable method matches the name and argument types,
        // so the call is checked apart from its answer.
        QVERIFY(QMetaObject::invokeMethod(&features, "contains", Q_RETURN_ARG(bool, answer),
                                          Q_ARG(ClientFeatures::Feature, ClientFeatures::ThemePicker)));
        QVERIFY(answer);
    }
};

ZORBEL_TEST(TstClientFeatures)
#include "tst_client_features.moc"
