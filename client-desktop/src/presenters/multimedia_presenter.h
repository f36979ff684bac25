/*
 * Turns a choice of chat, message and file name into read-only facts about one current item, and
 * hands playback to a player it owns. Writes from QML end in the public setters, while private
 * ones such as setUrl and setDownloadProgress stand behind properties that have no WRITE.
 * Duration, position, volume and the audio and video flags are read from the player at each call
 * and have no copy here, whereas playingMultimedia_ is a stored field. Model, export and player
 * events come back through the slots whose names begin with "on"; the export slots carry a message
 * id, the same kind of key uploadingStates_ uses.
 */
#pragma once

#include "base/int64.h"
#include "mediaplayer/multimedia_player.h"
#include "models/file_list_model.h"

#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QUrl>

// A forward declaration is enough because this header handles the surface through pointers.
class QAbstractVideoSurface;
class AttachmentMessageEntry;

// Declares the category for every includer; the matching Q_LOGGING_CATEGORY belongs in exactly one
// source file, or the link fails.
Q_DECLARE_LOGGING_CATEGORY(lcMultimediaViewerPresenter)

// Behind the full-screen media viewer: which items it holds (a chat's pictures, or one audio or
// video attachment, or one container file), which is current, and fetching its content: a download,
// then an export from the container into memory, whose bytes go into the viewer's image cache or
// the player. Saves the current item to a file the user picked. GUI thread.
class MultimediaPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 chatId READ chatIdValue WRITE setChatIdValue NOTIFY chatIdChanged)
    Q_PROPERTY(Int64 messageId READ messageIdValue WRITE setMessageIdValue NOTIFY messageIdChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
    Q_PROPERTY(int position READ position NOTIFY positionChanged)
    Q_PROPERTY(Int64 senderId READ senderIdValue NOTIFY senderIdChanged)
    Q_PROPERTY(Int64 size READ sizeValue NOTIFY sizeChanged)
    Q_PROPERTY(QDateTime dateTime READ dateTime NOTIFY dateTimeChanged)
    Q_PROPERTY(QUrl thumbnailUrl READ thumbnailUrl NOTIFY thumbnailUrlChanged)
    Q_PROPERTY(bool downloadError READ downloadError NOTIFY downloadErrorChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(bool multimediaMode READ multimediaMode WRITE setMultimediaMode NOTIFY multimediaModeChanged)
    Q_PROPERTY(QAbstractVideoSurface *videoSurface READ videoSurface WRITE setVideoSurface NOTIFY videoSurfaceChanged)
    Q_PROPERTY(bool playingMultimedia READ playingMultimedia NOTIFY playingMultimediaChanged)
    Q_PROPERTY(Int64 multimediaDuration READ multimediaDuration NOTIFY multimediaDurationChanged)
    Q_PROPERTY(
        int multimediaPosition READ multimediaPosition WRITE setMultimediaPosition NOTIFY multimediaPositionChanged)
    Q_PROPERTY(int multimediaVolume READ multimediaVolume WRITE setMultimediaVolume NOTIFY multimediaVolumeChanged)
    Q_PROPERTY(int multimediaRewindStep READ multimediaRewindStep NOTIFY multimediaRewindStepChanged)
    Q_PROPERTY(int multimediaRewindThreshold READ multimediaRewindThreshold NOTIFY multimediaRewindThresholdChanged)
    Q_PROPERTY(int multimediaHasAudio READ multimediaHasAudio NOTIFY multimediaHasAudioChanged)
    Q_PROPERTY(int multimediaHasVideo READ multimediaHasVideo NOTIFY multimediaHasVideoChanged)
    // Media above kMaxPlayableSize are not played here; "Save as" still is offered.
    Q_PROPERTY(bool tooLargeToPlay READ tooLargeToPlay NOTIFY tooLargeToPlayChanged)

public:
    // The stages of fetching one item, kept per message id. Q_ENUM makes the names known to the
    // meta-object system, so they can be read there as well as the numbers.
    enum UploadingState : int { NotRequested = 0, Downloading = 1, Exporting = 2, Exported = 3, ExportFailed = 4 };
    Q_ENUM(UploadingState)

    static constexpr int kRewindStep = 15000;
    // Exactly two rewind steps: 2 * 15000 = 30000. Nothing computes one from the other, so a
    // change to the step leaves this value where it is.
    static constexpr int kRewindThreshold = 30000;
    // 1,073,741,824 bytes. The LL suffix makes the whole product 64-bit: this value would still
    // fit an int, but doubling it to 2,147,483,648 in int arithmetic would overflow by one.
    static constexpr qint64 kMaxPlayableSize = 1024LL * 1024 * 1024;

    explicit MultimediaPresenter(QObject *parent = nullptr);
    ~MultimediaPresenter() override;

    // C++ callers get the plain qint64 here; the property of the same name reads chatIdValue,
    // which wraps the same field.
    qint64 chatId() const { return chatId_; }
    qint64 messageId() const { return messageId_; }
    QString fileName() const { return fileName_; }
    int count() const { return count_; }
    QString name() const { return name_; }
    QUrl url() const { return url_; }
    int position() const { return position_; }
    qint64 senderId() const { return senderId_; }
    qint64 size() const { return size_; }
    QDateTime dateTime() const { return dateTime_; }
    QUrl thumbnailUrl() const { return thumbnailUrl_; }
    bool downloadError() const { return downloadError_; }
    double downloadProgress() const { return downloadProgress_; }
    bool multimediaMode() const { return multimediaMode_; }
    // No field of this class holds the surface, so unlike its neighbours this getter has no inline
    // body that returns one.
    QAbstractVideoSurface *videoSurface() const;
    bool playingMultimedia() const { return playingMultimedia_; }
    Int64 multimediaDuration() const { return player_.duration(); }
    // The property is an int, so the player's position is narrowed here, while the duration above
    // stays an Int64. Code that compares the two has to convert one of them.
    int multimediaPosition() const { return int(player_.position()); }
    int multimediaVolume() const { return player_.volume(); }
    int multimediaRewindStep() const { return kRewindStep; }
    int multimediaRewindThreshold() const { return kRewindThreshold; }
    // The property type is int, so the flag is passed on as exactly 1 or 0; the video flag below
    // works the same way.
    int multimediaHasAudio() const { return player_.hasAudio() ? 1 : 0; }
    int multimediaHasVideo() const { return player_.hasVideo() ? 1 : 0; }
    bool tooLargeToPlay() const { return tooLargeToPlay_; }
    // Looks up without inserting: an id that has no entry yields NotRequested, so asking about an
    // unknown message does not grow the hash.
    UploadingState uploadingState(qint64 messageId) const { return uploadingStates_.value(messageId, NotRequested); }
    // Returned by const reference: callers can read the model but not alter it, and the reference
    // is valid as long as the presenter lives.
    const FileListModel &model() const { return model_; }
    const MultimediaPlayer &player() const { return player_; }

    void setChatId(qint64 chatId);
    void setMessageId(qint64 messageId);
    void setFileName(const QString &fileName);
    void setMultimediaMode(bool multimediaMode);
    void setVideoSurface(QAbstractVideoSurface *surface);
    void setMultimediaPosition(int position);
    void setMultimediaVolume(int volume);

    // -1, -2, ... once each in the process: the id of a container file without a message.
    static qint64 getFakeMessageId();
    // What a state of the player means to the viewer; the player's own changes come here.
    void applyPlayerState(MultimediaPlayer::State state);

public slots:
    void nextAttachment();
    void previousAttachment();
    // A URL string from the file dialog: the current item's container file is exported there.
    void saveToDisk(const QString &filePath);
    // Passes the request straight on and leaves playingMultimedia_ untouched; the player's own
    // state change is what reaches applyPlayerState.
    void playMultimedia() { player_.play(); }
    void pauseMultimedia() { player_.pause(); }
    void uploadAttachment();

    void onChatIdChanged();
    void onMessageIdChanged();
    // A new file name takes the same path as a new chat, so whatever is changed in onChatIdChanged
    // applies to both.
    void onFileNameChanged() { onChatIdChanged(); }
    void onModelCountChanged();
    // Has the argument list of QAbstractItemModel::dataChanged, where an empty roles list means
    // that any role may have changed, not that none did.
    void onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles);
    // Both ends are inclusive, as in QAbstractItemModel::rowsRemoved: first 2 and last 4 mean
    // three rows. That signal comes after the removal, so the rows can no longer be read from the
    // model.
    void onModelRowsRemoved(const QModelIndex &parent, int first, int last);
    // Both ids have the same type, so the compiler does not notice a swap: the message comes first
    // here and in the progress slot, the chat second.
    void onFileExportError(qlonglong messageId, qlonglong chatId);
    void onFileExportFinished(qlonglong messageId, const QByteArray &data);
    void onExportProgressValueChanged(qlonglong messageId, qlonglong chatId, double progress);
    // Reads the state when the slot runs instead of taking it from the signal, so a late call
    // applies the state the player has by then.
    void onPlayerStateChanged() { applyPlayerState(player_.state()); }
    void onPlayerError(const QString &) { }

signals:
    void chatIdChanged();
    void messageIdChanged();
    void fileNameChanged();
    void countChanged();
    void nameChanged();
    void urlChanged();
    void positionChanged();
    void senderIdChanged();
    void sizeChanged();
    void dateTimeChanged();
    void thumbnailUrlChanged();
    void downloadErrorChanged();
    void downloadProgressChanged();
    void multimediaModeChanged();
    void playingMultimediaChanged();
    void videoSurfaceChanged();
    void multimediaVolumeChanged();
    void multimediaDurationChanged();
    void multimediaPositionChanged();
    // An event, not a change signal: no property names it as its NOTIFY, so QML has to handle it
    // explicitly.
    void videoPlaybackFinished();
    void multimediaRewindStepChanged();
    void multimediaRewindThresholdChanged();
    void multimediaHasAudioChanged();
    void multimediaHasVideoChanged();
    void tooLargeToPlayChanged();
    // Every item was removed: the viewer has nothing left to show.
    void allItemsRemoved();
    // Saving failed, or a file was saved; the text is for the user.
    void saveError(const QString &text);
    void saved(const QString &text);

private:
    void makeConnections();
    void setCurrentMultimedia(qint64 messageId);
    void clear();
    // Static, so the address can depend on the message id but not on which item is current.
    static QUrl composeImageUrl(qint64 messageId);
    void markFailed(qint64 messageId);
    void onSaveError(qlonglong taskId);
    // The setters from here to setTooLargeToPlay are private because their properties are
    // read-only for QML; the values come from the presenter itself.
    void setCount(int count);
    void setPosition(int position);
    void setName(const QString &name);
    void setUrl(const QUrl &url);
    void setSenderId(qint64 senderId);
    void setSize(qint64 size);
    void setDateTime(const QDateTime &dateTime);
    void setThumbnailUrl(const QUrl &url);
    void setDownloadError(bool error);
    void setDownloadProgress(double progress);
    void setPlayingMultimedia(bool playing);
    void setTooLargeToPlay(bool tooLarge);
    // The Int64 accessors serve the property system. They can be private because the code moc
    // generates is part of the class, and they convert in both directions without any logic of
    // their own.
    Int64 chatIdValue() const { return chatId_; }
    void setChatIdValue(Int64 id) { setChatId(id.value()); }
    Int64 messageIdValue() const { return messageId_; }
    void setMessageIdValue(Int64 id) { setMessageId(id.value()); }
    Int64 senderIdValue() const { return senderId_; }
    Int64 sizeValue() const { return size_; }

    FileListModel model_;
    qint64 chatId_ = 0;
    qint64 messageId_ = 0;
    QString fileName_;
    int count_ = 0;
    QString name_;
    QUrl url_;
    int position_ = 0;
    qint64 senderId_ = 0;
    qint64 size_ = 0;
    QDateTime dateTime_;
    QUrl thumbnailUrl_;
    bool downloadError_ = false;
    double downloadProgress_ = 0.0;
    QHash<qint64, UploadingState> uploadingStates_;
    bool multimediaMode_ = false;
    // Held by value, so it goes when the presenter goes. Members are destroyed in reverse order of
    // declaration, which means the player ends before uploadingStates_ and model_ do.
    MultimediaPlayer player_;
    bool playingMultimedia_ = false;
    bool tooLargeToPlay_ = false;
    // The exports by path that saveToDisk started, whose failure the user is told of.
    QList<qint64> saveTasks_;
};
