#include "media_clips.h"
#include "media_playback_fakes.h"
#include "mediaplayer/media_decoder_library.h"
#include "mediaplayer/multimedia_player.h"
#include "mediaplayer/playable_extensions.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace media_library_test {

constexpr int kDeadlineMs = 60000;

QString builtLibraryFolder()
{
    return QStringLiteral(ZORBEL_BUILD_DIR "/lib");
}

// A stand-in library of tests/desktop/data/media_library_fixture.cpp, by its folder's variant.
QString fixtureFolder(const char *variant)
{
    return QStringLiteral(ZORBEL_MEDIA_FIXTURE_DIR "/media-library-%1").arg(QLatin1String(variant));
}

// The demuxing library's own answer for an extension, as the player asked it before the check moved
// out of the media library: a demuxer of that name that is one of the playable containers.
bool libraryKnowsAsPlayable(const QString &extension)
{
    const AVInputFormat *format = av_find_input_format(extension.toLatin1().constData());
    return format && av_match_list(format->name, media::kPlayableDemuxers, ',') > 0;
}

} // namespace media_library_test

Q_DECLARE_METATYPE(media::DecoderLoadResult)

namespace mlt = media_library_test;

// The program opens the media library only to play something: which folders it searches, what each
// refusal gives, the player's error when no library opens, and the file-name check that answers
// without it.
class TstMediaLibrary : public QObject
{
    Q_OBJECT

private slots:
    void programLinksNoDecodingLibrary()
    {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(ZORBEL_DESKTOP_APP)});
        QVERIFY(ldd.waitForFinished(30000));
        const QString linked = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        QVERIFY2(linked.contains(QLatin1String("libQt5Core")), qPrintable(linked));
        for (const char *library : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample"})
            QVERIFY2(!linked.contains(QLatin1String(library)), library);
    }

    void searchedFolders()
    {
        const QStringList folders = media::mediaLibraryFolders();
        QCOMPARE(folders.value(0), QCoreApplication::applicationDirPath());
        QCOMPARE(QDir::cleanPath(folders.value(1)),
                 QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib")));
        QCOMPARE(folders.last(), mlt::builtLibraryFolder());
    }

    void load_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<media::DecoderLoadResult>("result");
        const QString built = mlt::builtLibraryFolder();
        const QString noEntries = mlt::fixtureFolder("no-entries");
        const QString otherVersion = mlt::fixtureFolder("other-version");
        const QString noDecoder = mlt::fixtureFolder("no-decoder");
        const QString none = QStringLiteral("/nonexistent-media-library-folder");
        using R = media::DecoderLoadResult;
        QTest::newRow("the build's library") << QStringList {built} << R::Loaded;
        QTest::newRow("no folders") << QStringList() << R::LibraryMissing;
        QTest::newRow("a folder without it") << QStringList {none} << R::LibraryMissing;
        QTest::newRow("no entry points") << QStringList {noEntries} << R::EntryMissing;
        QTest::newRow("another interface version") << QStringList {otherVersion} << R::VersionMismatch;
        QTest::newRow("makes no decoder") << QStringList {noDecoder} << R::CreateFailed;
        QTest::newRow("refused ones are passed over")
            << QStringList {none, otherVersion, noEntries, built} << R::Loaded;
        QTest::newRow("a refusal says more than a missing one")
            << QStringList {none, otherVersion, none} << R::VersionMismatch;
    }
    void load()
    {
        QFETCH(QStringList, folders);
        QFETCH(media::DecoderLoadResult, result);
        const media::DecoderLoad load = media::loadDecoderFrom(folders);
        QCOMPARE(load.result, result);
        QCOMPARE(bool(load.decoder), result == media::DecoderLoadResult::Loaded);
        if (load.decoder)
            QCOMPARE(load.decoder->state(), IMediaDecoder::State::Idle);
        else
            QVERIFY(!media::describe(load.result).isEmpty());
    }

    void fileThatIsNoLibrary()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("libzorbel_media.so")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a shared object\n");
        file.close();
        const media::DecoderLoad load = media::loadDecoderFrom({folder.path()});
        QCOMPARE(load.result, media::DecoderLoadResult::LibraryMissing);
        QVERIFY(!load.decoder);
        // The dynamic linker's words are kept for the log.
        QVERIFY2(load.detail.contains(QLatin1String("libzorbel_media")), qPrintable(load.detail));
    }

    // Without a library the item fails with the loader's reason, the player stays usable, and the
    // next item tries the library again.
    void playerWithoutTheLibrary()
    {
        media_test::ClipFolder clips;
        const QString path = clips.clip(
            "tone.mkv",
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:a", "flac"});
        QFile clip(path);
        QVERIFY(clip.open(QIODevice::ReadOnly));
        const QByteArray bytes = clip.readAll();
        QVERIFY(!bytes.isEmpty());

        int asked = 0;
        auto sink = std::make_shared<media_test::SinkRecord>();
        MultimediaPlayer player(std::make_unique<media_test::FakePlaybackClock>(),
                                media_test::recordingSinkFactory(sink), nullptr, [&asked] {
                                    ++asked;
                                    return asked == 1 ? media::loadDecoderFrom({mlt::fixtureFolder("no-entries")})
                                                      : media::loadDecoder();
                                });
        media_test::RecordingSurface surface;
        player.setVideoSurface(&surface);
        QCOMPARE(asked, 0);

        QSignalSpy errors(&player, &MultimediaPlayer::error);
        player.setMultimedia(bytes);
        QCOMPARE(player.state(), MultimediaPlayer::Error);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(), media::describe(media::DecoderLoadResult::EntryMissing));
        QCOMPARE(player.duration(), qint64(0));
        QVERIFY(!player.hasAudio() && !player.hasVideo());
        QVERIFY(player.multimediaData().isEmpty());
        player.play();
        player.setPosition(500);
        player.pause();
        player.stop();

        player.setMultimedia(bytes);
        QCOMPARE(asked, 2);
        QVERIFY(QTest::qWaitFor([&] { return player.state() == MultimediaPlayer::Ready; }, mlt::kDeadlineMs));
        QVERIFY(player.hasAudio());
        QVERIFY(player.duration() > 900);
        QCOMPARE(errors.count(), 1);
    }

    // The check answers as the demuxing library did for every demuxer name, in either case, whether
    // the demuxer is a playable container or not (the extensions the player knows besides, such as
    // mkv, are the file-name table of TstAppUtils).
    void extensionsAgreeWithTheLibrary_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("playable");
        for (const QString &name : QString::fromLatin1(media::kPlayableDemuxers).split(QLatin1Char(','))) {
            QTest::newRow(qPrintable(name)) << name << true;
            QTest::newRow(qPrintable(name.toUpper())) << name.toUpper() << true;
        }
        for (const char *name : {"bin", "tty", "hls", "concat", "image2", "rawvideo", "wv", "aac", "MPEGTSRAW"})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
    }
    void extensionsAgreeWithTheLibrary()
    {
        QFETCH(QString, extension);
        QFETCH(bool, playable);
        QCOMPARE(mlt::libraryKnowsAsPlayable(extension), playable);
        QCOMPARE(media::isPlayableExtension(QStringLiteral("clip.") + extension), playable);
    }
};

ZORBEL_TEST(TstMediaLibrary)
#include "tst_media_library.moc"
