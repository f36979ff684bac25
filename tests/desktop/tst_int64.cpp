#include "base/int64.h"
#include "test_registry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml>

namespace int64_test {

// A C++ object with an id property, as presenters expose ids to QML.
class IdHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 value READ value WRITE setValue NOTIFY valueChanged)

public:
    Int64 value() const { return value_; }
    void setValue(Int64 value)
    {
        value_ = value;
        emit valueChanged();
    }

signals:
    void valueChanged();

private:
    Int64 value_;
};

} // namespace int64_test

using namespace int64_test;

// QML passes ids as Int64: text and ints go in, decimal text comes out, and text that is no number
// is the UI's "no id".
class TstInt64 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qmlRegisterType<IdHolder>("com.desktop.test", 1, 0, "IdHolder"); }

    void conversions_data()
    {
        QTest::addColumn<QByteArray>("assigned");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("shown");

        QTest::newRow("text of a number") << QByteArray("\"42\"") << qint64(42) << "42";
        QTest::newRow("text of a negative number") << QByteArray("\"-7\"") << qint64(-7) << "-7";
        QTest::newRow("text that is no number") << QByteArray("\"abc\"") << qint64(0) << "0";
        QTest::newRow("empty text") << QByteArray("\"\"") << qint64(0) << "0";
        QTest::newRow("an int") << QByteArray("1234") << qint64(1234) << "1234";
        // Past 2^53 a JavaScript number would lose the last digits; the text keeps them.
        QTest::newRow("an id past the doubles' exact range")
            << QByteArray("\"9007199254740993\"") << qint64(9007199254740993LL) << "9007199254740993";
    }

    void conversions()
    {
        QFETCH(QByteArray, assigned);
        QFETCH(qint64, stored);
        QFETCH(QString, shown);

        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.12\nimport com.desktop.test 1.0\nIdHolder {\n  value: " + assigned
                              + "\n  property string text: \"\" + value\n}\n",
                          QUrl());
        std::unique_ptr<QObject> holder(component.create());
        QVERIFY2(holder, qPrintable(component.errorString()));
        QCOMPARE(holder->property("value").value<Int64>().value(), stored);
        QCOMPARE(holder->property("text").toString(), shown);
    }

    void convertsThroughTheMetatypeSystem()
    {
        QCOMPARE(QVariant::fromValue(Int64(-12)).toString(), QStringLiteral("-12"));
        QCOMPARE(QVariant(QStringLiteral("77")).value<Int64>().value(), qint64(77));
        QCOMPARE(QVariant(5).value<Int64>().value(), qint64(5));
        QCOMPARE(QMetaType::type("Int64"), qMetaTypeId<Int64>());
    }
};

ZORBEL_TEST(TstInt64)
#include "tst_int64.moc"
