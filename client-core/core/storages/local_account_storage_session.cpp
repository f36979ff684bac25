// The account's session values, kept in the encrypted settings.
#include "core/cryptocontainer/schema_migration.h"
#include "core/storages/local_account_storage.h"

const char *const LocalAccountStorage::kSessionSection = "Session:UNIQUESESSION";

namespace {

// The stored names of the session values; existing containers hold them, so they never change.
const char kCurrentCredential[] = "CurrentCredential";
const char kCurrentCredentialOrigin[] = "CurrentCredentialOrigin";
const char kTestMark[] = "TestMark";
const char kSalt[] = "Salt";
const char kAccountNamePublished[] = "__AccountNamePublished";
const char kRepeatAuthorization[] = "RegRepeatAutorizKey";
const char kRegSessionId[] = "RegSessionIDKey";
const char kRegSessionEndDate[] = "RegSessionEndDate";
const char kRegSessionCodeValidTill[] = "RegSessionCodeValidTill";
const char kRegSessionCodeChangePossibleFrom[] = "RegSessionCodeChangePossibleFrom";
const char kRegSessionTmpPassword[] = "RegSessionTmpPasswd";
const char kLastCheckLoginDate[] = "LastCheckLoginDateKey";
const char kFrontendTicket[] = "TlsSessionTicketFrontend";
const char kFrontendTicketValidTill[] = "TlsSessionTicketFrontendValidTill";
const char kSMApiTicket[] = "TlsSessionTicketSmapi";
const char kSMApiTicketValidTill[] = "TlsSessionTicketSmapiValidTill";

} // namespace

QVariant LocalAccountStorage::sessionValue(const char *key)
{
    if (!settings_)
        return {};
    return settings_->getValue(QLatin1String(kSessionSection), QLatin1String(key));
}

bool LocalAccountStorage::setSessionValue(const char *key, const QVariant &value)
{
    if (!settings_)
        return false;
    return settings_->setValue(QLatin1String(kSessionSection), QLatin1String(key), value, false);
}

bool LocalAccountStorage::setSessionValues(const char *operation,
                                           std::initializer_list<std::pair<const char *, QVariant>> values)
{
    // The settings storage works on the same connection, so this savepoint spans its writes.
    schemamigration::Savepoint savepoint(database_, QStringLiteral("account_session_values"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        qCDebug(lcLocalAccountStorage) << objectName() << operation << lastError().text();
        return false;
    }
    for (const auto &value : values) {
        if (!setSessionValue(value.first, value.second)) {
            qCDebug(lcLocalAccountStorage) << objectName() << operation << "unable to store" << value.first;
            return false;
        }
    }
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        qCDebug(lcLocalAccountStorage) << objectName() << operation << lastError().text();
        return false;
    }
    return true;
}

bool LocalAccountStorage::setCurrentCredTypeAndOrigin(int type, const QString &origin)
{
    return setSessionValues("LocalAccountStorage::setCurrentCredTypeAndOrigin",
                            {{kCurrentCredential, type}, {kCurrentCredentialOrigin, origin}});
}

int LocalAccountStorage::currentCredType()
{
    return sessionValue(kCurrentCredential).toInt();
}

QString LocalAccountStorage::currentCredOrigin()
{
    return sessionValue(kCurrentCredentialOrigin).toString();
}

bool LocalAccountStorage::setTestMark(quint8 mark)
{
    return setSessionValue(kTestMark, uint(mark));
}

quint8 LocalAccountStorage::getTestMark()
{
    return quint8(sessionValue(kTestMark).toUInt());
}

bool LocalAccountStorage::setSalt(qint64 salt)
{
    return setSessionValue(kSalt, salt);
}

qint64 LocalAccountStorage::getSalt()
{
    return sessionValue(kSalt).toLongLong();
}

bool LocalAccountStorage::setAccountNamePublished()
{
    return setSessionValue(kAccountNamePublished, true);
}

bool LocalAccountStorage::isAccountNamePublished()
{
    return sessionValue(kAccountNamePublished).toBool();
}

bool LocalAccountStorage::setRepeatAuthorizationInProcess(bool inProcess)
{
    return setSessionValue(kRepeatAuthorization, inProcess);
}

bool LocalAccountStorage::getRepeatAuthorizationInProcess()
{
    return sessionValue(kRepeatAuthorization).toBool();
}

bool LocalAccountStorage::startRegisterSession(const QByteArray &sessionId, const QDateTime &sessionEnd,
                                               const QDateTime &codeValidTill, const QDateTime &codeChangePossibleFrom)
{
    return setSessionValues("LocalAccountStorage::startRegisterSession",
                            {{kRegSessionId, sessionId},
                             {kRegSessionEndDate, sessionEnd},
                             {kRegSessionCodeValidTill, codeValidTill},
                             {kRegSessionCodeChangePossibleFrom, codeChangePossibleFrom}});
}

bool LocalAccountStorage::hasRegisterSession()
{
    const QDateTime end = sessionValue(kRegSessionEndDate).toDateTime();
    if (end.isNull())
        return false;
    const QDateTime now = clock_();
    qCDebug(lcLocalAccountStorage) << "Check if register session invalidated cur time: " << now
                                   << " invalidation date: " << end;
    if (end < now) {
        clearRegisterSession(true);
        return false;
    }
    return true;
}

bool LocalAccountStorage::clearRegisterSession(bool withTmpPassword)
{
    // An emptied value reads back as none.
    if (withTmpPassword)
        return setSessionValues(
            "LocalAccountStorage::clearRegisterSession",
            {{kRegSessionTmpPassword, QVariant()}, {kRegSessionEndDate, QVariant()}, {kRegSessionId, QVariant()}});
    return setSessionValues("LocalAccountStorage::clearRegisterSession",
                            {{kRegSessionEndDate, QVariant()}, {kRegSessionId, QVariant()}});
}

bool LocalAccountStorage::setRegSessionTmpPassword(const QString &password)
{
    return setSessionValue(kRegSessionTmpPassword, password);
}

QString LocalAccountStorage::regSessionTmpPassword()
{
    return sessionValue(kRegSessionTmpPassword).toString();
}

bool LocalAccountStorage::setCodeChangePossibleFrom(const QDateTime &time)
{
    return setSessionValue(kRegSessionCodeChangePossibleFrom, time);
}

QDateTime LocalAccountStorage::getCodeChangePossibleFrom()
{
    return sessionValue(kRegSessionCodeChangePossibleFrom).toDateTime();
}

QDateTime LocalAccountStorage::getCodeValidTill()
{
    return sessionValue(kRegSessionCodeValidTill).toDateTime();
}

QByteArray LocalAccountStorage::regSessionId()
{
    return sessionValue(kRegSessionId).toByteArray();
}

bool LocalAccountStorage::setRegSessionCheckLoginTime()
{
    return setSessionValue(kLastCheckLoginDate, clock_());
}

QDateTime LocalAccountStorage::getRegSessionCheckLoginTime()
{
    return sessionValue(kLastCheckLoginDate).toDateTime();
}

bool LocalAccountStorage::storeFrontendSessionTicket(const QByteArray &ticket, const QDateTime &validTill)
{
    return setSessionValues("LocalAccountStorage::storeFrontendSessionTicket",
                            {{kFrontendTicket, ticket}, {kFrontendTicketValidTill, validTill}});
}

bool LocalAccountStorage::storeSMApiSessionTicket(const QByteArray &ticket, const QDateTime &validTill)
{
    return setSessionValues("LocalAccountStorage::storeSMApiSessionTicket",
                            {{kSMApiTicket, ticket}, {kSMApiTicketValidTill, validTill}});
}

QByteArray LocalAccountStorage::getFrontendSessionTicket()
{
    return sessionValue(kFrontendTicket).toByteArray();
}

QByteArray LocalAccountStorage::getSMApiSessionTicket()
{
    return sessionValue(kSMApiTicket).toByteArray();
}

QDateTime LocalAccountStorage::getFrontendSessionTicketValidTill()
{
    return sessionValue(kFrontendTicketValidTill).toDateTime();
}

QDateTime LocalAccountStorage::getSMApiSessionTicketValidTill()
{
    return sessionValue(kSMApiTicketValidTill).toDateTime();
}

bool LocalAccountStorage::dropAllKeyValues()
{
    if (!settings_)
        return false;
    return settings_->clearSection(QLatin1String(kSessionSection));
}
