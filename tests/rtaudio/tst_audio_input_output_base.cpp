/*
 * Checks how AudioInputOutputBase arbitrates between priority and non-priority objects, restores
 * the microphone after a temporary mute, converts samples and preprocesses microphone blocks. The
 * installation tests run through one template that fills a slot, tries a second installation and
 * reduces the result to an Outcome, which is then compared with the data row. The other tests call
 * the class or the sample conversions directly. An AudioInputOutputBase is built anew for each run
 * of a test, so no installed object or switch carries over from one data row to the next.
 */
#include "audio_fakes.h"
#include "core/rtaudio/audio_input_output_base.h"
#include "core/rtaudio/sample_conversions.h"
#include "test_registry.h"

#include <QtTest>

#include <cstdint>
#include <deque>
#include <vector>

using CoreApi::AudioInputOutputBase;
using zorbel::test::GeneratedPlayer;
using zorbel::test::RecordingProcessor;

namespace {

// None stands for a null pointer, so one type describes an empty slot, a request to remove and an
// installed object.
enum class Installed { None, NonPriority, Priority };

// What an installation leaves: its answer, which object is installed, and what the replacement
// callback was handed.
struct Outcome
{
    bool accepted = false;
    Installed installed = Installed::None;
    bool calledBack = false;
    // Stays None when the callback never ran, so it means something only together with calledBack.
    Installed handedOver = Installed::None;
};

// The null test has to come first, because hasPriority() is called through the pointer.
template<typename Object> Installed kindOf(const std::shared_ptr<Object> &object)
{
    return !object ? Installed::None : object->hasPriority() ? Installed::Priority : Installed::NonPriority;
}

} // namespace

// Lets QVariant carry the enum through addColumn and QFETCH. The macro specializes a Qt template
// and so has to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(Installed)

class TstAudioInputOutputBase : public QObject
{
    Q_OBJECT

    template<typename Object, typename Install>
    Outcome install(Installed before, Installed next, Install installFunction,
                    std::function<std::shared_ptr<Object>(AudioInputOutputBase &)> installed)
    {
        AudioInputOutputBase audio;
        // Builds the fake that fits Object. The choice has to be made by if constexpr: with a
        // plain if both returns would be compiled, and a player pointer does not convert to a
        // processor pointer.
        const auto make = [](Installed kind) -> std::shared_ptr<Object> {
            if (kind == Installed::None)
                return nullptr;
            if constexpr (std::is_same_v<Object, AudioPlayerInterface>)
                return std::make_shared<GeneratedPlayer>(kind == Installed::Priority);
            else
                return std::make_shared<RecordingProcessor>(kind == Installed::Priority);
        };
        // Fills the slot without a callback, so that calledBack can only come from the
        // installation under test. For None the slot is left as constructed.
        if (before != Installed::None)
            installFunction(audio, make(before), nullptr);
        Outcome outcome;
        // The callback writes into the local outcome by reference, so it has to run before this
        // function returns. The assignment touches only accepted and leaves the callback's two
        // fields alone.
        outcome.accepted = installFunction(audio, make(next), [&](std::shared_ptr<Object> &outgoing) {
            outcome.calledBack = true;
            outcome.handedOver = kindOf(outgoing);
        });
        outcome.installed = kindOf(installed(audio));
        return outcome;
    }

private slots:
    // A voice-message object is the non-priority one, a call's the priority one.
    void installationByPriority_data()
    {
        QTest::addColumn<bool>("players");
        QTest::addColumn<Installed>("before");
        QTest::addColumn<Installed>("next");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<Installed>("after");
        QTest::addColumn<bool>("calledBack");
        for (const bool players : {false, true}) {
            const char *kind = players ? "player: " : "processor: ";
            // The prefix keeps the row names distinct, since the same five cases are added once
            // for processors and once for players.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QLatin1String(kind) + QLatin1String(name)));
            };
            row("recorder over encoder is refused")
                << players << Installed::Priority << Installed::NonPriority << false << Installed::Priority << false;
            row("encoder over recorder replaces it through the callback")
                << players << Installed::NonPriority << Installed::Priority << true << Installed::Priority << true;
            row("recorder over recorder replaces it through the callback")
                << players << Installed::NonPriority << Installed::NonPriority << true << Installed::NonPriority
                << true;
            // Removal is not held back by priority: a null object is accepted even where a
            // non-priority one would be refused.
            row("empty removes an encoder without the callback")
                << players << Installed::Priority << Installed::None << true << Installed::None << false;
            row("into an empty slot without the callback")
                << players << Installed::None << Installed::NonPriority << true << Installed::NonPriority << false;
        }
    }
    void installationByPriority()
    {
        QFETCH(bool, players);
        QFETCH(Installed, before);
        QFETCH(Installed, next);
        QFETCH(bool, accepted);
        QFETCH(Installed, after);
        QFETCH(bool, calledBack);
        Outcome outcome;
        // Object is a compile-time choice and players a run-time one, so both instantiations are
        // written out. The lambdas give the differently named setters and getters one common
        // shape.
        if (players) {
            outcome = install<AudioPlayerInterface>(
                before, next,
                [](AudioInputOutputBase &audio, AudioPlayerPtr player, OnReplacePlayer onReplace) {
                    return audio.setPlayer(std::move(player), std::move(onReplace));
                },
                [](AudioInputOutputBase &audio) { return audio.installedPlayer(); });
        } else {
            outcome = install<AudioInputProcessorInterface>(
                before, next,
                [](AudioInputOutputBase &audio, AudioInputProcessorPtr processor, OnReplaceInputProcessor onReplace) {
                    return audio.setInputProcessor(std::move(processor), std::move(onReplace));
                },
                [](AudioInputOutputBase &audio) { return audio.installedInputProcessor(); });
        }
        QCOMPARE(outcome.accepted, accepted);
        QCOMPARE(outcome.installed, after);
        QCOMPARE(outcome.calledBack, calledBack);
        // Without a callback handedOver is still None, while before may be Priority, as in the
        // refused row, so the two are compared only when the callback ran.
        if (calledBack)
            QCOMPARE(outcome.handedOver, before);
    }

    void callPairNeedsPriorityOnBothSides_data()
    {
        QTest::addColumn<bool>("processorPriority");
        QTest::addColumn<bool>("playerPriority");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("both priority") << true << true << true;
        QTest::newRow("player without priority") << true << false << false;
        QTest::newRow("processor without priority") << false << true << false;
    }
    // The pair is installed as a whole or not at all. In the row "player without priority" the
    // processor alone would qualify, yet the recorder has to stay in its slot too.
    void callPairNeedsPriorityOnBothSides()
    {
        QFETCH(bool, processorPriority);
        QFETCH(bool, playerPriority);
        QFETCH(bool, accepted);
        AudioInputOutputBase audio;
        const auto recorder = std::make_shared<RecordingProcessor>(false);
        const auto messagePlayer = std::make_shared<GeneratedPlayer>(false);
        // Both slots start with non-priority objects, so a refusal can be told from an
        // installation by identity, and an accepted pair has something to hand to both callbacks.
        audio.setInputProcessor(recorder, nullptr);
        audio.setPlayer(messagePlayer, nullptr);
        const auto encoder = std::make_shared<RecordingProcessor>(processorPriority);
        const auto callPlayer = std::make_shared<GeneratedPlayer>(playerPriority);
        // These stay null unless a callback runs with an object, which is how the refused rows
        // show that nothing was handed over.
        AudioInputProcessorInterface *handedProcessor = nullptr;
        AudioPlayerInterface *handedPlayer = nullptr;
        QCOMPARE(audio.setInputProcessorAndPlayer(
                     encoder, [&](AudioInputProcessorPtr &outgoing) { handedProcessor = outgoing.get(); }, callPlayer,
                     [&](AudioPlayerPtr &outgoing) { handedPlayer = outgoing.get(); }),
                 accepted);
        QCOMPARE(audio.installedInputProcessor().get(),
                 accepted ? static_cast<AudioInputProcessorInterface *>(encoder.get()) : recorder.get());
        QCOMPARE(audio.installedPlayer().get(),
                 accepted ? static_cast<AudioPlayerInterface *>(callPlayer.get()) : messagePlayer.get());
        // Only addresses are compared. The local shared pointers keep the old objects alive, so no
        // new object can have taken the same address.
        QCOMPARE(handedProcessor, accepted ? static_cast<AudioInputProcessorInterface *>(recorder.get()) : nullptr);
        QCOMPARE(handedPlayer, accepted ? static_cast<AudioPlayerInterface *>(messagePlayer.get()) : nullptr);
    }

    void temporaryMuteRestoresTheMicrophone_data()
    {
        QTest::addColumn<bool>("mutedBefore");
        QTest::newRow("muted stays muted") << true;
        QTest::newRow("unmuted comes back unmuted") << false;
    }
    void temporaryMuteRestoresTheMicrophone()
    {
        QFETCH(bool, mutedBefore);
        AudioInputOutputBase audio;
        const auto processor = std::make_shared<RecordingProcessor>();
        const auto player = std::make_shared<GeneratedPlayer>();
        audio.setInputProcessor(processor, nullptr);
        audio.setPlayer(player, nullptr);
        // Has to come before the temporary mute, because this is the state that leaving the mute
        // brings back. With false the processor goes from unmuted to muted and back.
        audio.setMicMuted(mutedBefore);
        audio.setTmpMuteMode(true);
        QVERIFY(processor->muted());
        QVERIFY(player->tmpMuted());
        audio.setTmpMuteMode(false);
        QCOMPARE(processor->muted(), mutedBefore);
        QVERIFY(!player->tmpMuted());
    }

    void conversions_data()
    {
        // The scale differs by sign: 1.5 × 32767 is 49150.5, and -1.5 × 32768 is -49152. The float
        // scale keeps values beyond the range of a short, and only the step to short saturates.
        QTest::addColumn<float>("value");
        QTest::addColumn<short>("toS16");
        QTest::addColumn<float>("toS16Scale");
        QTest::newRow("+1") << 1.0f << short(32767) << 32767.0f;
        QTest::newRow("-1") << -1.0f << short(-32768) << -32768.0f;
        QTest::newRow("beyond +1 saturates") << 1.5f << short(32767) << 49150.5f;
        QTest::newRow("beyond -1 saturates") << -1.5f << short(-32768) << -49152.0f;
        QTest::newRow("zero") << 0.0f << short(0) << 0.0f;
        QTest::newRow("half a step up rounds away from zero") << 0.5f / 32767 << short(1) << 0.5f;
        QTest::newRow("half a step down rounds away from zero") << -0.5f / 32768 << short(-1) << -0.5f;
    }
    void conversions()
    {
        QFETCH(float, value);
        QFETCH(short, toS16);
        QFETCH(float, toS16Scale);
        namespace s = CoreApi::samples;
        QCOMPARE(s::floatToS16(value), toS16);
        QCOMPARE(s::floatToS16Scale(value), toS16Scale);
        // Going through the float scale has to give the same short as the direct conversion,
        // including saturation and the rounding of halves.
        QCOMPARE(s::s16ScaleToS16(toS16Scale), toS16);
    }

    void everyShortSurvivesTheRoundTrip()
    {
        namespace s = CoreApi::samples;
        // The counter is an int because a short could never exceed 32767, and the loop would not
        // end.
        for (int v = -32768; v <= 32767; ++v) {
            const auto sample = short(v);
            QCOMPARE(s::floatToS16(s::s16ToFloat(sample)), sample);
            QCOMPARE(s::s16ScaleToS16(s::floatToS16Scale(s::s16ToFloat(sample))), sample);
        }
    }

    void preprocessingWithEveryStageOffKeepsTheSamples()
    {
        AudioInputOutputBase audio;
        audio.setActive(true, false);
        // The test relies on every stage being off by default, so that is checked before the
        // samples are.
        QVERIFY(!audio.processingEnabled());
        short in[CoreApi::kPreprocessBlockSamples];
        // A ramp from -32768 upwards in steps of 409. It fits a short up to index 160, which gives
        // 32672; a longer block would need a smaller step.
        for (int i = 0; i < CoreApi::kPreprocessBlockSamples; ++i)
            in[i] = short(i * 409 - 32768);
        // Puts both ends of the range next to each other, so that clipping or a scale error at the
        // extremes would show.
        in[0] = 32767;
        in[1] = -32768;
        // Starts as zeros, so a preprocess() that wrote nothing would fail the comparison.
        short out[CoreApi::kPreprocessBlockSamples] = {};
        audio.preprocess(in, out);
        QCOMPARE(std::vector<short>(out, out + CoreApi::kPreprocessBlockSamples),
                 std::vector<short>(in, in + CoreApi::kPreprocessBlockSamples));
    }

    void stageSwitchesDriveTheProcessingSwitch()
    {
        AudioInputOutputBase audio;
        audio.setAGCParams(true, 3, 9, false);
        QVERIFY(audio.processingEnabled());
        // Denoising goes on before gain control goes off, so one stage is on throughout, and the
        // switch may drop only when the last one goes.
        audio.setDenoiseEnabled(true);
        audio.setAGCParams(false, 3, 9, false);
        QVERIFY(audio.processingEnabled());
        audio.setDenoiseEnabled(false);
        QVERIFY(!audio.processingEnabled());
        audio.setEchoParams(true, 1, true, true);
        QVERIFY(audio.processingEnabled());
        audio.setEchoParams(false, 1, true, true);
        QVERIFY(!audio.processingEnabled());
    }

    // The real echo canceller: the far end comes back into the microphone delayed and weaker, and
    // after two seconds of adaptation the output is at least 10 dB below it.
    void echoCancellationRemovesTheFarEnd()
    {
        constexpr int block = CoreApi::kPreprocessBlockSamples;
        constexpr int echoDelayBlocks = 4;
        AudioInputOutputBase audio;
        audio.setActive(true, false);
        audio.setEchoParams(true, 1, true, true);
        std::uint32_t seed = 12345;
        const auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits of the seed, which a float holds exactly, give a value from 0 up
            // to but not including 1. Shifted and scaled, the noise lies between -0.3 and 0.3. The
            // fixed seed makes each run repeat the same noise.
            return (float(seed >> 8) / float(1 << 24) - 0.5f) * 0.6f;
        };
        std::deque<std::vector<float>> played;
        double nearEnergy = 0;
        double outEnergy = 0;
        constexpr int blocks = 400;
        for (int n = 0; n < blocks; ++n) {
            std::vector<float> far(block);
            for (float &sample : far)
                sample = noise();
            // The far end is handed over before the microphone block of the same round. The length
            // is in bytes, not samples.
            audio.updateEchoBuffer(far.data(), int(sizeof(float)) * block);
            played.push_back(far);
            float near[block] = {};
            // The queue has to hold five blocks before the first is taken, so block 0 returns in
            // round 4. Until then the microphone is silent.
            if (int(played.size()) > echoDelayBlocks) {
                for (int i = 0; i < block; ++i)
                    near[i] = 0.5f * played.front()[size_t(i)];
                played.pop_front();
            }
            float out[block];
            audio.preprocess(near, out);
            // Only the last 200 of the 400 blocks count, so the adaptation does not weigh on the
            // result. The microphone carries nothing but echo, so all energy left in the output is
            // residue.
            if (n >= 200) {
                nearEnergy += zorbel::test::energy(near, block);
                outEnergy += zorbel::test::energy(out, block);
            }
        }
        // The floor avoids a division by zero if the output is fully silent. 10 dB means that at
        // most a tenth of the echo's energy is left.
        const double reductionDb = 10 * std::log10(nearEnergy / std::max(outEnergy, 1e-12));
        QVERIFY2(reductionDb >= 10, qPrintable(QStringLiteral("echo reduced by %1 dB").arg(reductionDb)));
    }
};

ZORBEL_TEST(TstAudioInputOutputBase)
#include "tst_audio_input_output_base.moc"
