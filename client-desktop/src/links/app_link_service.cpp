/*
 * Answers the fixed links the interface shows, keeps the files and the link that wait to be dealt
 * with, and passes outside URLs to the desktop. The in-app links are made by makeLink from a type
 * of the enum, the others come from AppInfo. The pending values change first and are signalled
 * afterwards, and the signals carry nothing, so a receiver reads the new state from the
 * properties.
 */
#include "links/app_link_service.h"

#include "base/gui_affinity.h"
#include "identity/app_info.h"

#include <QDesktopServices>
#include <QMetaObject>
#include <QStringList>

Q_LOGGING_CATEGORY(lcAppLinkService, "app.linkService", QtWarningMsg)

QString AppLinkService::downloadLink()
{
    return AppInfo::downloadUrl();
}

QString AppLinkService::policyLink()
{
    return makeLink(ShowPolicy);
}

QString AppLinkService::supportChatLink()
{
    return makeLink(SupportChat);
}

QString AppLinkService::messageIdQueryName()
{
    return QStringLiteral("srphm_msg_id");
}

QString AppLinkService::appStoreLink()
{
    return AppInfo::appStoreUrl();
}

QString AppLinkService::googlePlayLink()
{
    return AppInfo::googlePlayUrl();
}

QString AppLinkService::supportEmail()
{
    return AppInfo::supportEmail();
}

QString AppLinkService::aboutContainerLink()
{
    return makeLink(AboutContainer);
}

QString AppLinkService::resendCaptchaLink()
{
    return makeLink(ResendCaptcha);
}

QString AppLinkService::resendEmailCodeLink()
{
    return makeLink(ResendEmail);
}

QString AppLinkService::resendPhoneCodeLink()
{
    return makeLink(ResendPhoneCode);
}

QUrl AppLinkService::externalAuthUrl() const
{
    qCCritical(lcAppLinkService) << "externalAuthUrl"
                                 << "Invalid method call";
    return {};
}

void AppLinkService::addPendingFileUrl(const QUrl &url)
{
    GUI_THREAD_ONLY();
    pendingFileUrls_.append(url);
    emit pendingFileUrlsChanged();
}

void AppLinkService::setPendingAppUrl(const QUrl &url)
{
    GUI_THREAD_ONLY();
    pendingAppUrl_ = url;
    emit pendingAppUrlChanged();
}

void AppLinkService::clearPendingFileUrls()
{
    GUI_THREAD_ONLY();
    pendingFileUrls_.clear();
    emit pendingFileUrlsChanged();
}

void AppLinkService::acknowledgePendingAppUrl(QUrl url)
{
    GUI_THREAD_ONLY();
    if (url != pendingAppUrl_)
        return;
    pendingAppUrl_.clear();
    // A receiver reads the property on delivery, so it finds a link that was set in the meantime.
    QMetaObject::invokeMethod(this, &AppLinkService::pendingAppUrlChanged, Qt::QueuedConnection);
}

void AppLinkService::openExternalUrl(const QUrl &url)
{
    GUI_THREAD_ONLY();
    static const QStringList kSchemes {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    // A file URL naming another host is no local file.
    const bool localFile = url.isLocalFile() && url.host().isEmpty();
    if (!localFile && !kSchemes.contains(url.scheme(), Qt::CaseInsensitive)) {
        qCWarning(lcAppLinkService) << "openExternalUrl"
                                    << "refused to open" << url.scheme() << "URL";
        return;
    }
    QDesktopServices::openUrl(url);
}

#include "moc_app_link_service.cpp"
