#include "qmlhost/share_helper.h"

#include "interfaces/i_chat_service.h"
#include "utils/image_utils.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJSValue>
#include <QMimeData>

Q_LOGGING_CATEGORY(lcShareHelper, "app.sharehelper")

namespace {

const QString kDataKey = QStringLiteral("data");
const QString kFileSizeKey = QStringLiteral("fileSize");
const QString kFileNameKey = QStringLiteral("fileName");

// The first of the two judgements that says anything, else InvalidInput.
ShareHelper::Status eitherStatus(ShareHelper::Status first, ShareHelper::Status second)
{
    if (first != ShareHelper::NoInput)
        return first;
    return second != ShareHelper::NoInput ? second : ShareHelper::InvalidInput;
}

} // namespace

ShareHelper::ShareHelper(ChatServiceSource chatService, QObject *parent)
    : QObject(parent), chatService_(std::move(chatService))
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &ShareHelper::onClipboardDataChanged);
    connect(this, &ShareHelper::imageDataChanged, this, &ShareHelper::onImageDataChanged);
    requestConstants();
}

bool ShareHelper::canShare() const
{
    if (dragging_)
        return status_ == Acceptable;
    return judgeClipboard().status == Acceptable;
}

void ShareHelper::setDragging(bool dragging)
{
    if (dragging == dragging_)
        return;
    dragging_ = dragging;
    emit draggingChanged();
}

void ShareHelper::setMaxFileSize(qint64 size)
{
    if (size == maxFileSize_)
        return;
    maxFileSize_ = size;
    emit maxFileSizeChanged();
}

void ShareHelper::setMaxFilesCount(int count)
{
    const auto kept = static_cast<qint16>(count);
    if (kept == maxFilesCount_)
        return;
    maxFilesCount_ = kept;
    emit maxFilesCountChanged();
}

void ShareHelper::setStatus(Status status)
{
    if (status == status_)
        return;
    status_ = status;
    emit statusChanged();
}

void ShareHelper::setFileUrls(const QList<QUrl> &urls)
{
    if (urls == fileUrls_)
        return;
    fileUrls_ = urls;
    emit fileUrlsChanged();
}

void ShareHelper::setFileToStatus(const QVariantMap &fileToStatus)
{
    if (fileToStatus == fileToStatus_)
        return;
    fileToStatus_ = fileToStatus;
    emit fileToStatusChanged();
}

void ShareHelper::setImageData(const QVariantMap &imageData)
{
    imageData_ = imageData;
    emit imageDataChanged();
}

void ShareHelper::setInternalInput(const QVariant &input)
{
    if (input == input_ && input.userType() == input_.userType())
        return;
    input_ = input;
    emit inputChanged();
}

QList<QUrl> ShareHelper::toUrlList(const QVariant &input)
{
    if (input.userType() == qMetaTypeId<QList<QUrl>>())
        return input.value<QList<QUrl>>();
    // A list QML script built (the send dialog's added files) arrives as a script value.
    if (input.userType() == qMetaTypeId<QJSValue>())
        return toUrlList(input.value<QJSValue>().toVariant());
    QList<QUrl> urls;
    if (input.userType() == QMetaType::QVariantList) {
        for (const QVariant &item : input.toList())
            urls.append(item.userType() == QMetaType::QString ? QUrl(item.toString()) : item.toUrl());
    } else if (input.userType() == QMetaType::QStringList) {
        for (const QString &item : input.toStringList())
            urls.append(QUrl(item));
    }
    return urls;
}

ShareHelper::Verdict ShareHelper::judgeUrls(const QList<QUrl> &urls) const
{
    Verdict verdict;
    bool unreadable = false;
    for (const QUrl &url : urls) {
        const QFileInfo info(url.toLocalFile());
        const QString key = url.toString();
        // Pipes, sockets and devices would block or never end when read for sending.
        if (!info.isReadable() || (!info.isFile() && !info.isDir())) {
            verdict.fileToStatus.insert(key, int(InsufficientRights));
            unreadable = true;
        } else if (info.size() > maxFileSize_) {
            verdict.fileToStatus.insert(key, int(SizeTooBig));
        } else if (info.isDir()) {
            verdict.fileToStatus.insert(key, int(Directory));
        } else {
            verdict.fileUrls.append(url);
            if (!verdict.fileToStatus.contains(key))
                verdict.fileToStatus.insert(key, int(Acceptable));
        }
    }
    if (maxFilesCount_ > 0 && urls.size() > maxFilesCount_)
        verdict.status = TooManyFiles;
    else if (!verdict.fileUrls.isEmpty())
        verdict.status = Acceptable;
    else if (unreadable)
        verdict.status = InsufficientRights;
    else if (verdict.fileToStatus.isEmpty())
        verdict.status = InvalidInput;
    else
        verdict.status = static_cast<Status>(verdict.fileToStatus.first().toInt());
    return verdict;
}

ShareHelper::Verdict ShareHelper::judgeImage(const QByteArray &bytes)
{
    Verdict verdict;
    if (!isImage(bytes)) {
        verdict.status = InvalidInput;
        return verdict;
    }
    verdict.imageData = {
        {kDataKey, bytes},
        {kFileSizeKey, int(bytes.size())},
        {kFileNameKey,
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".png")},
    };
    verdict.status = Acceptable;
    return verdict;
}

ShareHelper::Verdict ShareHelper::judgeClipboard() const
{
    Verdict verdict;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *mime = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (mime == nullptr) {
        qCDebug(lcShareHelper) << "processClipboard"
                               << "no data";
        return verdict;
    }
    qCDebug(lcShareHelper) << "processClipboard"
                           << "Data formats:" << mime->formats();
    Status urlStatus = NoInput;
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        verdict = judgeUrls(urls);
        if (verdict.status == Acceptable) {
            verdict.input = QVariant::fromValue(urls);
            return verdict;
        }
        urlStatus = verdict.status;
    }
    Status imageStatus = NoInput;
    if (mime->hasImage()) {
        qCDebug(lcShareHelper) << "processClipboard"
                               << "hasImage";
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (qint64(image.width()) * image.height() > kMaxClipboardImagePixels) {
            imageStatus = InvalidInput;
        } else {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            Verdict encoded = judgeImage(bytes);
            if (encoded.status == Acceptable) {
                encoded.fileUrls = verdict.fileUrls;
                encoded.fileToStatus = verdict.fileToStatus;
                encoded.input = bytes;
                return encoded;
            }
            imageStatus = encoded.status;
        }
    }
    verdict.status = eitherStatus(urlStatus, imageStatus);
    return verdict;
}

ShareHelper::Status ShareHelper::processInputUrls(const QList<QUrl> &urls)
{
    const Verdict verdict = judgeUrls(urls);
    setFileUrls(verdict.fileUrls);
    setFileToStatus(verdict.fileToStatus);
    return verdict.status;
}

ShareHelper::Status ShareHelper::processImageData(const QByteArray &bytes)
{
    const Verdict verdict = judgeImage(bytes);
    if (verdict.status == Acceptable)
        setImageData(verdict.imageData);
    return verdict.status;
}

bool ShareHelper::isImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    ImageUtils::pinFormat(reader);
    const QSize size = reader.size();
    return size.width() > 0 && size.height() > 0;
}

void ShareHelper::requestConstants()
{
    IChatService *service = chatService_ ? chatService_() : nullptr;
    if (service == nullptr)
        return;
    service->requestShareHelperConstants(Delegate<long long, short>(this, [this](long long size, short count) {
        setMaxFileSize(size);
        setMaxFilesCount(count);
    }));
}

void ShareHelper::askLimitsWhileUnknown()
{
    // Before the core answered every non-empty file would be too big for good.
    if (maxFileSize_ == 0)
        requestConstants();
}

void ShareHelper::setInput(const QVariant &input)
{
    askLimitsWhileUnknown();
    clear();
    if (input.isNull())
        return;
    setInternalInput(input);
    Status urlStatus = NoInput;
    const QList<QUrl> urls = toUrlList(input);
    if (!urls.isEmpty()) {
        urlStatus = processInputUrls(urls);
        if (urlStatus == Acceptable) {
            setStatus(Acceptable);
            return;
        }
    }
    Status imageStatus = NoInput;
    const QByteArray bytes = input.toByteArray();
    if (!bytes.isEmpty()) {
        imageStatus = processImageData(bytes);
        if (imageStatus == Acceptable) {
            setStatus(Acceptable);
            return;
        }
    }
    qCDebug(lcShareHelper) << "setInput"
                           << "invalid input type" << input.typeName();
    setStatus(eitherStatus(urlStatus, imageStatus));
}

void ShareHelper::processClipboard()
{
    qCDebug(lcShareHelper) << "processClipboard";
    askLimitsWhileUnknown();
    clear();
    const Verdict verdict = judgeClipboard();
    setFileUrls(verdict.fileUrls);
    setFileToStatus(verdict.fileToStatus);
    if (!verdict.imageData.isEmpty())
        setImageData(verdict.imageData);
    if (verdict.input.isValid())
        setInternalInput(verdict.input);
    setStatus(verdict.status);
}

void ShareHelper::accept()
{
    const int judged = fileToStatus_.size();
    if (judged > 0) {
        if (fileUrls_.size() == judged)
            emit submitFiles(fileUrls_);
        else
            emit submitSomeFiles(fileUrls_);
    }
    if (!imageData_.isEmpty())
        emit submitImageData(imageData_);
}

void ShareHelper::clear()
{
    setInternalInput(QVariant());
    setStatus(NoInput);
    setFileUrls({});
    setFileToStatus({});
    setImageData({});
}

void ShareHelper::removeFilesWithError()
{
    QList<QUrl> urls = toUrlList(input_);
    if (urls.isEmpty())
        return;
    for (auto it = fileToStatus_.begin(); it != fileToStatus_.end();) {
        if (it.value().toInt() == Acceptable) {
            ++it;
            continue;
        }
        urls.removeOne(QUrl(it.key()));
        it = fileToStatus_.erase(it);
    }
    setInternalInput(QVariant::fromValue(urls));
}

void ShareHelper::onImageDataChanged()
{
    const QByteArray bytes = imageData_.value(kDataKey).toByteArray();
    if (bytes.isEmpty() || !previewSink_)
        return;
    previewSink_(QStringLiteral("share:") + imageData_.value(kFileNameKey).toString(), bytes);
}

void ShareHelper::onClipboardDataChanged()
{
    emit canShareChanged();
}

void ShareHelper::onCoreStarted()
{
    askLimitsWhileUnknown();
}

#include "moc_share_helper.cpp"
