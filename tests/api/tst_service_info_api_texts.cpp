#include "core/api/service_info_api/service_info_api.h"
#include "core/api/service_info_api/service_info_platform_interface.h"
#include "core/api/version_utils.h"
#include "core/types/reauthorize_reason.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

class TextsPlatform : public CoreApi::ServiceInfoPlatformInterface
{
public:
    QString getUniqueDeviceIdentifier() override { return QStringLiteral("dev-1"); }
    QString getAppVersion() override { return QStringLiteral("2.3.4"); }
    QString getPlatformName() override { return QStringLiteral("Linux"); }
    QString getDeviceOsVersionString() override { return QStringLiteral("Debian 12 linux 6.1"); }
};

template<typename Enum> QString printed(Enum value)
{
    QString text;
    QDebug(&text) << value;
    return text;
}

} // namespace

// The texts the service-information layer makes: the version, the analytics record and the
// printed enums.
class TstServiceInfoApiTexts : public QObject
{
    Q_OBJECT

private slots:
    void versionStrings()
    {
        QCOMPARE(CoreApi::VersionUtils::getCoreCommit(), QStringLiteral("v220411_alpha2"));
        QCOMPARE(CoreApi::VersionUtils::getPlatformCommit(), QString());
        QCOMPARE(CoreApi::VersionUtils::getVersionString(), QStringLiteral(", v220411_alpha2"));
    }

    void eventRecord()
    {
        ServiceInfoApi api(nullptr, nullptr, nullptr, nullptr, std::make_shared<TextsPlatform>());
        QByteArray out;
        api.loadEventString(QStringLiteral("Message Sent"), QStringLiteral(R"({"Chat Type": "Single"})"),
                            QStringLiteral("{}"), out);

        QCOMPARE(out,
                 QByteArray(R"({"api_key": "", "events" : [{"user_id" : "", "device_id" : "dev-1", )"
                            R"("event_type" : "Message Sent", "event_properties" : {"Chat Type": "Single"}, )"
                            R"("user_properties" : {}, "ip" : "", "app_version": "2.3.4", "platform": "Linux", )"
                            R"("os_version": "Linux Debian 12 linux 6.1"}]})"));
        QJsonParseError error;
        QJsonDocument::fromJson(out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    // Non-ASCII values go out as UTF-8.
    void eventRecordIsUtf8()
    {
        ServiceInfoApi api(nullptr, nullptr, nullptr, nullptr, std::make_shared<TextsPlatform>());
        QByteArray out;
        api.loadEventString(QStringLiteral("Канал"), QStringLiteral("{}"), QStringLiteral("{}"), out);
        const QJsonObject event
            = QJsonDocument::fromJson(out).object().value(QStringLiteral("events")).toArray().at(0).toObject();
        QCOMPARE(event.value(QStringLiteral("event_type")).toString(), QStringLiteral("Канал"));
    }

    void printedNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        using CoreApi::AnalyticsEventType;
        using CoreApi::PushTokenType;
        using CoreApi::ReauthorizeReason;
        QTest::newRow("token default") << printed(PushTokenType::Default) << "Default";
        QTest::newRow("token huawei") << printed(PushTokenType::Huawei) << "Huawei";
        QTest::newRow("token above 2") << printed(PushTokenType(3)) << "::CoreApi::PushTokenType(<Invalid>)";
        QTest::newRow("event foreground")
            << printed(AnalyticsEventType::ApplicationForeground) << "ApplicationForeground";
        QTest::newRow("event in a gap") << printed(AnalyticsEventType(1)) << "::CoreApi::AnalyticsEventType(<Invalid>)";
        QTest::newRow("reason expired") << printed(ReauthorizeReason::CertificatesExpired) << "CertificatesExpired";
        QTest::newRow("reason above 2") << printed(ReauthorizeReason(3)) << "::CoreApi::ReauthorizeReason(<Invalid>)";
    }

    void printedNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text.trimmed(), expected);
    }
};

ZORBEL_TEST(TstServiceInfoApiTexts)
#include "tst_service_info_api_texts.moc"
