#include "application/single_instance.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// What the first copy was asked, in arrival order: "activate" or "url:" and the URL.
class Received : public QObject
{
public:
    explicit Received(SingleInstance &instance)
    {
        connect(&instance, &SingleInstance::activationRequested, this, [this] { log << QStringLiteral("activate"); });
        connect(&instance, &SingleInstance::openUrlRequested, this,
                [this](const QString &url) { log << QStringLiteral("url:") + url; });
    }
    QStringList log;
};

// A profile and the guard that is to become its first copy, with what it receives.
struct FirstCopy
{
    QTemporaryDir profile;
    SingleInstance instance {profile.path()};
    Received received {instance};
};

QByteArray frame(const QByteArray &payload, quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(length, bytes.data());
    return bytes + payload;
}

// A socket file as a killed process leaves it: bound, never listened on again, not removed.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::strncpy(address.sun_path, native.constData(), sizeof(address.sun_path) - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

QStringList sLog;
QtMessageHandler sPrevious = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    sLog << QString::fromLatin1(context.category) + QLatin1Char(' ') + message;
    Q_UNUSED(type);
}

} // namespace

// One running copy per profile: the lock decides the first, the socket carries a later copy's
// URLs and its request to come forward, and nothing a peer writes can do more than be dropped.
class TstSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondCopyIsRefusedAndItsMessagesArriveInOrder()
    {
        FirstCopy copy;
        SingleInstance &first = copy.instance;
        Received &received = copy.received;
        const QTemporaryDir &profile = copy.profile;
        QVERIFY(first.acquire());

        SingleInstance second(profile.path());
        QVERIFY(!second.acquire());
        // Asking again answers the same.
        QVERIFY(!second.acquire());
        second.requestOpenUrl(QStringLiteral("app://chat/1"));
        second.requestOpenUrl(QStringLiteral("app://chat/2"));
        second.requestActivate();

        QTRY_COMPARE(received.log,
                     (QStringList {QStringLiteral("url:app://chat/1"), QStringLiteral("url:app://chat/2"),
                                   QStringLiteral("activate")}));
    }

    // Without a runtime folder the socket would go in the profile, whose path may be longer than
    // a socket address holds: a later copy still reaches the first.
    void aDeepProfileWithoutARuntimeFolderIsReached()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        QTemporaryDir root;
        const QString deep = root.path() + QLatin1Char('/') + QString(120, QLatin1Char('p'));
        QVERIFY(QDir().mkpath(deep));
        {
            SingleInstance first(deep);
            Received received(first);
            QVERIFY(first.acquire());
            SingleInstance second(deep);
            QVERIFY(!second.acquire());
            second.requestOpenUrl(QStringLiteral("app://chat/3"));
            QTRY_COMPARE(received.log, QStringList {QStringLiteral("url:app://chat/3")});
        }
        if (!runtime.isNull())
            qputenv("XDG_RUNTIME_DIR", runtime);
    }

    // The first copy was killed: its lock names a process that is gone and its socket is still
    // there. The next copy becomes the first and is reachable.
    void copyThatDiedLeftLockAndSocket()
    {
        QTemporaryDir profile;
        SingleInstance next(profile.path());

        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted());
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QFile lock(next.lockFilePath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(deadPid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
                   + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n');
        lock.close();
        QVERIFY(leaveStaleSocket(next.serverName()));

        Received received(next);
        QVERIFY(next.acquire());
        SingleInstance later(profile.path());
        QVERIFY(!later.acquire());
        later.requestActivate();
        QTRY_COMPARE(received.log, QStringList {QStringLiteral("activate")});
    }

    void receivedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("activate") << QStringLiteral("request-activate") << QStringList {QStringLiteral("activate")};
        // Only the exact text raises the window.
        QTest::newRow("activate and a blank") << QStringLiteral("request-activate ") << QStringList();
        QTest::newRow("url") << QStringLiteral("request-open-url:app://chat/5?key=x")
                             << QStringList {QStringLiteral("url:app://chat/5?key=x")};
        QTest::newRow("empty url") << QStringLiteral("request-open-url:") << QStringList {QStringLiteral("url:")};
        QTest::newRow("prefix in capitals") << QStringLiteral("REQUEST-OPEN-URL:app://chat/5") << QStringList();
        QTest::newRow("unknown") << QStringLiteral("hello") << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("non-ASCII url") << QStringLiteral("request-open-url:app://chat/ü")
                                       << QStringList {QStringLiteral("url:app://chat/ü")};
    }

    void receivedTexts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FirstCopy copy;
        SingleInstance &first = copy.instance;
        Received &received = copy.received;
        const QTemporaryDir &profile = copy.profile;
        QVERIFY(first.acquire());
        SingleInstance second(profile.path());
        second.sendMessage(text);
        // A marker behind it: once it is in, the text before it was handled.
        second.requestOpenUrl(QStringLiteral("marker"));
        QTRY_VERIFY(received.log.contains(QStringLiteral("url:marker")));
        QCOMPARE(received.log, expected + QStringList {QStringLiteral("url:marker")});
    }

    void malformedMessagesAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("oversized") << frame(QByteArray(), SingleInstance::kMaxMessageBytes + 1) << false;
        QTest::newRow("truncated") << frame("request-act", 16) << true;
        QTest::newRow("length cut") << QByteArray("\0\0", 2) << true;
        QTest::newRow("not UTF-8") << frame("request-open-url:\xff\xfe", 19) << true;
        QTest::newRow("cut UTF-8 sequence") << frame("request-open-url:\xc3", 18) << true;
        QTest::newRow("two messages") << frame("request-activate", 16) + frame("request-activate", 16) << true;
    }

    void malformedMessagesAreDropped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, hangUp);
        FirstCopy copy;
        SingleInstance &first = copy.instance;
        Received &received = copy.received;
        const QTemporaryDir &profile = copy.profile;
        QVERIFY(first.acquire());

        QLocalSocket peer;
        peer.connectToServer(first.serverName());
        QVERIFY(peer.waitForConnected(1000));
        peer.write(bytes);
        QVERIFY(peer.waitForBytesWritten(1000));
        if (hangUp)
            peer.disconnectFromServer();

        SingleInstance second(profile.path());
        second.requestOpenUrl(QStringLiteral("marker"));
        QTRY_VERIFY(received.log.contains(QStringLiteral("url:marker")));
        QCOMPARE(received.log, QStringList {QStringLiteral("url:marker")});
        // Refused unread, not waited for.
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    }

    // A peer that connects and never writes is cut at the time-out; those behind it still arrive.
    void silentPeerIsCut()
    {
        FirstCopy copy;
        SingleInstance &first = copy.instance;
        Received &received = copy.received;
        const QTemporaryDir &profile = copy.profile;
        QVERIFY(first.acquire());
        QLocalSocket silent;
        silent.connectToServer(first.serverName());
        QVERIFY(silent.waitForConnected(1000));
        SingleInstance second(profile.path());
        second.requestActivate();

        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QLocalSocket::UnconnectedState, 20 * SingleInstance::kTimeoutMs);
        QTRY_COMPARE(received.log, QStringList {QStringLiteral("activate")});
    }

    // A join link's key travels in the URL: the log says what was asked and how long it was.
    void logNamesKindAndLengthOnly()
    {
        FirstCopy copy;
        SingleInstance &first = copy.instance;
        Received &received = copy.received;
        const QTemporaryDir &profile = copy.profile;
        QVERIFY(first.acquire());
        SingleInstance second(profile.path());
        sLog.clear();
        sPrevious = qInstallMessageHandler(capture);
        second.requestOpenUrl(QStringLiteral("app://join/secret-key-1234"));
        const bool arrived = QTest::qWaitFor([&] { return !received.log.isEmpty(); }, 5000);
        qInstallMessageHandler(sPrevious);
        QVERIFY(arrived);

        QCOMPARE(received.log, QStringList {QStringLiteral("url:app://join/secret-key-1234")});
        const QString all = sLog.join(QLatin1Char('\n'));
        QVERIFY2(!all.contains(QLatin1String("secret-key")), qPrintable(all));
        QVERIFY2(all.contains(QLatin1String("open-url")) && all.contains(QLatin1String("43")), qPrintable(all));
    }
};

ZORBEL_TEST(TstSingleInstance)
#include "tst_single_instance.moc"
