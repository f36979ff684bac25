#include "core/utils/config/config.h"
#include "sign_up_model_fixture.h"
#include "test_registry.h"

#include <QSslConfiguration>
#include <QtTest>

#include <memory>

// The model keeps the TLS session tickets of both endpoints: a new frontend ticket is read from the
// connection's socket on the connection's thread, stored with its valid-till time (arrival plus the
// lifetime hint) and installed; each restart installs again only the ones still valid.
class TstSessionTicketsModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignUpModelFixture> world_;

    // A configuration made by hand carries no lifetime hint of its own (a real handshake sets one):
    // the ticket is then taken as one that runs out as it comes.
    int receiveTicket(const QByteArray &ticket)
    {
        QSslConfiguration socket;
        socket.setSessionTicket(ticket);
        world_->fake->setSocketSslConfiguration(socket);
        emit world_->fake->newSessionTicketReceived();
        return socket.sessionTicketLifeTimeHint();
    }

    static QByteArray installedFrontendTicket() { return Config::getSslConfigurationFrontend().sessionTicket(); }
    static QByteArray installedSMApiTicket() { return Config::getSslConfigurationSMApi().sessionTicket(); }

private slots:
    void init()
    {
        Config::setTlsTicketFrontend({}, {});
        Config::setTlsTicketSMApi({}, {});
        world_ = std::make_unique<SignUpModelFixture>();
        QVERIFY(world_->isReady());
    }

    void cleanup()
    {
        world_.reset();
        Config::setTlsTicketFrontend({}, {});
        Config::setTlsTicketSMApi({}, {});
    }

    void newFrontendTicketIsStoredAndInstalled()
    {
        QVERIFY(world_->startModel());
        const int hint = receiveTicket(QByteArrayLiteral("ticket-1"));
        QVERIFY(hint <= 0);
        QTRY_COMPARE(world_->storage->getFrontendSessionTicket(), QByteArrayLiteral("ticket-1"));
        QCOMPARE(world_->storage->getFrontendSessionTicketValidTill(),
                 world_->clock->currentDateTimeUtc().addSecs(hint));
        QCOMPARE(installedFrontendTicket(), QByteArray());

        // A restart leaves it out as well.
        world_->clock->advanceSecs(1);
        QVERIFY(world_->startModel());
        QCOMPARE(installedFrontendTicket(), QByteArray());
    }

    void storedTicketsAreInstalledWhileValid_data()
    {
        QTest::addColumn<qint64>("validForSecs");
        QTest::addColumn<bool>("installed");
        QTest::newRow("valid an hour") << qint64(3600) << true;
        QTest::newRow("ran out a second ago") << qint64(-1) << false;
    }

    void storedTicketsAreInstalledWhileValid()
    {
        QFETCH(qint64, validForSecs);
        QFETCH(bool, installed);
        // Config compares with the real clock: the stored times are set against it.
        const QDateTime validTill = QDateTime::currentDateTimeUtc().addSecs(validForSecs);
        QVERIFY(world_->storage->storeFrontendSessionTicket(QByteArrayLiteral("front"), validTill));
        QVERIFY(world_->storage->storeSMApiSessionTicket(QByteArrayLiteral("smapi"), validTill));
        QVERIFY(world_->startModel());
        QCOMPARE(installedFrontendTicket(), installed ? QByteArrayLiteral("front") : QByteArray());
        QCOMPARE(installedSMApiTicket(), installed ? QByteArrayLiteral("smapi") : QByteArray());
    }

    void messageServiceTicketIsInstalledAndStored()
    {
        QVERIFY(world_->startModel());
        const QDateTime validTill = QDateTime::currentDateTimeUtc().addSecs(600);
        world_->model->storeSMApiSessionTicket(QByteArrayLiteral("smapi-2"), validTill);
        QCOMPARE(installedSMApiTicket(), QByteArrayLiteral("smapi-2"));
        QCOMPARE(world_->storage->getSMApiSessionTicket(), QByteArrayLiteral("smapi-2"));
        QCOMPARE(world_->storage->getSMApiSessionTicketValidTill(), validTill);
        QCOMPARE(installedFrontendTicket(), QByteArray());
    }
};

ZORBEL_TEST(TstSessionTicketsModel)

#include "tst_session_tickets_model.moc"
