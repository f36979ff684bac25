/*
 * Lists a chat's attachments, or a single one given by setMultimedia. A new chat id clears the
 * rows and asks the message repository for the ids of its images; the answer becomes rows at once,
 * with unloaded placeholder entries for messages the repository does not hold. getAttachment loads
 * such an entry when it is wanted, and onMessageChanged then puts the repository's entry in its
 * row. The repository's signals also append new images and drop deleted messages. Only the Image
 * filter leads to a search.
 */
#include "models/file_list_model.h"

#include "base/gui_affinity.h"
#include "entries/attachment_message_entry.h"
#include "entries/image_message_entry.h"
#include "interfaces/i_message_repository.h"
#include "registry/registry.h"
#include "utils/app_utils.h"

#include <QDebug>

Q_LOGGING_CATEGORY(lcFileListModel, "app.fileListModel", QtWarningMsg)

namespace {

const char *const kFileListNoMessages = "Message repository is not available!";

IMessageRepository *fileListMessages()
{
    return Registry::object<IMessageRepository>();
}

} // namespace

FileListModel::FileListModel(QObject *parent) : QAbstractListModel(parent)
{
    setObjectName(QStringLiteral("FileListModel"));
    makeConnections();
}

FileListModel::~FileListModel() = default;

void FileListModel::makeConnections()
{
    auto *messages = fileListMessages();
    if (messages == nullptr) {
        qCWarning(lcFileListModel) << objectName() << "makeConnections" << kFileListNoMessages;
        return;
    }
    // The setters only store and signal; the work happens in these handlers. Without a repository
    // none of them is connected, so a new chat id then leaves the rows alone.
    connect(this, &FileListModel::chatIdChanged, this, &FileListModel::onChatIdChanged);
    connect(this, &FileListModel::filterChanged, this, &FileListModel::onFilterChanged);
    connect(messages, &IMessageRepository::messageAdded, this, &FileListModel::onMessageAdded);
    connect(messages, &IMessageRepository::messageChanged, this, &FileListModel::onMessageChanged);
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : messages_.size();
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    GUI_THREAD_ONLY();
    if (!index.isValid() || index.row() < 0 || index.row() >= messages_.size())
        return {};
    // Reads what the entry holds now and starts no load, so a placeholder gives only what it was
    // made with until getAttachment has asked for its message.
    const auto &entry = messages_.at(index.row());
    switch (role) {
    case MessageId:
        return QVariant::fromValue(Int64(entry->id()));
    case SenderId:
        return QVariant::fromValue(Int64(entry->contactId()));
    case DateTime:
        return entry->dateTime();
    case AttachmentName:
        return entry->getFileName();
    case AttachmentUrl:
        return entry->getFilePath();
    default:
        return {};
    }
}

QHash<int, QByteArray> FileListModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        {MessageId, "messageId"},           {SenderId, "senderId"},           {DateTime, "dateTime"},
        {AttachmentName, "attachmentName"}, {AttachmentUrl, "attachmentUrl"},
    };
    return names;
}

FileListModel::Role FileListModel::intToRole(int value)
{
    // The upper bound is exclusive: RoleCount itself becomes Invalid.
    return value >= Invalid && value < RoleCount ? static_cast<Role>(value) : Invalid;
}

FileListModel::Filter FileListModel::intToFilter(int value)
{
    return value >= InvalidFilter && value < FilterCount ? static_cast<Filter>(value) : InvalidFilter;
}

// Returns the row's entry at once, even when its load has only just been requested. The answer may
// put another entry object in the row, so a caller that waits for the content must ask for the row
// again after dataChanged. A row out of range gives a null pointer.
QSharedPointer<AttachmentMessageEntry> FileListModel::getAttachment(int row)
{
    GUI_THREAD_ONLY();
    if (row < 0 || row >= messages_.size())
        return {};
    auto entry = messages_.at(row);
    if (!entry->isLoaded())
        loadMessage(entry->id());
    return entry;
}

// A linear search; -1 when no row has the message. The other methods look rows up afresh by id,
// because rows can shift between a request and its answer.
int FileListModel::getRowByMessageId(qint64 messageId) const
{
    for (int row = 0; row < messages_.size(); ++row) {
        if (messages_.at(row)->id() == messageId)
            return row;
    }
    return -1;
}

void FileListModel::setChatId(qint64 chatId)
{
    // The same id sends no signal and so starts no new search.
    if (chatId_ == chatId)
        return;
    chatId_ = chatId;
    emit chatIdChanged();
}

void FileListModel::setFilter(Filter filter)
{
    if (filter_ == filter)
        return;
    filter_ = filter;
    emit filterChanged();
}

// Swaps in a whole new set of rows as one reset. The old entries move into the parameter and live
// until the function returns, after views have been told. countChanged compares sizes only: three
// rows replaced by three others send just the reset.
void FileListModel::replaceAll(Entries entries)
{
    const int before = messages_.size();
    beginResetModel();
    messages_.swap(entries);
    endResetModel();
    if (before != messages_.size())
        emit countChanged();
}

void FileListModel::clear()
{
    GUI_THREAD_ONLY();
    replaceAll({});
}

void FileListModel::onChatIdChanged()
{
    GUI_THREAD_ONLY();
    // Cleared before the request, so the former chat's rows are not shown under the new id while
    // the answer is awaited, nor when no search follows.
    clear();
    auto *messages = fileListMessages();
    if (messages == nullptr) {
        qCWarning(lcFileListModel) << objectName() << "onChatIdChanged" << kFileListNoMessages;
        return;
    }
    switch (filter_) {
    case Image: {
        CoreApi::SearchFilter search;
        search.mimeType = CoreApi::MessageMimeType::ImageMessage;
        // Bound to the model: an answer after its end is dropped.
        messages->requestAttachmentsByType(
            chatId_, search,
            IMessageRepository::SearchMessagesDelegate(
                this, [this](long long chatId, long long, long long, const QList<long long> &ids) {
                    onAttachmentIds(chatId, ids);
                }));
        break;
    }
    case File:
    case Voice:
    case Video:
        qCWarning(lcFileListModel) << "onChatIdChanged"
                                   << "Filter type not implemented!";
        break;
    default:
        qCWarning(lcFileListModel) << "onChatIdChanged"
                                   << "Invalid filter type!";
        break;
    }
}

void FileListModel::onAttachmentIds(qint64 chatId, const QList<qint64> &ids)
{
    GUI_THREAD_ONLY();
    auto *messages = fileListMessages();
    // The chat may have changed since the request. If chat 5 was asked for and the model now shows
    // chat 8, the answer for 5 is dropped.
    if (chatId != chatId_ || messages == nullptr)
        return;
    Entries entries;
    entries.reserve(ids.size());
    for (qint64 id : ids) {
        // The cast gives null both for an unknown message and for one that is no attachment;
        // either way the id gets an image placeholder, so the rows match the ids one to one and in
        // order.
        auto cached = messages->findMessage(id).dynamicCast<AttachmentMessageEntry>();
        entries.append(cached ? cached : QSharedPointer<AttachmentMessageEntry>(new ImageMessageEntry(id)));
    }
    replaceAll(entries);
}

// Shows one attachment instead of a chat's list. With a file name the entry is built here from the
// path, without asking for the message; without one the message must already be in the repository.
// On a failure after the clear the model stays empty.
void FileListModel::setMultimedia(qint64 chatId, qint64 messageId, const QString &fileName)
{
    GUI_THREAD_ONLY();
    clear();
    auto *messages = fileListMessages();
    if (messages == nullptr) {
        qCWarning(lcFileListModel) << "setMultimedia" << kFileListNoMessages;
        return;
    }
    // Assigned directly and not through setChatId, whose signal would start an image search that
    // replaces the single row.
    chatId_ = chatId;
    QSharedPointer<AttachmentMessageEntry> entry;
    if (!fileName.isEmpty()) {
        // The name comes from the window's caller: only a file of the chat's own folder.
        if (chatId <= 0 || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
            || fileName.contains(QStringLiteral(".."))) {
            qCWarning(lcFileListModel) << "setMultimedia"
                                       << "Invalid file name!";
            return;
        }
        // For chat 7 and "a.png" this gives "/.chats/7/a.png". The file name is filled in last, so
        // a "%1" inside it is kept as text.
        const QString path = QStringLiteral("%1%2/%3").arg(QStringLiteral("/.chats/")).arg(chatId).arg(fileName);
        entry = AppUtils::isSupportedImage(fileName)
            ? QSharedPointer<AttachmentMessageEntry>(new ImageMessageEntry(messageId))
            : QSharedPointer<AttachmentMessageEntry>(new AttachmentMessageEntry(messageId));
        // The path is handed over as a successful result, and the entry is marked as loaded so
        // that getAttachment does not request it from the repository.
        entry->updateFilePath(CoreApi::StringResult {CoreApi::APIResult::Ok, path});
        entry->markLoaded();
        entry->updateState(MessageEntry::ContentAvailable);
    } else {
        auto found = messages->findMessage(messageId);
        if (found.isNull() || found->type() != MessageEntry::Attachment) {
            qCCritical(lcFileListModel) << "setMultimedia"
                                        << "Message not found!";
            return;
        }
        entry = found.dynamicCast<AttachmentMessageEntry>();
        if (entry.isNull())
            return;
    }
    replaceAll({entry});
}

void FileListModel::loadMessage(qint64 messageId)
{
    GUI_THREAD_ONLY();
    const int row = getRowByMessageId(messageId);
    // Checked here too, as the id may have no row or its entry may have been loaded in the
    // meantime.
    if (row < 0 || messages_.at(row)->isLoaded())
        return;
    auto *messages = fileListMessages();
    if (messages == nullptr) {
        qCWarning(lcFileListModel) << objectName() << "loadMessage" << kFileListNoMessages;
        return;
    }
    // The delegate is bound to the model, so no answer reaches it after its end. The message
    // passed in is ignored: onMessageChanged fetches it from the repository, which gives answers
    // and change signals one path.
    messages->requestMessage(
        messageId,
        IMessageRepository::MessageDelegate(
            this, [this](long long id, const QSharedPointer<MessageEntry> &) { onMessageChanged(id); }));
}

// Brings one row up to date with the repository's entry. Messages without a row are skipped, as
// the signal is not limited to this chat; a deleted message loses its row, and one that is no
// attachment leaves the row as it is.
void FileListModel::onMessageChanged(qlonglong messageId)
{
    GUI_THREAD_ONLY();
    auto *messages = fileListMessages();
    if (messages == nullptr) {
        qCWarning(lcFileListModel) << objectName() << "onMessageChanged" << kFileListNoMessages;
        return;
    }
    const int row = getRowByMessageId(messageId);
    if (row < 0)
        return;
    auto found = messages->findMessage(messageId);
    if (found.isNull())
        return;
    if (found->type() == MessageEntry::Deleted) {
        onMessageDeleted(messages_.at(row));
        return;
    }
    auto entry = found.dynamicCast<AttachmentMessageEntry>();
    if (entry.isNull())
        return;
    // The pointer itself is replaced, which is how a placeholder gives way to the loaded entry.
    // The empty role list below tells views that any role may have changed.
    messages_[row] = entry;
    emit dataChanged(index(row), index(row), {});
}

void FileListModel::onMessageDeleted(const QSharedPointer<AttachmentMessageEntry> &message)
{
    GUI_THREAD_ONLY();
    if (message.isNull())
        return;
    // The id is read before the removal: onMessageChanged passes a reference to the list's own
    // element, which must not be used after removeAt.
    const int row = getRowByMessageId(message->id());
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    messages_.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void FileListModel::onMessageAdded(qlonglong chatId, qlonglong messageId)
{
    GUI_THREAD_ONLY();
    if (chatId != chatId_)
        return;
    // The filter is checked before the repository is asked, so only the Image filter lets a new
    // message in.
    switch (filter_) {
    case Image:
        break;
    case File:
    case Voice:
    case Video:
        qCWarning(lcFileListModel) << "onMessageAdded"
                                   << "Filter type not implemented!";
        return;
    default:
        qCWarning(lcFileListModel) << "onMessageAdded"
                                   << "Invalid filter type!";
        return;
    }
    auto *messages = fileListMessages();
    if (messages == nullptr) {
        qCWarning(lcFileListModel) << objectName() << "onMessageAdded" << kFileListNoMessages;
        return;
    }
    auto found = messages->findMessage(messageId);
    // Only images pass, and a message announced twice keeps its one row.
    if (found.isNull() || found->type() != MessageEntry::Image || getRowByMessageId(messageId) >= 0)
        return;
    auto entry = found.dynamicCast<AttachmentMessageEntry>();
    if (entry.isNull())
        return;
    // The size before the append is the new row's number: with three rows the message becomes row
    // 3.
    const int row = messages_.size();
    beginInsertRows({}, row, row);
    messages_.append(entry);
    endInsertRows();
    emit countChanged();
}

#include "moc_file_list_model.cpp"
