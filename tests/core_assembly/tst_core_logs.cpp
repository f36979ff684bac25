#include "core/core_logs.h"
#include "core/utils/debug/debug_tools.h"
#include "test_registry.h"

#include <QtTest>

namespace {

// Whether debug lines of the named category pass the current filter rules.
bool debugEnabled(const QByteArray &category)
{
    return QLoggingCategory(category.constData()).isDebugEnabled();
}

QByteArray categoryOf(const QString &area, const char *layer)
{
    return QByteArrayLiteral("c.") + area.toLatin1() + '.' + layer;
}

} // namespace

class TstCoreLogs : public QObject
{
    Q_OBJECT

private:
    QString logPath_;
    QString iniPath_;
    std::unique_ptr<QTemporaryDir> dir_;

    QString logFile(int index) const { return index == 0 ? logPath_ : logPath_ + QString::number(index); }

    void writeFile(const QString &path, const QByteArray &contents)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), qint64(contents.size()));
    }

    void writeIni(const QByteArray &contents) { writeFile(iniPath_, contents); }

    // "<number>=<contents>" for each log file present, 0 the current one; 21 also shows a file past
    // the kept range.
    QStringList presentLogs() const
    {
        QStringList present;
        for (int index = 0; index <= CoreLogs::kMaxLogFiles + 1; ++index) {
            QFile file(logFile(index));
            if (file.open(QIODevice::ReadOnly))
                present << QString::number(index) + QLatin1Char('=') + QString::fromLatin1(file.readAll());
        }
        return present;
    }

    QVariant storedValue(const QString &key) const
    {
        QSettings settings(iniPath_, QSettings::IniFormat);
        return settings.value(key);
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        logPath_ = dir_->path() + QStringLiteral("/debug.log");
        iniPath_ = dir_->path() + QStringLiteral("/logs.ini");
        CDebugTools::logToFile.store(false);
    }

    void cleanup()
    {
        QLoggingCategory::setFilterRules(QString());
        CDebugTools::logToFile.store(false);
        dir_.reset();
    }

    void withoutIniNothingIsLogged()
    {
        writeFile(logFile(0), "current");
        for (int index = 1; index <= CoreLogs::kMaxLogFiles; ++index)
            writeFile(logFile(index), "old");

        CoreLogs logs;
        logs.initLogs(logPath_);

        QCOMPARE(presentLogs(), QStringList());
        QVERIFY(!CDebugTools::logToFile.load());
        QVERIFY(!QFile::exists(iniPath_));
        for (const QString &area : CoreLogs::loggingCategories()) {
            QVERIFY2(!debugEnabled(categoryOf(area, "  ")), qPrintable(area));
            QVERIFY2(!debugEnabled(categoryOf(area, "xy")), qPrintable(area));
        }
        QVERIFY(!debugEnabled("c.state.  "));
        QVERIFY(!debugEnabled("c.front.nt"));
    }

    void rotation_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("currentPresent");
        QTest::addColumn<int>("numberedPresent");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("logToFile");

        const QStringList lastTwenty = [] {
            QStringList files;
            for (int index = 1; index <= CoreLogs::kMaxLogFiles; ++index)
                files << QStringLiteral("%1=log%2").arg(index).arg(index - 1);
            return files;
        }();

        QTest::newRow("count 0") << QByteArray("logsCount=0\n") << true << 3 << QStringList() << false;
        QTest::newRow("negative count") << QByteArray("logsCount=-4\n") << true << 3 << QStringList() << false;
        QTest::newRow("count 1") << QByteArray("logsCount=1\n") << true << 3 << QStringList {QStringLiteral("0=log0")}
                                 << true;
        QTest::newRow("count 3") << QByteArray("logsCount=3\n") << true << 2
                                 << QStringList {QStringLiteral("1=log0"), QStringLiteral("2=log1")} << true;
        QTest::newRow("count 3, files past it dropped")
            << QByteArray("logsCount=3\n") << true << 5
            << QStringList {QStringLiteral("1=log0"), QStringLiteral("2=log1")} << true;
        QTest::newRow("count 3, no current log")
            << QByteArray("logsCount=3\n") << false << 2 << QStringList {QStringLiteral("2=log1")} << true;
        QTest::newRow("count 25 keeps twenty") << QByteArray("logsCount=25\n") << true << 20 << lastTwenty << true;
    }

    void rotation()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, currentPresent);
        QFETCH(int, numberedPresent);
        QFETCH(QStringList, expected);
        QFETCH(bool, logToFile);

        writeIni(ini);
        if (currentPresent)
            writeFile(logFile(0), "log0");
        for (int index = 1; index <= numberedPresent; ++index)
            writeFile(logFile(index), "log" + QByteArray::number(index));

        CoreLogs logs;
        logs.initLogs(logPath_);

        QCOMPARE(presentLogs(), expected);
        QCOMPARE(CDebugTools::logToFile.load(), logToFile);
    }

    void initLogsTwiceRotatesTwice()
    {
        writeIni("logsCount=3\n");
        writeFile(logFile(0), "first");

        CoreLogs logs;
        logs.initLogs(logPath_);
        writeFile(logFile(0), "second");
        logs.initLogs(logPath_);

        QCOMPARE(presentLogs(), (QStringList {QStringLiteral("1=second"), QStringLiteral("2=first")}));
    }

    void oneAreaOnInIni()
    {
        writeIni("category_state=1\n");

        CoreLogs logs;
        logs.initLogs(logPath_);

        QVERIFY(debugEnabled("c.state.  "));
        QVERIFY(debugEnabled("c.state.sd"));
        for (const QString &area : CoreLogs::loggingCategories()) {
            if (area != QLatin1String("state"))
                QVERIFY2(!debugEnabled(categoryOf(area, "  ")), qPrintable(area));
        }
        QVERIFY(!debugEnabled("c.front.nt"));
    }

    void setLoggingLevelsWithThreeEntries()
    {
        writeIni("category_state=1\ncategory_other=2\n");
        CoreLogs logs;
        logs.initLogs(logPath_);
        QVERIFY(debugEnabled("c.state.  "));

        logs.setLoggingLevels({1, -1, 2});

        QSettings stored(iniPath_, QSettings::IniFormat);
        QCOMPARE(stored.childKeys().size(), 5);
        QCOMPARE(stored.value(QStringLiteral("category_front")).toInt(), 1);
        QCOMPARE(stored.value(QStringLiteral("category_smapi")).toInt(), -1);
        QCOMPARE(stored.value(QStringLiteral("category_audio")).toInt(), 2);
        // Areas past the list are switched off without losing what was stored for them.
        QCOMPARE(stored.value(QStringLiteral("category_state")).toInt(), 1);

        QVERIFY(debugEnabled("c.front.nt"));
        QVERIFY(!debugEnabled("c.smapi.  "));
        QVERIFY(debugEnabled("c.audio.  "));
        const QStringList &areas = CoreLogs::loggingCategories();
        for (int index = 3; index < areas.size(); ++index)
            QVERIFY2(!debugEnabled(categoryOf(areas.at(index), "  ")), qPrintable(areas.at(index)));
    }

    void additionalRulesFollowAreaRules()
    {
        writeIni("category_files=1\n");
        CoreLogs logs;
        logs.initLogs(logPath_);

        logs.setAdditionalFilterRules(QStringLiteral("c.files.cm=false\nc.chats.sd=true\n"));
        QVERIFY(!debugEnabled("c.files.cm"));
        QVERIFY(debugEnabled("c.files.cr"));
        QVERIFY(debugEnabled("c.chats.sd"));
        QVERIFY(!debugEnabled("c.chats.  "));

        // New levels replace the area rules and keep the additional ones after them.
        logs.setLoggingLevels({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
        QVERIFY(!debugEnabled("c.files.cr"));
        QVERIFY(debugEnabled("c.state.  "));
        QVERIFY(debugEnabled("c.chats.sd"));

        logs.initLogs(logPath_);
        QVERIFY(!debugEnabled("c.chats.sd"));
    }

    void setLogsCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stored");

        QTest::newRow("within range") << 5 << 5;
        QTest::newRow("at cap") << 20 << 20;
        QTest::newRow("above cap") << 25 << 20;
        QTest::newRow("negative kept") << -3 << -3;
    }

    void setLogsCount()
    {
        QFETCH(int, count);
        QFETCH(int, stored);

        CoreLogs logs;
        logs.initLogs(logPath_);
        logs.setLogsCount(static_cast<qint8>(count));

        QCOMPARE(storedValue(QStringLiteral("logsCount")).toInt(), stored);
    }

    void setLogsCountAppliesAtNextStart()
    {
        writeFile(logFile(0), "current");
        CoreLogs logs;
        logs.initLogs(logPath_);
        QVERIFY(!QFile::exists(logFile(0)));

        logs.setLogsCount(2);
        QVERIFY(!CDebugTools::logToFile.load());

        writeFile(logFile(0), "current");
        logs.initLogs(logPath_);
        QCOMPARE(presentLogs(), QStringList {QStringLiteral("1=current")});
        QVERIFY(CDebugTools::logToFile.load());
    }

    void getLog_data()
    {
        QTest::addColumn<int>("fileIndex");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<QString>("expected");

        QByteArray thousand;
        for (int i = 0; i < 1000; ++i)
            thousand.append(char('a' + i % 26));
        const QString lastHundred = QString::fromLatin1(thousand.right(100));

        QTest::newRow("tail of current") << 0 << thousand << 0 << qint64(100) << lastHundred;
        QTest::newRow("whole when shorter") << 0 << QByteArray("short") << 0 << qint64(100) << QStringLiteral("short");
        QTest::newRow("zero byte cuts") << 0 << QByteArray("before\0after", 12) << 0 << qint64(100)
                                        << QStringLiteral("before");
        QTest::newRow("zero byte in tail")
            << 0 << QByteArray("skipped-kept\0gone", 17) << 0 << qint64(9) << QStringLiteral("kept");
        QTest::newRow("utf-8") << 0 << QByteArray("gr\xc3\xbc\xc3\x9f") << 0 << qint64(100)
                               << QString::fromUtf8("gr\xc3\xbc\xc3\x9f");
        QTest::newRow("numbered file") << 2 << QByteArray("second") << 2 << qint64(100) << QStringLiteral("second");
        QTest::newRow("oldest kept file")
            << 20 << QByteArray("twenty") << 20 << qint64(100) << QStringLiteral("twenty");
        QTest::newRow("missing file") << 1 << QByteArray("one") << 3 << qint64(100) << QString();
        QTest::newRow("negative index") << -1 << QByteArray("minus") << -1 << qint64(100) << QString();
        QTest::newRow("index above kept") << 21 << QByteArray("extra") << 21 << qint64(100) << QString();
    }

    void getLog()
    {
        QFETCH(int, fileIndex);
        QFETCH(QByteArray, contents);
        QFETCH(int, index);
        QFETCH(qint64, maxSize);
        QFETCH(QString, expected);

        writeIni("logsCount=1\n");
        CoreLogs logs;
        logs.initLogs(logPath_);
        writeFile(logFile(fileIndex), contents);

        QCOMPARE(logs.getLog(static_cast<qint8>(index), maxSize), expected);
    }

    void getLoggingLevels_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QList<qint8>>("expected");

        QList<qint8> none;
        for (int index = 0; index < 16; ++index)
            none << 0;
        QList<qint8> some = none;
        some[0] = 3;
        some[12] = -2;
        some[15] = 44;

        QTest::newRow("no ini") << QByteArray() << none;
        QTest::newRow("some areas, low byte")
            << QByteArray("category_front=3\ncategory_state=-2\ncategory_other=300\nlogsCount=4\n") << some;
    }

    void getLoggingLevels()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QList<qint8>, expected);

        if (!ini.isEmpty())
            writeIni(ini);
        CoreLogs logs;
        logs.initLogs(logPath_);

        QCOMPARE(logs.getLoggingLevels(), expected);
    }

    void levelsRoundTrip()
    {
        CoreLogs logs;
        logs.initLogs(logPath_);
        logs.setLoggingLevels({0, 1, 0, 5});

        CoreLogs reopened;
        reopened.initLogs(logPath_);
        const QList<qint8> levels = reopened.getLoggingLevels();
        QCOMPARE(levels.size(), 16);
        QCOMPARE(levels.mid(0, 4), (QList<qint8> {0, 1, 0, 5}));
        QVERIFY(debugEnabled("c.smapi.  "));
        QVERIFY(debugEnabled("c.utils.cp"));
        QVERIFY(!debugEnabled("c.front.  "));
    }

    void categoriesInIndexOrder()
    {
        const QStringList expected {
            QStringLiteral("front"), QStringLiteral("smapi"), QStringLiteral("audio"), QStringLiteral("utils"),
            QStringLiteral("accnt"), QStringLiteral("calls"), QStringLiteral("chats"), QStringLiteral("cntcs"),
            QStringLiteral("devcs"), QStringLiteral("files"), QStringLiteral("srinf"), QStringLiteral("stngs"),
            QStringLiteral("state"), QStringLiteral("ucnts"), QStringLiteral("mesgs"), QStringLiteral("other"),
        };
        QCOMPARE(CoreLogs().getLoggingCategories(), expected);
        QCOMPARE(CoreLogs::getFilter(QStringLiteral("calls"), true), QStringLiteral("c.calls.*=true\n"));
        QCOMPARE(CoreLogs::getFilter(QStringLiteral("calls"), false), QStringLiteral("c.calls.*=false\n"));
    }
};

ZORBEL_TEST(TstCoreLogs)
#include "tst_core_logs.moc"
