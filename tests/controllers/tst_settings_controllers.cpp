/*
 * Writes strings through the two settings managers that the shared fixture's core creates and
 * reads them back, using values full of quotes, escapes and non-ASCII characters. The small answer
 * helpers turn a delegate-based call into a plain return value, so they fit calls that answer
 * before returning. The round trips run on the core's thread through the fixture. The failure
 * tests build controllers of their own over a database that was never opened, and the last test
 * takes the queued path, where the answer arrives through the caller's event loop.
 */
#include "service_core_fixture.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/api/settings_encrypted_generated_interface.h"
#include "core/controllers/api/settings_unencrypted_generated_interface.h"
#include "core/controllers/settings_encrypted_controller.h"
#include "core/controllers/settings_unencrypted_controller.h"
#include "core/storages/local_settings_storage.h"
#include "core/utils/settings/settings.h"

#include <QSqlDatabase>
#include <QtTest>

#include <memory>

using zorbel::test::ServiceCoreFixture;

namespace {

// Runs an operation that answers its delegate before it returns, and gives back the answer.
template<typename Answer, typename Call> Answer answerOf(Call &&call)
{
    // Value-initialised, so a call that gives no answer yields the type's empty value. The lambda
    // copies the value out, because the reference handed to the delegate need not outlive the
    // call.
    Answer answer {};
    call(Delegate<Answer const &>::direct([&answer](Answer const &value) { answer = value; }));
    return answer;
}

bool boolAnswerOf(const std::function<void(Delegate<bool>)> &call)
{
    // Success needs both flags: a delegate that is never called gives false, just as an answer of
    // false does.
    bool answer = false;
    bool answered = false;
    call(Delegate<bool>::direct([&](bool value) {
        answer = value;
        answered = true;
    }));
    return answered && answer;
}

// Sections, keys and values with what would break a statement written as text.
const QString kAwkward = QStringLiteral("x'); DROP TABLE Settings; --\"\\ \u00e9\u4e2d");

} // namespace

// Both settings areas of the core: the container's, addressed by section and key, and the
// unencrypted one, addressed by key, read and written as strings.
class TstSettingsControllers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ServiceCoreFixture *fixture = ServiceCoreFixture::instance();
        QVERIFY2(fixture, qPrintable(ServiceCoreFixture::failure()));
        // The managers belong to the process's shared core, so what one row writes is still stored
        // when the next row runs.
        encrypted_ = fixture->core()->createSettingsEncryptedManager();
        unencrypted_ = fixture->core()->createSettingsUnencryptedManager();
        QVERIFY(encrypted_ && encrypted_->isInitialized());
        QVERIFY(unencrypted_ && unencrypted_->isInitialized());
    }

    void encryptedValuesGoRoundTripAndAMissingOneIsEmpty_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "ui"
                               << "theme"
                               << "dark";
        QTest::newRow("awkward") << kAwkward << kAwkward << kAwkward;
        // Reads back like a missing value does; here the write's own answer of true is what tells
        // the two apart.
        QTest::newRow("empty value") << "ui"
                                     << "empty"
                                     << "";
    }

    void encryptedValuesGoRoundTripAndAMissingOneIsEmpty()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The lambda borrows the fetched strings by reference and so has to finish before this
        // method returns. A failing QVERIFY inside it leaves the lambda, not the test method.
        ServiceCoreFixture::instance()->onCoreThread([&] {
            // No row writes a key ending in "-never", so this address is vacant even after earlier
            // rows: "theme" is stored, "theme-never" is not.
            QVERIFY(answerOf<QString>([&](auto d) { encrypted_->get(section, key + "-never"_s, d); }).isEmpty());
            QVERIFY(boolAnswerOf([&](auto d) { encrypted_->set(section, key, value, d); }));
            QCOMPARE(answerOf<QString>([&](auto d) { encrypted_->get(section, key, d); }), value);
            // The section is part of the address.
            QVERIFY(answerOf<QString>([&](auto d) { encrypted_->get(section + "-other"_s, key, d); }).isEmpty());
        });
    }

    void encryptedWriteOnAClosedContainerAnswersFalse()
    {
        QSqlDatabase closed; // never opened, as before the container is
        auto storage = std::make_shared<LocalSettingsStorage>(nullptr, closed);
        SettingsEncryptedController controller(nullptr, storage);
        // A failed initialization does not stop the controller from being called: the write below
        // must still answer its delegate.
        QVERIFY(!controller.initialize());
        bool answered = false;
        // Starts as the opposite of the expected answer, so the false checked at the end can have
        // come from the delegate alone.
        bool answer = true;
        controller.set(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v"),
                       Delegate<bool>::direct([&](bool value) {
                           answered = true;
                           answer = value;
                       }));
        QVERIFY(answered);
        QVERIFY(!answer);
    }

    void unencryptedValuesGoRoundTripAndAMissingOneIsEmpty()
    {
        ServiceCoreFixture::instance()->onCoreThread([&] {
            QCOMPARE(answerOf<QString>([&](auto d) { unencrypted_->get(QStringLiteral("never written"), d); }),
                     QString());
            // The three values go under one key, so the second and third writes must replace what
            // is there. QString() compares equal to an empty string, so either form passes when
            // read back.
            for (const QString &value : {QStringLiteral("on"), kAwkward, QString()}) {
                QVERIFY(boolAnswerOf([&](auto d) { unencrypted_->set(kAwkward, value, d); }));
                QCOMPARE(answerOf<QString>([&](auto d) { unencrypted_->get(kAwkward, d); }), value);
            }
        });
    }

    void unencryptedFailedWriteAnswersFalse()
    {
        QSqlDatabase closed;
        auto settings = std::make_shared<zorbel::settings::Settings>(nullptr, QString(), closed);
        SettingsUnencryptedController controller(nullptr, settings);
        bool answered = false;
        // Preset to true for the same reason as in the encrypted test: an untouched variable must
        // not pass for a refusal.
        bool answer = true;
        controller.set(QStringLiteral("k"), QStringLiteral("v"), Delegate<bool>::direct([&](bool value) {
                           answered = true;
                           answer = value;
                       }));
        QVERIFY(answered);
        QVERIFY(!answer);
    }

    // The application reaches both areas by queued calls with delegates to its own objects.
    void queuedCallsAnswerOnTheCallersThread()
    {
        using SettingsUnencryptedGetValueDelegate
            = CoreApi::SettingsUnencryptedGeneratedInterface::SettingsUnencryptedGetValueDelegate;
        // A text the storage cannot give back for a key never written, so an empty string later
        // proves that the delegate ran.
        QString answer = QStringLiteral("unset");
        QObject receiver;
        QVERIFY(QMetaObject::invokeMethod(
            unencrypted_.get(), "get", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("never written either")),
            Q_ARG(SettingsUnencryptedGetValueDelegate,
                  SettingsUnencryptedGetValueDelegate(&receiver, [&](const QString &value) { answer = value; }))));
        // Runs this thread's event loop while it waits; without that, the answer queued to
        // receiver would not be delivered.
        QTRY_COMPARE(answer, QString());
    }

private:
    std::shared_ptr<CoreApi::SettingsEncryptedGeneratedInterface> encrypted_;
    std::shared_ptr<CoreApi::SettingsUnencryptedGeneratedInterface> unencrypted_;
};

ZORBEL_TEST(TstSettingsControllers)
#include "tst_settings_controllers.moc"
