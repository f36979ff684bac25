#include "qmlhost/qml_registration.h"

#include "application/updates_checker.h"
#include "base/int64.h"
#include "entries/call_message_entry.h"
#include "entries/message_entry.h"
#include "entries/reply_markup.h"
#include "entries/voice_message_entry.h"
#include "links/app_link_service.h"
#include "models/abstract_contact_list_model.h"
#include "models/blocked_contact_list_model.h"
#include "models/call_list_model.h"
#include "models/chat_admin_list_filter_proxy_model.h"
#include "models/chat_contact_list_model.h"
#include "models/chat_message_model.h"
#include "models/chatlist/chat_list_model.h"
#include "models/chatlist/filtered_chat_list_model.h"
#include "models/contact_and_chat_list_model.h"
#include "models/contactlist/contact_list_model.h"
#include "models/contactlist/filtered_contact_list_model.h"
#include "models/device_list_model.h"
#include "models/file_list_model.h"
#include "models/filelist/file_info_list_model.h"
#include "models/filelist/filtered_file_info_list_model.h"
#include "models/technical_info_model.h"
#include "presenters/call_presenter.h"
#include "presenters/chat_presenter.h"
#include "presenters/contact_details_presenter.h"
#include "presenters/contact_search_presenter.h"
#include "presenters/container_presenter.h"
#include "presenters/device_presenter.h"
#include "presenters/export_file_presenter.h"
#include "presenters/import_account_data_presenter.h"
#include "presenters/import_file_presenter.h"
#include "presenters/messages_search_presenter.h"
#include "presenters/multimedia_presenter.h"
#include "presenters/new_chat_presenter.h"
#include "presenters/notification_presenter.h"
#include "presenters/open_container_model.h"
#include "presenters/profile_presenter.h"
#include "presenters/tray_presenter.h"
#include "qmlhost/audio_wave.h"
#include "qmlhost/cursor_shape_setter.h"
#include "qmlhost/donut_progress_bar.h"
#include "qmlhost/qml_clipboard.h"
#include "qmlhost/qml_text_area_limiter.h"
#include "qmlhost/qml_text_document_extension.h"
#include "qmlhost/share_helper.h"
#include "qmlhost/video_frame_item.h"
#include "records/chat.h"
#include "records/device.h"
#include "records/input_feedback.h"
#include "services/registration_service.h"
#include "services/statistic_service.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"
#include "settings/navigation.h"
#include "theme/design.h"
#include "utils/app_utils.h"
#include "utils/css_utils.h"
#include "utils/format_utils.h"
#include "utils/image_utils.h"
#include "utils/input_validator.h"
#include "utils/io_utils.h"
#include "utils/text_metrics.h"

#include <QSortFilterProxyModel>

namespace zorbel::desktop::qml {

SharedObjects &sharedObjects()
{
    static SharedObjects objects;
    return objects;
}

const std::vector<TypeRow> &typeRows()
{
    static const std::vector<TypeRow> rows {
        // A value that the chat service hands out; QML reads it and its FeedbackType.
        uncreatableNamespace(kProjectModule, "InputFeedback", &InputFeedback::staticMetaObject,
                             "Cannot create InputFeedback in QML"),
        // The helpers: per-engine singletons without parent, which their engine deletes.
        factorySingleton<AppUtils>(kProjectModule, "AppUtils", [](QQmlEngine *) { return new AppUtils; }),
        factorySingleton<CssUtils>(kProjectModule, "CssUtils", [](QQmlEngine *) { return new CssUtils; }),
        factorySingleton<FormatUtils>(kProjectModule, "FormatUtils", [](QQmlEngine *) { return new FormatUtils; }),
        factorySingleton<ImageUtils>(kProjectModule, "ImageUtils", [](QQmlEngine *) { return new ImageUtils; }),
        factorySingleton<IoUtils>(kProjectModule, "IoUtils", [](QQmlEngine *) { return new IoUtils; }),
        factorySingleton<Clipboard>(kProjectModule, "Clipboard", [](QQmlEngine *) { return new Clipboard; }),
        creatable<QSortFilterProxyModel>(kProjectModule, "SortFilterProxyModel"),
        creatable<TextMetrics>(kProjectModule, "TextMetrics"),
        // The editor's and the message text's rich-text model, and the editor's length stop.
        creatable<QmlTextDocumentExtension>(kProjectModule, "TextDocumentExtension"),
        creatable<TextAreaLimiter>(kProjectModule, "TextAreaLimiter"),
        // The main window's new-version notice makes one when the build has the update check.
        creatable<UpdatesChecker>(kProjectModule, "UpdatesChecker"),
        // The painted pieces of voice messages and load indicators, and a cursor without a mouse area.
        creatable<AudioWave>(kProjectModule, "AudioWave"),
        creatable<DonutProgressBar>(kProjectModule, "DonutProgressBar"),
        creatable<CursorShapeSetter>(kProjectModule, "CursorShapeSetter"),
        // Registered twice under one name: the second row gives QML the reason, and QML reaches the
        // one navigation object as "globalNavigation", using the type for its Destination enum.
        creatable<Navigation>(kProjectModule, "Navigation"),
        uncreatable<Navigation>(kProjectModule, "Navigation",
                                "The Navigation object is intended to be a single-instance context property"),
        uncreatableNamespace(kProjectModule, "Chat", &Chat::staticMetaObject, "Cannot create Chat in QML"),
        // The device screens' record, read for its Os by name.
        uncreatableNamespace(kProjectModule, "Device", &Device::staticMetaObject, "Cannot create Device in QML"),
        // Message entries and their reply markup are values QML reads, with their kinds by name.
        uncreatableNamespace(kProjectModule, "MessageEntry", &MessageEntry::staticMetaObject,
                             "Cannot create MessageEntry in QML"),
        // The call bubble colours its icon by the call's State.
        uncreatableNamespace(kProjectModule, "CallMessageEntry", &CallMessageEntry::staticMetaObject,
                             "Cannot create CallMessageEntry in QML"),
        uncreatableNamespace(kProjectModule, "ReplyMarkup", &ReplyMarkup::staticMetaObject,
                             "Cannot create ReplyMarkup in QML"),
        // The voice delegates read the playback State by name.
        uncreatableNamespace(kProjectModule, "VoiceMessageEntry", &VoiceMessageEntry::staticMetaObject,
                             "Cannot create VoiceMessageEntry in QML"),
        // One timeline model per open chat, made by its view.
        creatable<ChatMessageModel>(kProjectModelsModule, "ChatMessageModel"),
        creatable<InputValidator>(kProjectModule, "InputValidator"),
        // The chat screens: QML binds a presenter by its chatId and reads the member rows by role.
        creatable<ChatPresenter>(kProjectModule, "ChatPresenter"),
        // One presenter per shown contact, bound by its contactId; a list of them where a screen
        // shows many contacts; the settings dialog's list of blocked contacts.
        creatable<ContactDetailsPresenter>(kProjectModule, "ContactDetailsPresenter"),
        creatable<ContactDetailsPresenterList>(kProjectModule, "ContactDetailsPresenterList"),
        creatable<BlockedContactListModel>(kProjectModule, "BlockedContactListModel"),
        // The unlock screen and the container password and key backup screens.
        creatable<OpenContainerModel>(kProjectModule, "OpenContainerModel"),
        creatable<ContainerPresenter>(kProjectModule, "ContainerPresenter"),
        // One per row of the send dialog: the copy of its file into the chat's container directory.
        creatable<ImportFilePresenter>(kProjectModule, "ImportFilePresenter"),
        uncreatableNamespace(kProjectModule, "ContactListModelRoles", &ContactListModelRoles::staticMetaObject,
                             "Cannot create ContactListModelRoles in QML"),
        creatable<ChatContactListModel>(kProjectModule, "ChatContactListModel"),
        creatable<ChatAdminListFilterProxyModel>(kModelsModule, "ChatAdminListFilterProxyModel"),
        // The chat list and its name filter; each chat list view makes its own.
        creatable<ChatListModel>(kModelsModule, "ChatListModel"),
        creatable<FilteredChatListModel>(kModelsModule, "FilteredChatListModel"),
        // The recipients of a forward or a share; the recipient dialog makes one of each when it opens.
        creatable<ContactAndChatListModel>(kModelsModule, "ContactAndChatListModel"),
        creatable<ContactAndChatListProxyModel>(kModelsModule, "ContactAndChatListProxyModel"),
        // The contact list and its filter, one of each per contact list screen; the contacts
        // dialog's server search beside them.
        creatable<ContactListModel>(kModelsModule, "ContactListModel"),
        creatable<FilteredContactListModel>(kModelsModule, "FilteredContactListModel"),
        creatable<ContactSearchPresenter>(kProjectModule, "ContactSearchPresenter"),
        // The devices screen: this device from its presenter, the account's others from the list.
        creatable<DevicePresenter>(kProjectModule, "DevicePresenter"),
        creatable<DeviceListModel>(kModelsModule, "DeviceListModel"),
        // The call window's presenter: the main window's one instance.
        creatable<CallPresenter>(kProjectModule, "CallPresenter"),
        // The calls screen's history, one per opening.
        creatable<CallListModel>(kModelsModule, "CallListModel"),
        creatable<TechnicalInfoModel>(kProjectModelsModule, "TechnicalInfoModel"),
        // The signed-in user for the profile, security and main window screens: one per engine,
        // which deletes it.
        factorySingleton<ProfilePresenter>(kProjectModule, "ProfilePresenter",
                                           [](QQmlEngine *) { return new ProfilePresenter; }),
        // The import screen of a first sign-in on this device makes one.
        creatable<ImportAccountDataPresenter>(kProjectModule, "ImportAccountDataPresenter"),
        // The main window's one search in a chat, shared by the workspace, the chat list and the
        // search panel.
        creatable<MessagesSearchPresenter>(kProjectModule, "MessagesSearchPresenter"),
        // Each popup about a new message makes its own, in its own engine.
        creatable<NotificationPresenter>(kProjectModule, "NotificationPresenter"),
        // The files screen of a chat: its directory's files and their search, one of each per screen;
        // the export out of the container that its saving and a message's "Save as..." start.
        creatable<FileInfoListModel>(kModelsModule, "FileInfoListModel"),
        creatable<FilteredFileInfoListModel>(kModelsModule, "FilteredFileInfoListModel"),
        creatable<ExportFilePresenter>(kProjectModule, "ExportFilePresenter"),
        // The media viewer window makes one presenter, which keeps its own item list.
        creatable<FileListModel>(kModelsModule, "FileListModel"),
        creatable<MultimediaPresenter>(kProjectModule, "MultimediaPresenter"),
        // Where the scene graph draws without OpenGL, the viewer shows its video with this item.
        creatable<VideoFrameItem>(kProjectModule, "VideoFrameItem"),
        // The main window's one new-chat presenter: the new group or channel, and a contact's chat.
        creatable<NewChatPresenter>(kProjectModule, "NewChatPresenter"),
        // The application's own objects, one for every engine.
        objectSingleton<Design>(kProjectModule, "Design", [] { return sharedObjects().design.data(); }),
        objectSingleton<AppLinkService>(kProjectModule, "AppLinkService",
                                        [] { return sharedObjects().appLinkService.data(); }),
        objectSingleton<ClientFeatures>(kProjectModule, "Features", [] { return sharedObjects().features.data(); }),
        objectSingleton<ClientProperties>(kProjectModule, "ClientProperties",
                                          [] { return sharedObjects().clientProperties.data(); }),
        objectSingleton<ApplicationSettings>(kProjectModule, "ApplicationSettings",
                                             [] { return sharedObjects().settings.data(); }),
        objectSingleton<RegistrationService>(kProjectModule, "RegistrationService",
                                             [] { return sharedObjects().registrationService.data(); }),
        objectSingleton<StatisticService>(kProjectModule, "StatisticService",
                                          [] { return sharedObjects().statisticService.data(); }),
        objectSingleton<ShareHelper>(kProjectModule, "ShareHelper", [] { return sharedObjects().shareHelper.data(); }),
        // The QML service's one tray icon, for the application window and the popups alike.
        objectSingleton<TrayPresenter>(kProjectModule, "TrayPresenter",
                                       [] { return sharedObjects().trayPresenter.data(); }),
    };
    return rows;
}

void registerRows(const std::vector<TypeRow> &rows)
{
    for (const TypeRow &row : rows)
        row.registration();
}

void registerTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // A module with no type in it yet still imports, so QML written against it loads.
    for (const char *module : {kProjectModule, kProjectModelsModule, kModelsModule})
        qmlRegisterModule(module, kMajor, kMinor);
    Int64::registerConversions();
    // By name too, so that QML and queued signals know the value type that the first row names.
    qRegisterMetaType<InputFeedback>("InputFeedback");
    qRegisterMetaType<Int64List>("Int64List");
    registerRows(typeRows());
}

} // namespace zorbel::desktop::qml
