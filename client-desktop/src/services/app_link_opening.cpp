#include "links/app_link_service.h"

#include "base/core_post.h"
#include "base/gui_affinity.h"
#include "entries/message_entry.h"
#include "identity/app_info.h"
#include "interfaces/i_message_repository.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "utils/app_utils.h"

#include "core/utils/async_utils.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QStringList>

// What opening a link reaches: the navigation signals of in-app links, the chat and message
// repositories that check a chat or message link, the core's dispatcher of deep links and its
// processing of any other link. Everything here comes from outside (other users' messages, the
// command line, a later copy, the desktop), so nothing is opened on the system but web and mail
// addresses, and a local path never becomes a pending file from a window. GUI thread.

namespace {

// The desktop's handler opens these and nothing else: any other scheme (file, smb, javascript,
// data, another program's own) could run something of this computer with the link.
bool isWebOrMail(const QUrl &url)
{
    static const QStringList kSchemes {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    return url.isValid() && kSchemes.contains(url.scheme(), Qt::CaseInsensitive);
}

void openInBrowser(const QString &link)
{
    const QUrl url(link, QUrl::TolerantMode);
    if (!isWebOrMail(url)) {
        qCWarning(lcAppLinkService) << "openProcessedLink"
                                    << "refused to open" << url.scheme() << "URL";
        return;
    }
    QDesktopServices::openUrl(url);
}

bool isOwnScheme(const QString &link)
{
    const QString scheme = AppInfo::internalScheme();
    return !scheme.isEmpty() && link.startsWith(scheme);
}

qint64 messageIdOf(const QUrl &url)
{
    return AppUtils::getUrlQueryItem(url, AppLinkService::messageIdQueryName()).toLongLong();
}

// The link without the id of the message it was clicked in, which is this application's own.
QString withoutMessageId(const QUrl &url)
{
    return AppUtils::removeUrlQueryItem(url, AppLinkService::messageIdQueryName()).toString();
}

} // namespace

void AppLinkService::openLink(QString text)
{
    GUI_THREAD_ONLY();
    QUrl url(text, QUrl::TolerantMode);
    if (url.scheme().isEmpty() || url.isLocalFile()) {
        qCWarning(lcAppLinkService) << "openLink"
                                    << "refused to open a local path";
        return;
    }
    if (url.scheme() == QLatin1String("app"))
        openAppUrl(url);
    else if (url.scheme() == AppInfo::internalScheme())
        openInternalUrl(url);
    else
        processUrl(url);
}

void AppLinkService::openOutsideLink(const QString &text)
{
    GUI_THREAD_ONLY();
    QUrl url(text, QUrl::TolerantMode);
    if (url.scheme().isEmpty())
        url = QUrl::fromLocalFile(text);
    if (url.isLocalFile()) {
        addPendingFileUrl(url);
        return;
    }
    openLink(text);
}

void AppLinkService::openAppUrl(const QUrl &url)
{
    GUI_THREAD_ONLY();
    qint64 contactId = 0;
    switch (parseAppUrl(url, &contactId)) {
    case Invalid:
        qCWarning(lcAppLinkService) << "openLink(): Unknown path:" << url;
        break;
    case AboutContainer:
        emit showInfoAboutContainer();
        break;
    case Chat:
    case Message:
        checkChatOrMessageOpenPossibility(url);
        break;
    case ShowPolicy:
        openInBrowser(AppInfo::privacyPolicyUrl());
        break;
    case SupportChat:
        emit openSupportChat();
        break;
    case ContactDetails:
        emit showContactDetails(contactId);
        break;
    case ResendCaptcha:
        emit resendCaptcha();
        break;
    case ResendEmail:
        emit resendEmailCode();
        break;
    case ResendPhoneCode:
        emit resendPhoneCode();
        break;
    }
}

void AppLinkService::checkChatOrMessageOpenPossibility(const QUrl &url)
{
    GUI_THREAD_ONLY();
    const AppUrlType type = parseAppUrl(url);
    if (type != Chat && type != Message) {
        emit openLinkFailed(url);
        return;
    }
    const qint64 chatId = chatIdFromUrl(url).value();
    const qint64 messageId = messageIdFromUrl(url).value();
    if (chatId == AppUtils::invalidId() && messageId == AppUtils::invalidId()) {
        emit openLinkFailed(url);
        return;
    }
    if (chatId != AppUtils::invalidId()) {
        auto *chats = Registry::object<ChatRepository>();
        if (chats == nullptr || chats->getChatById(chatId).isNull()) {
            emit openLinkFailed(url);
            return;
        }
    }
    if (messageId != AppUtils::invalidId()) {
        auto *messages = Registry::object<IMessageRepository>();
        if (messages == nullptr) {
            emit openLinkFailed(url);
            return;
        }
        if (messages->findMessage(messageId).isNull()) {
            // The answer may come after the service is gone: then it is dropped.
            const QPointer<AppLinkService> self(this);
            messages->requestMessage(
                messageId,
                IMessageRepository::MessageDelegate([self, url](long long, const QSharedPointer<MessageEntry> &entry) {
                    if (self.isNull())
                        return;
                    if (entry.isNull() || entry->type() == MessageEntry::Unsupported)
                        emit self->openLinkFailed(url);
                    else
                        self->setPendingAppUrl(url);
                }));
            return;
        }
    }
    setPendingAppUrl(url);
}

void AppLinkService::openInternalUrl(const QUrl &url)
{
    GUI_THREAD_ONLY();
    const auto dispatcher = urlDispatcher_ ? urlDispatcher_() : nullptr;
    if (!dispatcher) {
        qCCritical(lcAppLinkService) << "URL Dispatcher is not available (requested URL ignored)";
        return;
    }
    const CoreApi::InternalUrlDispatcherGeneratedInterface::DispatchUrlDelegate answer(
        this, [this, url](CoreApi::DispatchUrlResult result, const QByteArray &data) {
            onInternalUrlAnswered(url, result, data);
        });
    CorePost::toArea(dispatcher,
                     [answer, text = url.toString()](CoreApi::InternalUrlDispatcherGeneratedInterface &area) {
                         area.dispatchUrl(text, answer);
                     });
}

void AppLinkService::onInternalUrlAnswered(const QUrl &url, CoreApi::DispatchUrlResult result, const QByteArray &data)
{
    onInternalUrlDispatched(result, data);
    // The dispatcher answers an empty object for a link it does not handle, a chat's join link
    // among them: the chat repository joins what the core reads as a join link, and the core
    // refuses anything else.
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error == QJsonParseError::NoError && document.object().isEmpty())
        openProcessedInternalUrl(withoutMessageId(url), CoreApi::InternalUrlType::OpenChat, messageIdOf(url));
}

void AppLinkService::onInternalUrlDispatched(CoreApi::DispatchUrlResult result, const QByteArray &data)
{
    GUI_THREAD_ONLY();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcAppLinkService) << "Unable to parse URL dispatch result:" << error.errorString();
        return;
    }
    const QJsonObject object = document.object();
    if (object.isEmpty()) {
        qCWarning(lcAppLinkService) << "Unable to parse URL dispatch result:"
                                    << "no result given (the object is empty)";
        return;
    }
    // 2: a sign-in through an outside page, which this application does not offer.
    if (int(result) == 2)
        onAuthUrlDispatched(object);
}

void AppLinkService::onAuthUrlDispatched(const QJsonObject &)
{
    qCWarning(lcAppLinkService) << "Unexpected internal AccountAuthorization URL";
}

void AppLinkService::onJoinLinkFailed(CoreApi::GetChatResult result)
{
    GUI_THREAD_ONLY();
    qCDebug(lcAppLinkService) << "The chat of a join link cannot be opened:" << int(result);
    emit joinLinkFailed(joinFailureText(result));
}

void AppLinkService::processUrl(const QUrl &url)
{
    GUI_THREAD_ONLY();
    if (auto *chats = Registry::object<ChatRepository>())
        chats->requestProcessUrl(url.toString());
}

void AppLinkService::openProcessedInternalUrl(const QString &url, CoreApi::InternalUrlType type, qint64 messageId)
{
    GUI_THREAD_ONLY();
    if (type != CoreApi::InternalUrlType::OpenChat)
        return;
    if (auto *chats = Registry::object<ChatRepository>())
        chats->requestChatJoin(url, messageId);
}

void AppLinkService::openProcessedLink(CoreApi::ProcessUrlResult result, const CoreApi::ProcessUrlInfo &info)
{
    GUI_THREAD_ONLY();
    // The core's originalUrl is the link as asked for, its url the link to act on.
    const QUrl processed(info.originalUrl, QUrl::TolerantMode);
    const QString clean = withoutMessageId(processed);
    if (result != CoreApi::ProcessUrlResult::Ok) {
        if (isOwnScheme(clean))
            qCDebug(lcAppLinkService) << "Trying to open internal link in external browser!";
        else
            openInBrowser(clean);
        return;
    }
    switch (info.type) {
    case 2:
        if (info.internalType == int(CoreApi::InternalUrlType::OpenChat)) {
            if (auto *chats = Registry::object<ChatRepository>())
                chats->requestChatJoin(info.url, messageIdOf(processed));
        }
        break;
    case 1:
        openInBrowser(clean);
        break;
    case 0:
        // The service's join pages are ours to open: the chat joins here, not in the browser.
        if (const QString joinLink = joinLinkOfPage(QUrl(clean, QUrl::TolerantMode)); !joinLink.isEmpty()) {
            if (auto *chats = Registry::object<ChatRepository>())
                chats->requestChatJoin(joinLink, messageIdOf(processed));
        } else if (isOwnScheme(clean))
            qCDebug(lcAppLinkService) << "Trying to open internal link in external browser!";
        else
            openInBrowser(clean);
        break;
    default:
        break;
    }
}
