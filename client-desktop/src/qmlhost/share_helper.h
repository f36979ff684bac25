#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class IChatService;

Q_DECLARE_LOGGING_CATEGORY(lcShareHelper)

// Judges what the user is about to send into a chat: files dropped, chosen or copied, and image
// bytes dragged or pasted. Files are checked against the chat service's limits (largest file,
// most files at once), each gets a verdict, the whole input a status, and accept hands QML what
// may be sent. The limits are 0 until the core answers; they are asked again when the core starts
// and while they are still 0. Reading canShare judges the clipboard without touching the input
// held; only processClipboard (a paste) replaces it. GUI thread.
class ShareHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qlonglong maxFileSize READ maxFileSize NOTIFY maxFileSizeChanged)
    Q_PROPERTY(int maxFilesCount READ maxFilesCount NOTIFY maxFilesCountChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QVariant input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(QList<QUrl> fileUrls READ fileUrls NOTIFY fileUrlsChanged)
    Q_PROPERTY(QVariantMap fileToStatus READ fileToStatus NOTIFY fileToStatusChanged)
    Q_PROPERTY(QVariantMap imageData READ imageData NOTIFY imageDataChanged)
    Q_PROPERTY(bool dragging READ dragging WRITE setDragging NOTIFY draggingChanged)
    Q_PROPERTY(bool canShare READ canShare NOTIFY canShareChanged)

public:
    // The verdict on the whole input, and on each file in fileToStatus (as an int).
    enum Status {
        NoInput = 0,
        InvalidInput = 1,
        // A file that cannot be read or is no regular file or directory, or a URL of no local file.
        InsufficientRights = 2,
        TooManyFiles = 3,
        SizeTooBig = 4,
        Directory = 5,
        Acceptable = 6,
    };
    Q_ENUM(Status)

    // The chat service of the application root, or null; asked at each request for the limits.
    using ChatServiceSource = std::function<IChatService *()>;
    // Takes an accepted image's bytes under the key the QML preview reads it by.
    using PreviewSink = std::function<void(const QString &key, const QByteArray &bytes)>;

    // A clipboard image larger than this is refused before it is encoded.
    static constexpr qint64 kMaxClipboardImagePixels = 100'000'000;

    explicit ShareHelper(ChatServiceSource chatService, QObject *parent = nullptr);

    qint64 maxFileSize() const { return maxFileSize_; }
    int maxFilesCount() const { return maxFilesCount_; }
    Status status() const { return status_; }
    QVariant input() const { return input_; }
    QList<QUrl> fileUrls() const { return fileUrls_; }
    QVariantMap fileToStatus() const { return fileToStatus_; }
    QVariantMap imageData() const { return imageData_; }
    bool dragging() const { return dragging_; }
    // Whether the held input may be sent while a drag is in progress, else whether the clipboard
    // could be pasted; the input held stays as it is.
    bool canShare() const;

    void setPreviewSink(PreviewSink sink) { previewSink_ = std::move(sink); }
    void setDragging(bool dragging);
    void setMaxFileSize(qint64 size);
    // Keeps the low 16 bits; 0 or less sets no limit.
    void setMaxFilesCount(int count);
    void setStatus(Status status);
    void setFileUrls(const QList<QUrl> &urls);
    void setFileToStatus(const QVariantMap &fileToStatus);
    // Emits imageDataChanged in every case.
    void setImageData(const QVariantMap &imageData);
    // Stores the input without judging it.
    void setInternalInput(const QVariant &input);

    // Judges the URLs into fileUrls and fileToStatus and answers the overall status.
    Status processInputUrls(const QList<QUrl> &urls);
    // Image bytes become imageData, named after the local time ("yyyy-MM-dd_hh-mm-ss.png").
    Status processImageData(const QByteArray &bytes);
    // Whether the bytes are an image of a positive size by their content.
    static bool isImage(const QByteArray &bytes);
    // A URL list, or a list of texts or values that convert to URLs; empty for anything else.
    static QList<QUrl> toUrlList(const QVariant &input);

    void requestConstants();

public slots:
    void setInput(const QVariant &input);
    // Replaces the input by the clipboard's URLs or image (a paste).
    void processClipboard();
    void accept();
    void clear();
    // Drops every refused file from the input list; status and fileUrls stay.
    void removeFilesWithError();
    void onImageDataChanged();
    void onClipboardDataChanged();
    // The limits are asked again when the core is there, unless they have arrived.
    void onCoreStarted();

signals:
    void maxFileSizeChanged();
    void maxFilesCountChanged();
    void statusChanged();
    void inputChanged();
    void fileUrlsChanged();
    void fileToStatusChanged();
    void imageDataChanged();
    void draggingChanged();
    void canShareChanged();
    void submitFiles(const QList<QUrl> &files);
    void submitSomeFiles(const QList<QUrl> &files);
    void submitImageData(const QVariantMap &imageData);

private:
    // A judgement before it is applied, so that the clipboard can be judged without effects.
    struct Verdict
    {
        Status status = NoInput;
        QList<QUrl> fileUrls;
        QVariantMap fileToStatus;
        QVariantMap imageData;
        // What becomes the input once accepted; invalid for none.
        QVariant input;
    };
    Verdict judgeUrls(const QList<QUrl> &urls) const;
    static Verdict judgeImage(const QByteArray &bytes);
    Verdict judgeClipboard() const;
    void askLimitsWhileUnknown();

    ChatServiceSource chatService_;
    PreviewSink previewSink_;
    QVariant input_;
    QList<QUrl> fileUrls_;
    QVariantMap imageData_;
    Status status_ = NoInput;
    QVariantMap fileToStatus_;
    qint64 maxFileSize_ = 0;
    qint16 maxFilesCount_ = 0;
    bool dragging_ = false;
};
