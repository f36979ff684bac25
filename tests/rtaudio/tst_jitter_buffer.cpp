#include "core/rtaudio/jitter_buffer.h"
#include "test_registry.h"
#include "voice_fakes.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

// One step of a script against a jitter buffer with 256-byte slots and a scripted clock. Frames
// carry their number's low byte, so a read shows which frame came out.
struct Step
{
    enum Op {
        Insert, // frames a..b, the clock moved by ms before each
        InsertByte, // frame a with the content byte b, the clock moved by ms first
        InsertLength, // frame a of b bytes
        Read, // expect status a (and for status 0, frame byte b unless it is -1), count times
        Desired, // expect the desired delay a
        Received, // expect the received count a
        ReadCount, // expect the read count a
        Current, // expect the current delay a
        State, // expect slot a in state b
        MinDelay, // set the minimum-delay flag to a
        Reset,
    };
    Op op;
    qint64 a = 0;
    qint64 b = 0;
    int ms = 20;
    int count = 1;
};

Step ins(qint64 first, qint64 last, int ms = 20)
{
    return {Step::Insert, first, last, ms};
}
Step insByte(qint64 n, int byte, int ms = 20)
{
    return {Step::InsertByte, n, byte, ms};
}
Step insLength(qint64 n, int length)
{
    return {Step::InsertLength, n, length, 20};
}
Step rd(int status, int byte = -1, int count = 1)
{
    return {Step::Read, status, byte, 0, count};
}
Step frame(int byte)
{
    return rd(JitterBuffer::FrameReady, byte);
}
Step expect(Step::Op op, qint64 a, qint64 b = 0)
{
    return {op, a, b};
}

using Script = std::vector<Step>;

QByteArray frameBytes(quint32 n, int byte = -1, int length = 20)
{
    return QByteArray(length, char(byte >= 0 ? byte : int(n & 0xFF)));
}

} // namespace

Q_DECLARE_METATYPE(Script)

class TstJitterBuffer : public QObject
{
    Q_OBJECT

private slots:
    void script_data()
    {
        using S = Step;
        QTest::addColumn<Script>("script");

        // The 32nd frame computes a delay of 6 and the first pull starts 7 behind the newest; the
        // skip at the start hands out frame 26 at once, then play goes on in order.
        QTest::newRow("start after 32 frames at delay 6")
            << Script {ins(0, 30), rd(4, -1, 3), expect(S::Current, 0), ins(31, 31), expect(S::Desired, 6), frame(26),
                       frame(27),  frame(28),    expect(S::Current, 3)};
        // With the flag the delay is 10; the slot after the start is empty and its pull concealed.
        QTest::newRow("minimum delay 10, first pull concealed")
            << Script {expect(S::MinDelay, 1), ins(0, 31), expect(S::Desired, 10), rd(1), frame(22), frame(23)};
        QTest::newRow("a 170 ms gap gives 9")
            << Script {ins(0, 40), ins(41, 41, 170), expect(S::Desired, 9), ins(42, 60), expect(S::Desired, 9)};
        QTest::newRow("a 2000 ms gap gives the ceiling 80")
            << Script {ins(0, 40), ins(41, 41, 2000), expect(S::Desired, 80)};
        QTest::newRow("a 1601 ms gap gives 80 as well")
            << Script {ins(0, 40), ins(41, 41, 1601), expect(S::Desired, 80)};
        // The delay is only computed from the 32nd frame on.
        QTest::newRow("no delay before 32 frames")
            << Script {ins(0, 10),  ins(11, 11, 2000),     expect(S::Desired, 10), ins(12, 30), expect(S::Desired, 10),
                       ins(31, 31), expect(S::Desired, 80)};

        QTest::newRow("a jump of 32 resets and drops the frame") << Script {
            ins(0, 31), frame(26), ins(63, 63), expect(S::Received, 0), rd(4), ins(64, 64), expect(S::Received, 1)};
        QTest::newRow("a jump of 31 marks the gap lost") << Script {ins(0, 10),
                                                                    ins(41, 41),
                                                                    expect(S::Received, 42),
                                                                    expect(S::State, 11, 2),
                                                                    expect(S::State, 40, 2),
                                                                    expect(S::State, 41, 1),
                                                                    expect(S::State, 10, 1)};

        QTest::newRow("a repeat overwrites and leaves the count") << Script {
            ins(0, 31), frame(26), ins(32, 35), insByte(28, 0xEE), expect(S::Received, 36), frame(27), frame(0xEE)};
        QTest::newRow("99 behind is stored, 100 behind is not") << Script {ins(0, 39),
                                                                           ins(42, 42),
                                                                           ins(43, 140),
                                                                           insByte(41, 0xEE),
                                                                           insByte(40, 0xEE),
                                                                           expect(S::Received, 141),
                                                                           expect(S::State, 41, 1),
                                                                           expect(S::State, 40, 2)};
        QTest::newRow("256 bytes fit a slot, 257 are dropped whole") << Script {ins(0, 0),
                                                                                insLength(1, 256),
                                                                                expect(S::Received, 2),
                                                                                expect(S::State, 1, 1),
                                                                                insLength(2, 257),
                                                                                expect(S::Received, 2),
                                                                                expect(S::State, 2, 0),
                                                                                ins(3, 3),
                                                                                expect(S::State, 2, 2)};

        // Reads past the writer: the eighth sets the rewind, and the next insert moves the reader
        // back by the eight it ran ahead.
        QTest::newRow("8 underruns rewind") << Script {ins(0, 31),
                                                       frame(26),
                                                       rd(0, -1, 5),
                                                       rd(1),
                                                       expect(S::ReadCount, 33),
                                                       rd(1, -1, 8),
                                                       expect(S::ReadCount, 41),
                                                       expect(S::Current, 0),
                                                       ins(32, 32),
                                                       expect(S::ReadCount, 33),
                                                       expect(S::Current, 0),
                                                       ins(33, 34),
                                                       rd(0, 33)};
        QTest::newRow("7 underruns do not") << Script {ins(0, 31),   frame(26),
                                                       rd(0, -1, 5), rd(1),
                                                       rd(1, -1, 7), expect(S::ReadCount, 40),
                                                       ins(32, 32),  expect(S::ReadCount, 40)};

        // A reader with too little ahead pauses once per 25 frames, so the delay grows by one.
        QTest::newRow("pause when short of the delay") << Script {ins(0, 31),
                                                                  frame(26),
                                                                  ins(32, 57),
                                                                  rd(0, -1, 26),
                                                                  expect(S::ReadCount, 53),
                                                                  expect(S::Current, 5),
                                                                  rd(2),
                                                                  expect(S::ReadCount, 53),
                                                                  expect(S::Current, 5),
                                                                  frame(53)};
        // Far more than the delay ahead: a skip over one frame after 25 frames of play.
        QTest::newRow("skip when far ahead") << Script {ins(0, 31),    frame(26),
                                                        ins(32, 80),   rd(0, 27),
                                                        rd(0, -1, 24), expect(S::ReadCount, 52),
                                                        rd(0, 54),     expect(S::ReadCount, 55)};

        QTest::newRow("reset waits for 32 frames again")
            << Script {ins(0, 40), frame(35),     expect(S::Reset, 0), expect(S::Desired, 10), rd(4), ins(100, 130),
                       rd(4),      ins(131, 131), frame(126)};
        // The arrival clock passes 2^32 inside every script; differences stay right.
        QTest::newRow("clock wrap keeps gaps") << Script {ins(0, 500), expect(S::Desired, 6)};
    }

    void script()
    {
        QFETCH(Script, script);
        auto clock = std::make_shared<zorbel::test::ScriptedMsecClock>();
        JitterBuffer buffer(256, clock);
        int index = 0;
        for (const Step &step : script) {
            const QByteArray where = "step " + QByteArray::number(index++);
            switch (step.op) {
            case Step::Insert:
                for (qint64 n = step.a; n <= step.b; ++n) {
                    clock->advance(quint32(step.ms));
                    const QByteArray bytes = frameBytes(quint32(n));
                    buffer.insert(bytes.constData(), bytes.size(), quint32(n));
                }
                break;
            case Step::InsertByte: {
                clock->advance(quint32(step.ms));
                const QByteArray bytes = frameBytes(quint32(step.a), int(step.b));
                buffer.insert(bytes.constData(), bytes.size(), quint32(step.a));
                break;
            }
            case Step::InsertLength: {
                clock->advance(quint32(step.ms));
                const QByteArray bytes = frameBytes(quint32(step.a), -1, int(step.b));
                buffer.insert(bytes.constData(), bytes.size(), quint32(step.a));
                break;
            }
            case Step::Read:
                for (int k = 0; k < step.count; ++k) {
                    QByteArray out;
                    const int status = buffer.read(&out);
                    QVERIFY2(status == step.a, (where + ": status " + QByteArray::number(status)).constData());
                    if (status == JitterBuffer::FrameReady && step.b >= 0)
                        QVERIFY2(!out.isEmpty() && (out[0] & 0xFF) == step.b,
                                 (where + ": frame byte " + QByteArray::number(out.isEmpty() ? -1 : out[0] & 0xFF))
                                     .constData());
                }
                break;
            case Step::Desired:
                QVERIFY2(buffer.desiredDelay() == step.a,
                         (where + ": " + QByteArray::number(buffer.desiredDelay())).constData());
                break;
            case Step::Received:
                QVERIFY2(buffer.receivedCount() == step.a,
                         (where + ": " + QByteArray::number(buffer.receivedCount())).constData());
                break;
            case Step::ReadCount:
                QVERIFY2(buffer.readCount() == step.a,
                         (where + ": " + QByteArray::number(buffer.readCount())).constData());
                break;
            case Step::Current:
                QVERIFY2(buffer.currentDelay() == step.a,
                         (where + ": " + QByteArray::number(buffer.currentDelay())).constData());
                break;
            case Step::State:
                QVERIFY2(buffer.slotState(int(step.a)) == step.b,
                         (where + ": " + QByteArray::number(buffer.slotState(int(step.a)))).constData());
                break;
            case Step::MinDelay:
                buffer.setMinDelay(step.a != 0);
                break;
            case Step::Reset:
                buffer.reset();
                break;
            }
        }
    }

    // Frames, lengths and numbers a peer controls never reach past a slot: every read hands out
    // at most a slot's bytes, whatever was inserted.
    void hostileInsertsStayInsideSlots()
    {
        auto clock = std::make_shared<zorbel::test::ScriptedMsecClock>();
        JitterBuffer buffer(128, clock);
        const int lengths[] = {0, 1, 2, 127, 128, 129, 257, 1472};
        const quint32 numbers[] = {0u, 1u, 999u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 5u, 6u};
        QByteArray big(1472, 'x');
        int k = 0;
        for (int round = 0; round < 200; ++round) {
            for (quint32 n : numbers) {
                clock->advance(quint32(round % 7) * 30);
                buffer.insert(big.constData(), lengths[k++ % 8], n + quint32(round));
                QByteArray out;
                if (buffer.read(&out) == JitterBuffer::FrameReady)
                    QVERIFY(out.size() <= 128);
            }
        }
        QVERIFY(buffer.desiredDelay() >= 6 && buffer.desiredDelay() <= JitterBuffer::kMaxDesiredDelay);
    }
};

ZORBEL_TEST(TstJitterBuffer)
#include "tst_jitter_buffer.moc"
