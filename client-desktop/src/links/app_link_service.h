#pragma once

#include "base/int64.h"
#include "interfaces/i_client_service.h"

#include "core/controllers/api/internal_url_dispatcher_generated_interface.h"
#include "core/types/chat_link_api_types.h"
#include "core/types/chat_link_results.h"

#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcAppLinkService)

// The in-app link vocabulary and the application's navigation bus. In-app links are URLs of the
// scheme "app" whose host names what they lead to ("app://chat/5", "app://message/5/7",
// "app://contact-details/3"); the builders and parsers here are the only place that knows their
// form. The main window, Client and QML emit and act on the navigation signals. The service also
// holds the chat or message link the main window is to open and the local files opened as links.
// The builders and parsers live with the link vocabulary (app_link_urls.cpp); what opening a link
// reaches (the chat and message repositories, the core's dispatcher) is defined a layer up, in
// services/app_link_opening.cpp.
// The object, its members and its slots: GUI thread. The static builders and parsers: any thread
// (they read only the host table, complete before main runs).
class AppLinkService : public IClientService
{
    Q_OBJECT
    Q_PROPERTY(QString downloadLink READ downloadLink CONSTANT)
    Q_PROPERTY(QString policyLink READ policyLink CONSTANT)
    Q_PROPERTY(QString supportChatLink READ supportChatLink CONSTANT)
    Q_PROPERTY(QString messageIdQueryName READ messageIdQueryName CONSTANT)
    Q_PROPERTY(QString appStoreLink READ appStoreLink CONSTANT)
    Q_PROPERTY(QString googlePlayLink READ googlePlayLink CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(QList<QUrl> pendingFileUrls READ pendingFileUrls NOTIFY pendingFileUrlsChanged)
    Q_PROPERTY(QUrl pendingAppUrl READ pendingAppUrl NOTIFY pendingAppUrlChanged)
    Q_PROPERTY(QUrl externalAuthUrl READ externalAuthUrl CONSTANT)

public:
    // The host of each type's link is derived from its key name: "ContactDetails" is
    // "contact-details". A new type gets its host by being added here.
    enum AppUrlType : int {
        Invalid = 0,
        AboutContainer = 1,
        Chat = 2,
        Message = 3,
        ShowPolicy = 4,
        SupportChat = 5,
        ContactDetails = 6,
        ResendCaptcha = 7,
        ResendEmail = 8,
        ResendPhoneCode = 9,
    };
    Q_ENUM(AppUrlType)

    using IClientService::IClientService;

    static QString downloadLink();
    static QString policyLink();
    static QString supportChatLink();
    // QML appends the id of the message a link was clicked in under this key.
    static QString messageIdQueryName();
    static QString appStoreLink();
    static QString googlePlayLink();
    static QString supportEmail();
    static QString aboutContainerLink();
    static QString resendCaptchaLink();
    static QString resendEmailCodeLink();
    static QString resendPhoneCodeLink();
    // Sign-in through an outside page is not offered: always empty, and a read is a fault.
    QUrl externalAuthUrl() const;

    QList<QUrl> pendingFileUrls() const { return pendingFileUrls_; }
    QUrl pendingAppUrl() const { return pendingAppUrl_; }

    Q_INVOKABLE static QString makeChatUrl(Int64 chatId);
    Q_INVOKABLE static QString makeMessageUrl(Int64 chatId, Int64 messageId);
    Q_INVOKABLE static QString makeContactUrl(Int64 contactId);
    // A link to the contact around text, which is plain text (another user's name) and is escaped.
    static QString makeContactLink(qint64 contactId, const QString &text);
    // The same around html, which is already escaped HTML and goes in as it stands.
    static QString makeContactLinkAroundHtml(qint64 contactId, const QString &html);

    // The type of an in-app link; for a contact link also the contact id through id (0 when it is
    // not a number). Invalid for another scheme and an unknown host.
    static AppUrlType parseAppUrl(const QUrl &url, qint64 *id = nullptr);
    // The chat id of a chat or message link (the scheme is not looked at); 0 otherwise.
    Q_INVOKABLE static Int64 chatIdFromUrl(const QUrl &url);
    // The message id of a message link of exactly a chat and a message id; 0 otherwise.
    Q_INVOKABLE static Int64 messageIdFromUrl(const QUrl &url);

    // The application's join link ("<scheme>://opench?chid=…&key=…") of a link to one of the
    // service's join pages ("<join page address><chat id>/<key>"); empty for any other link. The two
    // parts go in as they stand, for the core to read or refuse.
    static QString joinLinkOfPage(const QUrl &url);
    // What the user is told when the chat of a join link cannot be opened.
    static QString joinFailureText(CoreApi::GetChatResult result);

    using UrlDispatcherSource = std::function<std::shared_ptr<CoreApi::InternalUrlDispatcherGeneratedInterface>()>;
    // The core's dispatcher of deep links, asked at each link; null while the core has not started.
    void setUrlDispatcherSource(UrlDispatcherSource source) { urlDispatcher_ = std::move(source); }

    // A link from outside the windows (the command line, a later copy, the desktop): a local file
    // becomes a pending file for the share flow, anything else is opened as openLink opens it.
    void openOutsideLink(const QString &text);
    // An in-app link: the navigation signal of its type.
    void openAppUrl(const QUrl &url);
    // A deep link of the application's own scheme, handed to the core's dispatcher.
    void openInternalUrl(const QUrl &url);
    // Any other link: the core processes it and openProcessedLink acts on the answer.
    void processUrl(const QUrl &url);
    // The core's answer for a processed link: a chat to join, or a page for the browser (web and
    // mail addresses only).
    static void openProcessedLink(CoreApi::ProcessUrlResult result, const CoreApi::ProcessUrlInfo &info);
    // For a link naming a chat to join: the chat repository joins it, with the id of the message
    // that carried the link (0 for none). Other types: nothing.
    void openProcessedInternalUrl(const QString &url, CoreApi::InternalUrlType type, qint64 messageId);
    // A chat or message link that can be opened becomes the pending link; else openLinkFailed.
    void checkChatOrMessageOpenPossibility(const QUrl &url);
    void onInternalUrlDispatched(CoreApi::DispatchUrlResult result, const QByteArray &data);
    void onAuthUrlDispatched(const QJsonObject &object);
    // The core could not find or show the chat of a join link: joinLinkFailed with the reason.
    void onJoinLinkFailed(CoreApi::GetChatResult result);

    void addPendingFileUrl(const QUrl &url);
    // Always emits pendingAppUrlChanged, also for the same link.
    void setPendingAppUrl(const QUrl &url);

public slots:
    // A link activated in a window: "app" links navigate, the own scheme's go to the core's
    // dispatcher, any other goes to the core for processing. A local path is refused with a warning:
    // a link in a message must not make a file of this computer one confirmation from being sent.
    void openLink(QString text);
    // Always emits pendingFileUrlsChanged, also for an empty list.
    void clearPendingFileUrls();
    // Clears the pending link only for the equal URL (query included); the change signal comes on
    // a later turn of the event loop, after the caller's own handling of the link.
    void acknowledgePendingAppUrl(QUrl url);
    // Hands the URL to the desktop's application for it: a web page (http, https), a mail (mailto)
    // or a local file, which opens in the application for its type. Any other scheme could start a
    // program of the computer with the URL: it is refused with a warning.
    void openExternalUrl(const QUrl &url);

signals:
    void openSupportChat();
    void pendingFileUrlsChanged();
    void pendingAppUrlChanged();
    void openChat(Int64 chatId);
    void openChatWithContact(Int64 contactId);
    void resetMainView();
    void openInstantView(QString viewUrl, QString originalUrl);
    void showContactDetails(Int64 contactId);
    void showInfoAboutContainer();
    void resendCaptcha();
    void resendEmailCode();
    void resendPhoneCode();
    void openMultimediaViewer(Int64 messageId, Int64 chatId, QString fileName = QString());
    void openDevicesDialog();
    void openLinkFailed(QUrl url);
    // A join link (of the application's scheme or a join page) whose chat cannot be opened: why.
    void joinLinkFailed(QString text);

private:
    // What a deep link's answer does once the dispatcher did not handle it (an empty answer).
    void onInternalUrlAnswered(const QUrl &url, CoreApi::DispatchUrlResult result, const QByteArray &data);

    UrlDispatcherSource urlDispatcher_;
    QList<QUrl> pendingFileUrls_;
    QUrl pendingAppUrl_;
};

// "app://" and the type's host; "app://" alone for a type without one.
QString makeLink(AppLinkService::AppUrlType type);
