#include "../rtaudio/tst_ogg_opus_pages.h"
#include "entries/voice_message_entry.h"
#include "fake_audio_device_repository.h"
#include "message_repository_probes.h"
#include "registry/registry.h"
#include "scoped_client_root.h"
#include "services/chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

namespace received_voice_message_test {

using CoreState = CoreApi::MessageContentState;
using Mime = CoreApi::MessageMimeType;
using Result = CoreApi::AudioRecorderAndPlayerResult;

// Where the core names a received file before its download, and where the download puts it.
const QString kOnTheService = QStringLiteral("recording.ogg");
const QString kDownloaded = QStringLiteral("/.chats/3/recording.ogg");
constexpr qint64 kLengthMs = 2980;

// A voice file as the recorder leaves one: its length and its levels in the header's comments.
QByteArray voiceFile(const QByteArray &levels)
{
    namespace ogg = zorbel::test::ogg;
    constexpr quint32 serial = 0x70ce;
    const QByteArray duration = QByteArray::number(kLengthMs).rightJustified(10, '0');
    return ogg::page(ogg::kBeginning, 0, serial, 0, {ogg::opusHead(1, 312, 48000, 0, 0)})
        + ogg::page(0, 0, serial, 1, {ogg::opusTags("zorbel", {"DURATION=" + duration, "METER=" + levels})})
        + ogg::page(ogg::kEnd, 960, serial, 2, {ogg::packet20ms(0)});
}

// An object in the registry for the scope, deleted with its entry.
template<typename Key> class Registered
{
public:
    explicit Registered(Key *object) : object_(object) { Registry::registerObject<Key>(object); }
    ~Registered() { Registry::unregisterObject<Key>(); }

    Registered(const Registered &) = delete;
    Registered &operator=(const Registered &) = delete;

    Key *operator->() const { return object_; }

private:
    Key *const object_;
};

} // namespace received_voice_message_test

using namespace received_voice_message_test;

// A received voice message end to end over the fake kit: the real message repository and chat
// service, the fake core's chats and files areas, and the player's answers as the audio device
// repository gives them.
class TstReceivedVoiceMessage : public QObject
{
    Q_OBJECT

private slots:
    // Its row is loaded while its file is still on the service, so its load has nothing to read.
    // Once the download brings the file, the entry learns the length and the levels and is
    // announced; while it plays it follows the player's progress, and played to its end it keeps
    // both.
    void learnsItsLengthAndLevelsWhenItsFileArrives()
    {
        MessagesCore core;
        auto *repository = new MessageRepository(core.kit.apiRoot());
        Registered<IMessageRepository> messages(repository);
        Registered<IAudioDeviceRepository> player(new FakeAudioDeviceRepository);
        ChatService service([chats = core.chats] { return chats; });
        service.setFilesApiSource([files = core.kit.filesManager()] { return files; });
        ScopedClientRoot root({[&service] { return &service; }, {}, {}, {}});
        service.start();

        const auto row = [](CoreState state, const QString &path) {
            return FakeMessagesChatsManager::file(7, 3, Mime::VoiceMessage, path, 4096, state);
        };
        QVERIFY(core.added(*repository, row(CoreState::AvailableForDownload, kOnTheService)));
        const QSharedPointer<MessageEntry> entry = repository->findMessage(7);
        auto *voice = dynamic_cast<VoiceMessageEntry *>(entry.data());
        QVERIFY(voice);
        QVERIFY(voice->voiceUrl().isEmpty());
        QTRY_VERIFY(voice->isLoaded());

        QByteArray levels;
        for (int i = 0; i < 60; ++i)
            levels.append(char(i * 2));
        core.kit.filesManager()->setFile(kDownloaded, voiceFile(levels));
        core.chats->setMessage(row(CoreState::Available, kDownloaded));
        MessageSignalLog log(*repository);
        QVERIFY(core.emitAndSettle(*repository, "callbackMessageContentStateChanged2", {qint64(3), qint64(7)}));
        QCOMPARE(voice->voiceUrl().path(), kDownloaded);
        QTRY_COMPARE(voice->duration(), kLengthMs);
        QCOMPARE(voice->levels().size(), 60);
        QCOMPARE(voice->levels().last().toInt(), 118);
        QTRY_COMPARE(log.lines, (QStringList {"changed 7"_s, "changed 7"_s}));

        // The row's time shows the elapsed part as the length times the progress.
        emit player->playStarted(3, 7, kDownloaded, Result::Ok);
        emit player->playProgressChanged(3, 7, kDownloaded, 0.5f);
        QVariantMap content = voice->getContent();
        QCOMPARE(content.value("state"_s).toInt(), int(VoiceMessageEntry::Playing));
        QCOMPARE(content.value("duration"_s).toLongLong(), kLengthMs);
        QCOMPARE(content.value("playbackProgress"_s).toFloat(), 0.5f);
        emit player->playProgressChanged(3, 7, kDownloaded, 0.75f);
        QCOMPARE(voice->getContent().value("playbackProgress"_s).toFloat(), 0.75f);

        emit player->playStopped(3, 7, kDownloaded, Result::Ok);
        content = voice->getContent();
        QCOMPARE(content.value("state"_s).toInt(), int(VoiceMessageEntry::Stopped));
        QCOMPARE(content.value("duration"_s).toLongLong(), kLengthMs);
        QCOMPARE(content.value("levels"_s).toList().size(), 60);
    }
};

ZORBEL_TEST(TstReceivedVoiceMessage)
#include "tst_received_voice_message.moc"
