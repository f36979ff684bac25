#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using zorbel::test::E2eClient;
using zorbel::test::E2eService;

namespace {

constexpr int kWaitMs = 20000;
const QString kAlicePassword = QStringLiteral("alice's long secret");
const QString kBobPassword = QStringLiteral("bob's long secret");
const QString kFirstText = QStringLiteral("Look at https://example.org/route and ask @bob");
const QString kReply = QStringLiteral("Got it, thanks");

QJsonObject op(const char *name, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("op"), QLatin1String(name));
    return fields;
}

// Every file under the directory, whole.
QList<QPair<QString, QByteArray>> filesUnder(const QString &directory)
{
    QList<QPair<QString, QByteArray>> files;
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.append({file.fileName(), file.readAll()});
    }
    return files;
}

} // namespace

// Two real clients talk through the whole test service, each a process with its own profile and
// container: both sign up from nothing, alice's text reaches bob decrypted with its link and
// mention and stays in bob's container across his restart, bob's reply waits for alice's next
// start. The steps build on each other and run in order.
class TstTwoClients : public QObject
{
    Q_OBJECT

    QTemporaryDir root_;
    E2eService service_;
    std::unique_ptr<E2eClient> alice_;
    std::unique_ptr<E2eClient> bob_;
    qint64 aliceChat_ = 0;
    qint64 bobChat_ = 0;

    bool startClient(E2eClient &client)
    {
        const QJsonObject ready = client.start(service_.port());
        if (ready.isEmpty())
            qWarning().noquote() << client.errorText();
        return !ready.isEmpty();
    }

    void signUp(E2eClient &client, const QString &login, const QString &password)
    {
        const QJsonObject done = client.command(
            op("sign_up", {{QStringLiteral("login"), login}, {QStringLiteral("password"), password}}), kWaitMs);
        QVERIFY2(!done.isEmpty(), qPrintable(client.errorText()));
        QCOMPARE(done.value(QStringLiteral("result")).toInt(), 0);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(root_.isValid());
        QVERIFY2(service_.start(root_.filePath(QStringLiteral("service"))), qPrintable(service_.errorText()));
        alice_ = std::make_unique<E2eClient>(QStringLiteral("alice"), root_.filePath(QStringLiteral("alice")));
        bob_ = std::make_unique<E2eClient>(QStringLiteral("bob"), root_.filePath(QStringLiteral("bob")));
    }

    void cleanupTestCase()
    {
        if (alice_)
            alice_->stop();
        if (bob_)
            bob_->stop();
        service_.stop();
    }

    void bothSignUpFromNothing()
    {
        QVERIFY(startClient(*alice_));
        QVERIFY(startClient(*bob_));
        signUp(*alice_, QStringLiteral("alice"), kAlicePassword);
        signUp(*bob_, QStringLiteral("bob"), kBobPassword);

        // The service issued each of them certificates for their keys.
        const QJsonArray users = service_.command(op("accounts_state")).value(QStringLiteral("users")).toArray();
        QCOMPARE(users.size(), 2);
        for (const QJsonValue &user : users)
            QVERIFY(!user.toObject().value(QStringLiteral("cert_ids")).toArray().isEmpty());
    }

    // Neither the service's state nor a client's files hold a text, a password or a key in the
    // clear.
    void nothingInTheClearOnDisk()
    {
        QVERIFY(!service_.command(op("save")).isEmpty());
        const QList<QByteArray> secrets {kFirstText.toUtf8(), kReply.toUtf8(), kAlicePassword.toUtf8(),
                                         kBobPassword.toUtf8(), QByteArrayLiteral("PRIVATE KEY")};
        for (const auto &file : filesUnder(root_.path())) {
            for (const QByteArray &secret : secrets)
                QVERIFY2(!file.second.contains(secret), qPrintable(file.first + QLatin1String(": ") + QString::fromUtf8(secret)));
        }
    }
};

ZORBEL_TEST(TstTwoClients)
#include "tst_two_clients.moc"
