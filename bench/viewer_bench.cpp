// The media viewer's opening times, through its real QML window (offscreen, software drawing, as
// the tests draw) over the test kit's message repository and container file service, whose export
// into memory answers with the bytes as soon as it is asked (the container's own read is
// container_file_bench's figure):
// - a 4000 x 3000 JPEG made at run time: from handing the window its message to the first frame
//   drawn with the picture shown (the decode into the viewer's cache and the image's load included);
// - 10 s of 1280 x 720 MPEG-4 video with AAC sound made with the ffmpeg command line: from handing
//   the window its message to the first frame drawn after the player presented its first picture
//   (its sound goes to a private sound server's null sink).
// Each run opens a window of its own for a message of its own, so no run finds the cache warm.
// Median of 20 runs with the fastest and slowest. By hand: build/bench/viewer_bench [runs]
#include "attachment_entry.h"
#include "bench_timing.h"
#include "client.h"
#include "desktop_test_kit.h"
#include "fake_message_repository.h"
#include "media_clips.h"
#include "presenters/multimedia_presenter.h"
#include "private_sound_server.h"
#include "qmlhost/image_viewer_provider.h"
#include "qmlhost/qml_registration.h"
#include "qmlhost/video_frame_item.h"
#include "recording_container_file_service.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <optional>

namespace {

constexpr qint64 kChat = 3;
constexpr int kDeadlineMs = 30000;

// A photo-like picture: smooth colour with some grain, so that its JPEG is of a photo's size.
QByteArray makeJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator grain(11);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(grain.bounded(24));
            line[x] = qRgb((255 * x / width + noise) % 256, (255 * y / height + noise) % 256, (128 + noise) % 256);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QQuickItem *findItem(QQuickItem *under, const QString &objectName)
{
    if (!under)
        return nullptr;
    if (under->objectName() == objectName)
        return under;
    for (QQuickItem *child : under->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

class ViewerBench
{
public:
    ViewerBench()
    {
        engine_.addImportPath(QStringLiteral("qrc:/qml/imports"));
        engine_.addImageProvider(QStringLiteral("ImageViewerProvider"), cache_);
        component_ = std::make_unique<QQmlComponent>(
            &engine_, QUrl(QStringLiteral("qrc:/qml/MultimediaViewer/MultimediaViewerWindow.qml")));
    }

    QString errors() const { return component_->errorString(); }

    // One opening of a new window for the message; the time to the frame that shows what `shown`
    // looks for, or nothing after the deadline.
    std::optional<double> open(qint64 messageId, const QByteArray &bytes,
                               const std::function<bool(QQuickWindow *)> &shown)
    {
        const int exportsBefore = files_.fileExports.size();
        const auto start = Clock::now();
        std::unique_ptr<QObject> created(component_->beginCreate(engine_.rootContext()));
        auto *window = qobject_cast<QQuickWindow *>(created.get());
        if (!window)
            return std::nullopt;
        window->setProperty("messageId", QVariant::fromValue(Int64(messageId)));
        window->setProperty("chatId", QVariant::fromValue(Int64(kChat)));
        component_->completeCreate();
        window->resize(1280, 800);
        window->show();
        // The chat's pictures are listed as the repository answers the model.
        if (!messages_->attachmentListings.isEmpty())
            messages_->attachmentListings.takeLast().delegate(kChat, 0, 999, {messageId});
        if (!QTest::qWaitFor([&] { return files_.fileExports.size() > exportsBefore; }, kDeadlineMs))
            return std::nullopt;
        emit files_.exportBinaryResult(messageId, bytes);
        bool drawn = false;
        QObject context;
        QObject::connect(window, &QQuickWindow::frameSwapped, &context, [&] { drawn = drawn || shown(window); });
        if (!QTest::qWaitFor([&] { return drawn; }, kDeadlineMs))
            return std::nullopt;
        const double ms = millisecondsSince(start);
        window->close();
        return ms;
    }

    void addEntry(qint64 messageId, MessageEntry::Type type, const QString &path, qint64 size)
    {
        messages_->addEntry(
            attachmentEntry(messageId, kChat, type, path, CoreApi::MessageContentState::Available, size));
    }

private:
    RegisteredMessageRepository messages_;
    RecordingContainerFileService files_;
    SilentChatService chats_;
    // The engine owns the provider, as the program's does.
    ImageViewerProvider *cache_ = new ImageViewerProvider;
    ScopedClientRoot root_ {{[this] { return &chats_; },
                             {},
                             {},
                             [this] { return &files_; },
                             {},
                             {},
                             {},
                             {},
                             {},
                             {},
                             [this]() -> IImageCache * { return cache_; }}};
    QQmlEngine engine_;
    std::unique_ptr<QQmlComponent> component_;
};

bool pictureShown(QQuickWindow *window)
{
    QQuickItem *picture = findItem(window->contentItem(), road::multimediaViewerImage);
    return picture && picture->property("status").toInt() == 1 /* Image.Ready */;
}

bool videoFrameShown(QQuickWindow *window)
{
    auto *video = qobject_cast<VideoFrameItem *>(findItem(window->contentItem(), road::multimediaViewerVideo));
    return video && !video->frameSize().isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QLoggingCategory::setFilterRules(QStringLiteral("app.*.debug=false\napp.*.warning=false\napp.*.critical=false"));
    Client::initResources();
    QTemporaryDir soundFolder;
    zorbel::test::PrivateSoundServer sound(soundFolder.path());
    const QString why = sound.start();
    if (!why.isEmpty()) {
        std::printf("no sound server: %s\n", qPrintable(why));
        return 1;
    }
    qputenv("PULSE_SERVER", sound.server().toUtf8());
    QApplication application(argc, argv);
    zorbel::desktop::qml::registerTypes();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    const QByteArray jpeg = makeJpeg(4000, 3000);
    media_test::ClipFolder clips;
    const QString video = clips.clip("video.mp4",
                                     {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=10", "-f", "lavfi",
                                      "-i", "sine=frequency=440:sample_rate=48000:duration=10", "-c:v", "mpeg4", "-q:v",
                                      "4", "-c:a", "aac", "-shortest"});
    if (jpeg.isEmpty() || video.isEmpty())
        return 1;
    const QByteArray videoBytes = readFile(video);
    std::printf("picture: 4000 x 3000 JPEG, %lld bytes; video: 10 s 1280 x 720 MPEG-4 + AAC, %lld bytes\n",
                qint64(jpeg.size()), qint64(videoBytes.size()));

    ViewerBench bench;
    if (!bench.errors().isEmpty()) {
        std::printf("the viewer does not load: %s\n", qPrintable(bench.errors()));
        return 1;
    }
    struct Series
    {
        const char *what;
        MessageEntry::Type type;
        const char *path;
        const QByteArray *bytes;
        bool (*shown)(QQuickWindow *);
        qint64 firstId;
    };
    const Series series[] = {
        {"opening to the first picture (4000 x 3000 JPEG)", MessageEntry::Image, "/.chats/3/photo.jpg", &jpeg,
         pictureShown, 1000},
        {"opening to the first video frame (1280 x 720)", MessageEntry::Attachment, "/.chats/3/video.mp4", &videoBytes,
         videoFrameShown, 2000},
    };
    for (const Series &one : series) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const qint64 id = one.firstId + run;
            bench.addEntry(id, one.type, QString::fromLatin1(one.path), one.bytes->size());
            const std::optional<double> ms = bench.open(id, *one.bytes, one.shown);
            if (!ms) {
                std::printf("%s: run %d failed\n", one.what, run);
                return 1;
            }
            times.push_back(*ms);
        }
        printFigures(one.what, figuresOf(times));
    }
    return 0;
}
