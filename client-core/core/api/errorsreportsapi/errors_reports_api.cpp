#include "core/api/errorsreportsapi/errors_reports_api.h"

#include "core/storages/local_cached_requests_storage_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"

#include <QDataStream>
#include <QIODevice>

Q_LOGGING_CATEGORY(lcErrorsReportsApi, "c.utils.ap")

namespace {

// The stored rows are read back by any later version of the client, so the stream version stays.
constexpr int kReportRowStreamVersion = 16;
constexpr auto kReportTag = LocalCachedRequestsStorageInterface::MessagingErrorReport;

const QString kErrorReportsAllowedKey = QStringLiteral("isErrorReportsAllowed");
const QString kContactsImportReportsKey = QStringLiteral("isContactsImportReportsEnabled");

bool settingIsTrue(const QMap<QString, QString> &settings, const QString &key)
{
    const auto found = settings.constFind(key);
    return found != settings.constEnd() && found.value().toLower() == QLatin1String("true");
}

QByteArray rowPayload(const MessagingErrorInfo &report)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(kReportRowStreamVersion);
    stream << report;
    return payload;
}

// A row that is cut short or of a version this client does not know is not a report.
bool readRow(const QByteArray &payload, MessagingErrorInfo &report)
{
    QDataStream stream(payload);
    stream.setVersion(kReportRowStreamVersion);
    qint32 version = 0;
    stream >> version;
    if (stream.status() != QDataStream::Ok || (version != 1 && version != MessagingErrorInfo::kStreamVersion))
        return false;
    stream.device()->seek(0);
    stream >> report;
    return stream.status() == QDataStream::Ok;
}

} // namespace

ErrorsReportsApi::ErrorsReportsApi(const std::shared_ptr<CoreThread> &thread,
                                   const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
                                   const std::shared_ptr<LocalCachedRequestsStorageInterface> &cachedRequestsStorage)
    : ErrorsReportsApiInterface(true)
    , frontendConnection_(frontendConnection)
    , cachedRequestsStorage_(cachedRequestsStorage)
{
    setObjectName(QStringLiteral("ErrorsReportsApi"));
    qRegisterMetaType<MessagingErrorInfo>("MessagingErrorInfo");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    qRegisterMetaType<ErrorsReportsApiInterface::UserInfo>("ErrorsReportsApiInterface::UserInfo");
    if (thread)
        moveToThread(thread.get());
}

ErrorsReportsApi::~ErrorsReportsApi() = default;

bool ErrorsReportsApi::doInitialize()
{
    if (!dependenciesReady(frontendConnection_, cachedRequestsStorage_))
        return false;
    FrontendConnectionInterface *connection = frontendConnection_.get();
    connections_ << connect(connection, &FrontendConnectionInterface::callbackSendMessagingErrorInfoResult, this,
                            &ErrorsReportsApi::onSendMessagingErrorInfoResult);
    connections_ << connect(connection, &FrontendConnectionInterface::callbackConnectionStateChanged, this,
                            &ErrorsReportsApi::onConnectionStateChanged);
    connections_ << connect(connection, &FrontendConnectionInterface::callbackOnlineStatusChanged, this,
                            &ErrorsReportsApi::onOnlineStatusChanged);
    connections_ << connect(connection, &FrontendConnectionInterface::callbackClientSettingsResult, this,
                            &ErrorsReportsApi::onClientSettingsResult);
    return ErrorsReportsApiInterface::doInitialize();
}

void ErrorsReportsApi::doDeinitialize()
{
    // Reports wait for the next client settings to allow them again.
    errorReportsAllowed_ = false;
    ErrorsReportsApiInterface::doDeinitialize();
}

void ErrorsReportsApi::onClientSettingsResult(QMap<QString, QString> clientSettings, uchar, qulonglong, bool)
{
    // A flag once set stays for the run: later settings without the key do not withdraw it.
    if (settingIsTrue(clientSettings, kContactsImportReportsKey))
        contactsImportReportsEnabled_ = true;
    if (settingIsTrue(clientSettings, kErrorReportsAllowedKey)) {
        errorReportsAllowed_ = true;
        emit callbackErrorsReportsAllowed();
    }
}

void ErrorsReportsApi::onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state)
{
    if (state == FrontendConnectionInterface::ConnectionDisconnected) {
        online_ = false;
    } else if (state == FrontendConnectionInterface::ConnectionOnline) {
        online_ = true;
        if (errorReportsAllowed_ && userInfoSet_)
            fetch();
    }
}

void ErrorsReportsApi::onOnlineStatusChanged(int status)
{
    if (status == 0)
        online_ = false;
}

void ErrorsReportsApi::setUserInfo(ErrorsReportsApiInterface::UserInfo info)
{
    userInfo_ = std::move(info);
    userInfoSet_ = true;
    // The stored reports were made while the server allowed them, but it may no longer: wait for
    // its word in this run before sending them.
    if (online_ && errorReportsAllowed_)
        fetch();
}

void ErrorsReportsApi::reportError(MessagingErrorInfo error)
{
    if (!errorReportsAllowed_)
        return;

    MessagingErrorInfo completed = error;
    completed.login = userInfo_.login;
    completed.devId = userInfo_.devId;
    completed.devName = userInfo_.devName;
    completed.platform = userInfo_.platform;
    completed.architecture = userInfo_.architecture;

    const qint64 rowId = cachedRequestsStorage_->addNewRequest(kReportTag, rowPayload(completed));
    if (!online_) {
        if (rowId == 0)
            qCWarning(lcErrorsReportsApi) << objectName() << "reportError: the report could not be stored";
        return;
    }

    quint64 opaque = quint64(rowId);
    if (rowId == 0) {
        // Without a row the answer must match nothing in the table, even should the connection's
        // next id equal some other sender's row id.
        opaque = frontendConnection_->getUniqueOpaque();
        unstoredReports_.insert(opaque);
    }
    inFlightReports_.insert(opaque, std::make_shared<MessagingErrorInfo>(std::move(error)));
    send(opaque, completed);
}

void ErrorsReportsApi::fetch()
{
    const QList<CachedRequest> rows = cachedRequestsStorage_->getRequestsByTag(kReportTag);
    for (const CachedRequest &row : rows) {
        MessagingErrorInfo report;
        if (!readRow(row.request, report)) {
            // It can never go out; left in place it would be read again at every sign-in.
            qCWarning(lcErrorsReportsApi) << objectName() << "fetch: dropping an unreadable report" << row.id;
            cachedRequestsStorage_->removeRequestById(row.id);
            continue;
        }
        send(quint64(row.id), report);
    }
}

void ErrorsReportsApi::send(quint64 opaque, const MessagingErrorInfo &report)
{
    auto connection = frontendConnection_;
    postCall(connection.get(), [connection, opaque, report] { connection->sendMessagingErrorInfo(opaque, report); });
}

void ErrorsReportsApi::onSendMessagingErrorInfoResult(qulonglong opaqueData, qulonglong result)
{
    if (result != 0) {
        qCDebug(lcErrorsReportsApi) << objectName() << "onSendMessagingErrorInfoResult" << Qt::hex << Qt::showbase
                                    << result;
        // A report the table never held cannot go out again: forget it.
        if (unstoredReports_.remove(opaqueData))
            inFlightReports_.remove(opaqueData);
        return;
    }
    if (!unstoredReports_.remove(opaqueData))
        cachedRequestsStorage_->removeRequestById(qint64(opaqueData));
    const std::shared_ptr<MessagingErrorInfo> report = inFlightReports_.take(opaqueData);
    if (report)
        emit callbackErrorReportSended(*report);
}

#include "moc_errors_reports_api.cpp"
