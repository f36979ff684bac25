#include "core_log_capture.h"
#include "service_core_fixture.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include "core/controllers/url_dispatcher.h"
#include "core/models/accounts/accounts_model.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/models/device_model/devices_model.h"

#include <QtTest>

using namespace CoreApi;
using zorbel::test::ServiceCoreFixture;
// As the slot spells it, so that a call by name finds it.
using DispatchUrlDelegate = InternalUrlDispatcherGeneratedInterface::DispatchUrlDelegate;

namespace {

// A text no other line of the run holds, to find it in the logs.
const QString kMarker = QStringLiteral("zq-link-7f3e");

} // namespace

// The internal link dispatcher of the process's core: every link answered once with no result and
// an empty JSON object, nothing of it logged; no external sign-in address in any state.
class TstUrlDispatcher : public QObject
{
    Q_OBJECT

    ServiceCoreFixture *fixture_ = nullptr;
    std::shared_ptr<UrlDispatcher> dispatcher_;

private slots:
    void initTestCase()
    {
        fixture_ = ServiceCoreFixture::instance();
        QVERIFY2(fixture_, qPrintable(ServiceCoreFixture::failure()));
        dispatcher_ = std::dynamic_pointer_cast<UrlDispatcher>(fixture_->core()->internalUrlDispatcher());
        QVERIFY(dispatcher_);
        QCOMPARE(dispatcher_.get(), fixture_->core()->internalUrlDispatcher().get());
        QCOMPARE(dispatcher_->thread(), fixture_->core()->thread());
        // The last of the container's services, up once it is open.
        QCOMPARE(fixture_->core()->members().last().name, QStringLiteral("internalUrlDispatcher_"));
        QVERIFY(dispatcher_->isInitialized());
    }

    void everyLinkIsAnsweredOnceWithNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QString();
        QTest::newRow("ordinary") << QStringLiteral("https://example.org/%1?join=1").arg(kMarker);
        QTest::newRow("internal scheme") << QStringLiteral("zorbel://chat/%1").arg(kMarker);
        QTest::newRow("control characters") << kMarker + QStringLiteral("\n\r\t") + QChar(0) + QStringLiteral("end");
        QTest::newRow("1 MiB") << kMarker + QString(1024 * 1024, QLatin1Char('a'));
    }

    void everyLinkIsAnsweredOnceWithNothing()
    {
        QFETCH(QString, url);
        CoreLogCapture logs;
        QList<QPair<DispatchUrlResult, QByteArray>> direct;
        QList<QPair<DispatchUrlResult, QByteArray>> posted;
        QObject receiver;
        fixture_->onCoreThread([&] {
            dispatcher_->dispatchUrl(
                url, DispatchUrlDelegate::direct([&direct](DispatchUrlResult result, const QByteArray &body) {
                    direct.append({result, body});
                }));
        });
        QCOMPARE(direct.size(), 1);
        QCOMPARE(direct.first().first, DispatchUrlResult::NoResult);
        QCOMPARE(direct.first().second, QByteArray("{}"));

        // Queued from the application's thread, answered there.
        QVERIFY(QMetaObject::invokeMethod(
            dispatcher_.get(), "dispatchUrl", Qt::QueuedConnection, Q_ARG(QString, url),
            Q_ARG(DispatchUrlDelegate,
                  DispatchUrlDelegate(&receiver, [&posted](DispatchUrlResult result, const QByteArray &body) {
                      posted.append({result, body});
                  }))));
        QVERIFY(QTest::qWaitFor([&] { return !posted.isEmpty(); }, 30000));
        fixture_->onCoreThread([] {});
        QCoreApplication::processEvents();
        QCOMPARE(posted, (QList<QPair<DispatchUrlResult, QByteArray>> {{DispatchUrlResult::NoResult, "{}"}}));
        QVERIFY(logs.linesHolding({kMarker}).isEmpty());
    }

    void noExternalSignInAddressInAnyState()
    {
        QCOMPARE(dispatcher_->getExternalAuthUrl(), QString());
        UrlDispatcher fresh(nullptr, fixture_->member<AccountsModel>("accountsModel_"), nullptr, nullptr);
        QCOMPARE(fresh.getExternalAuthUrl(), QString());
        QVERIFY(fresh.initialize());
        QCOMPARE(fresh.getExternalAuthUrl(), QString());
        fresh.deinitialize();
        QCOMPARE(fresh.getExternalAuthUrl(), QString());
    }

    // Only the accounts model is needed to come up; without it the dispatcher stays down.
    void withoutTheAccountsModelItStaysDown()
    {
        UrlDispatcher lacking(nullptr, nullptr, fixture_->member<ContactsModel>("contactsModel_"),
                              fixture_->member<DevicesModel>("deviceModel_"));
        StderrCapture capture;
        QVERIFY(!lacking.initialize());
        QVERIFY(!lacking.isInitialized());
        const QStringList checks = capture.dcheckLines();
        QCOMPARE(checks.size(), 1);
        QVERIFY(
            checks.first().contains(QLatin1String("an instance of a dependent core component has not been created")));
    }
};

ZORBEL_TEST(TstUrlDispatcher)
#include "tst_url_dispatcher.moc"
