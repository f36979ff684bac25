/*
 * Checks Error and Uuid through their public interface. For Error that is the category names, the
 * one-line text, the predefined constants, equality, debug information and streaming. For Uuid it
 * is parsing, formatting, hashing, ordering, use from several threads and streaming. Slots ending
 * in _data fill the rows that the slot of the same name fetches, so a new case is usually just a
 * new row. The Uuid tests share one sample id, given both as text and as its two 64-bit words.
 */
#include "core/utils/crypto/cityhash.h"
#include "serialization/error.h"
#include "serialization/uuid.h"
#include "test_registry.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

using Messenger::Error;
using Messenger::Uuid;

Q_DECLARE_METATYPE(Error::Category)

// Clients derive their own error kinds and may delete them through the base.
static_assert(std::has_virtual_destructor_v<Error>, "Error must be safely deletable through the base class");

class TstError : public QObject
{
    Q_OBJECT

private slots:
    void categoryName_data();
    void categoryName();
    void errorString_data();
    void errorString();
    void namedValues_data();
    void namedValues();
    void defaultIsSuccess();
    void equalityIgnoresTexts();
    void debugInformation();
    void dataStreamRoundTrip();
    void dataStreamTruncatedKeepsTarget();
};

void TstError::categoryName_data()
{
    // The column is a plain int so that rows can hold numbers outside the named categories.
    QTest::addColumn<int>("category");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("0") << 0 << QByteArray("Common");
    QTest::newRow("1") << 1 << QByteArray("Network");
    QTest::newRow("2") << 2 << QByteArray("Database");
    QTest::newRow("3") << 3 << QByteArray("DatabaseBrokerService");
    QTest::newRow("4") << 4 << QByteArray("SMAPIService");
    QTest::newRow("5") << 5 << QByteArray("SMAPIClient");
    QTest::newRow("6") << 6 << QByteArray("HTTPError");
    QTest::newRow("7") << 7 << QByteArray("Unknown category");
    // Covers the lower bound: a lookup that checks the upper end alone would reach before the
    // first name.
    QTest::newRow("negative") << -1 << QByteArray("Unknown category");
    QTest::newRow("large") << 0x7fffffff << QByteArray("Unknown category");
}

void TstError::categoryName()
{
    QFETCH(int, category);
    QFETCH(QByteArray, name);
    QCOMPARE(QByteArray(Error::categoryName(Error::Category(category))), name);
}

// The layout is "Error: ", the code, the category name in brackets, a colon, two blanks and the
// text. With an empty text both blanks remain, so trimming the line would break the success row.
void TstError::errorString_data()
{
    QTest::addColumn<Error>("error");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("http not found") << Messenger::HttpError::NotFound
                                    << QByteArray("Error: 404 [HTTPError]:  Not found");
    QTest::newRow("success ends in two blanks")
        << Messenger::CommonError::Success << QByteArray("Error: 0 [Common]:  ");
    QTest::newRow("unknown category") << Error(Error::Category(7), 12, "odd")
                                      << QByteArray("Error: 12 [Unknown category]:  odd");
    QTest::newRow("negative code") << Error(Error::SMAPIClient, -3, "boom")
                                   << QByteArray("Error: -3 [SMAPIClient]:  boom");
}

void TstError::errorString()
{
    QFETCH(Error, error);
    QFETCH(QByteArray, line);
    QCOMPARE(error.errorString(), line);
}

void TstError::namedValues_data()
{
    QTest::addColumn<Error>("error");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("string");

    using namespace Messenger;
    // The rows refer to the predefined constants themselves; a copy is made when a row is streamed
    // into the test data. The name column labels the row, which is why the two NotFound constants
    // carry a prefix.
    const struct
    {
        const char *name;
        const Error &error;
        int category;
        int code;
        const char *string;
    } rows[] = {
        {"Success", CommonError::Success, 0, 0, ""},
        {"WrongUsage", CommonError::WrongUsage, 0, 1401, "Wrong usage"},
        {"SerializeError", CommonError::SerializeError, 0, 1402, "Serialize error"},
        {"Common NotFound", CommonError::NotFound, 0, 1403, "Not found"},
        {"Timeout", CommonError::Timeout, 0, 1404, "Timeout"},
        {"InvalidParameter", CommonError::InvalidParameter, 0, 1405, "Invalid parameter"},
        {"LegacyError", CommonError::LegacyError, 0, 1406, "Legacy error"},
        {"StmtError", DatabaseError::StmtError, 2, 10000, "Unable to create stmt"},
        {"WrongCommandId", DatabaseBrokerError::WrongCommandId, 3, 2402, "Wrong command id"},
        {"UnavailableComponent", DatabaseBrokerError::UnavailableComponent, 3, 2402, "Unavailable component"},
        {"NoFreeTokens", DatabaseBrokerError::NoFreeTokens, 3, 2403, "No free tokens"},
        {"InvalidCryptoSession", DatabaseBrokerError::InvalidCryptoSession, 3, 1, "Invalid crypto session"},
        {"AccessDenied", DatabaseBrokerError::AccessDenied, 3, 2404, "Access denied"},
        {"Ok", HttpError::Ok, 6, 200, "OK"},
        {"Created", HttpError::Created, 6, 201, "Created"},
        {"NonAuthoritativeInformation", HttpError::NonAuthoritativeInformation, 6, 203,
         "Non-Authoritative Information"},
        {"BadRequest", HttpError::BadRequest, 6, 400, "Bad request"},
        {"Unauthorized", HttpError::Unauthorized, 6, 401, "Unauthorized"},
        {"Forbidden", HttpError::Forbidden, 6, 403, "Forbidden"},
        {"Http NotFound", HttpError::NotFound, 6, 404, "Not found"},
        {"PayloadTooLarge", HttpError::PayloadTooLarge, 6, 413, "Payload too large"},
        {"UnsupportedMediaType", HttpError::UnsupportedMediaType, 6, 415, "Unsupported media type"},
        {"AuthenticationTimeout", HttpError::AuthenticationTimeout, 6, 419, "Authentication timeout"},
        {"RetryWith", HttpError::RetryWith, 6, 449, "Retry with"},
        {"InternalServerError", HttpError::InternalServerError, 6, 500, "Internal server error"},
        {"ServiceUnavailable", HttpError::ServiceUnavailable, 6, 503, "Service unavailable"},
        {"GatewayTimeout", HttpError::GatewayTimeout, 6, 504, "Gateway timeout"},
    };
    // The string is wrapped because Qt Test stores a bare const char * as a QString, which would
    // not match the QByteArray column.
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.error << row.category << row.code << QByteArray(row.string);
}

void TstError::namedValues()
{
    QFETCH(Error, error);
    QFETCH(int, category);
    QFETCH(int, code);
    QFETCH(QByteArray, string);
    QCOMPARE(int(error.category()), category);
    QCOMPARE(error.code(), code);
    QCOMPARE(error.string(), string);
    // A predefined constant carries no debug information; that is added to copies.
    QVERIFY(error.debugInformation().isEmpty());
}

void TstError::defaultIsSuccess()
{
    const Error error;
    // Equality covers category and code alone, so the two texts are checked separately below.
    QCOMPARE(error, Messenger::CommonError::Success);
    QCOMPARE(error.category(), Error::Common);
    QCOMPARE(error.code(), 0);
    QVERIFY(error.string().isEmpty());
    QVERIFY(error.debugInformation().isEmpty());
}

void TstError::equalityIgnoresTexts()
{
    using namespace Messenger;
    // Same category and code, different texts: indistinguishable by design.
    QCOMPARE(DatabaseBrokerError::WrongCommandId, DatabaseBrokerError::UnavailableComponent);
    QVERIFY(DatabaseBrokerError::WrongCommandId.string() != DatabaseBrokerError::UnavailableComponent.string());

    // A copy takes the debug information, and the constant it came from stays as it was.
    Error withDebug = HttpError::BadRequest;
    withDebug.setDebugInformation("{\"reason\":\"x\"}");
    QVERIFY(withDebug == HttpError::BadRequest);

    // The same code in another category is another error.
    QVERIFY(Error(Error::Common, 404, "Not found") != HttpError::NotFound);
    // Same category, different code: 401 against 403.
    QVERIFY(HttpError::Unauthorized != HttpError::Forbidden);
    QVERIFY(CommonError::Success != CommonError::WrongUsage);
}

// Setting debug information replaces the earlier value instead of adding to it, and the one-line
// text does not show it. Copies take it along.
void TstError::debugInformation()
{
    Error error = Messenger::HttpError::InternalServerError;
    error.setDebugInformation("first body");
    error.setDebugInformation("second body");
    QCOMPARE(error.debugInformation(), QByteArray("second body"));
    QCOMPARE(error.errorString(), Messenger::HttpError::InternalServerError.errorString());

    const Error copy = error;
    QCOMPARE(copy.debugInformation(), QByteArray("second body"));
    // The constant is shared by its users, so text set on a copy must not reach it.
    QVERIFY(Messenger::HttpError::InternalServerError.debugInformation().isEmpty());
}

void TstError::dataStreamRoundTrip()
{
    Error original(Error::SMAPIService, -77, "Quota exceeded");
    original.setDebugInformation("server body");

    // The writer lives in a block of its own, so it is finished before the buffer is read.
    QByteArray buffer;
    {
        QDataStream out(&buffer, QIODevice::WriteOnly);
        out << original;
    }
    QDataStream in(buffer);
    Error read;
    in >> read;
    QCOMPARE(in.status(), QDataStream::Ok);
    // Nothing may be left over, or a value streamed after the error would be read from the wrong
    // place.
    QVERIFY(in.atEnd());
    QCOMPARE(read.category(), Error::SMAPIService);
    QCOMPARE(read.code(), -77);
    QCOMPARE(read.string(), QByteArray("Quota exceeded"));
    // Debug information is not streamed: "server body" was set on the original and must not
    // arrive.
    QVERIFY(read.debugInformation().isEmpty());
}

// A failed read must leave the target as a whole, not half replaced. Each part of the streamed
// error differs from the target: category Network against Common, code 5 against 1404, and another
// text.
void TstError::dataStreamTruncatedKeepsTarget()
{
    QByteArray buffer;
    {
        QDataStream out(&buffer, QIODevice::WriteOnly);
        out << Error(Error::Network, 5, "Long enough text");
    }
    buffer.chop(3);
    QDataStream in(buffer);
    // Not a default error, so a read that resets its target on failure would be noticed as well.
    Error read = Messenger::CommonError::Timeout;
    in >> read;
    QCOMPARE(in.status(), QDataStream::ReadPastEnd);
    QCOMPARE(read.category(), Error::Common);
    QCOMPARE(read.code(), 1404);
    QCOMPARE(read.string(), QByteArray("Timeout"));
}

namespace {

// The text and the two words below are the same id. The first group, 00112233, is the low half of
// the time word, 4455 lies above it and 6677 on top, which gives 0x6677445500112233. The last two
// groups form the clock word as they are read, 0x8899aabbccddeeff.
const QByteArray sampleText("00112233-4455-6677-8899-aabbccddeeff");
constexpr quint64 sampleTime = 0x6677445500112233ull;
constexpr quint64 sampleClock = 0x8899aabbccddeeffull;

// A fixed seed gives the same ids on every run, so a failing case can be repeated.
std::vector<Uuid> pseudoRandomIds(quint32 seed, int count)
{
    QRandomGenerator generator(seed);
    std::vector<Uuid> ids;
    ids.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        ids.emplace_back(generator.generate64(), generator.generate64());
    return ids;
}

} // namespace

class TstUuid : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void nullTextIsRejected();
    void invalidValue();
    void toString_data();
    void toString();
    void textRoundTrip();
    void decodeUuid();
    void keyHashMatchesCityHashOfMemoryBytes_data();
    void keyHashMatchesCityHashOfMemoryBytes();
    void keyHashReferenceIdHasItsTextForm();
    void ordering_data();
    void ordering();
    void toStringFromManyThreads();
    void dataStreamRoundTrip();
};

// The rows spell out the accepted grammar. The text has exactly 36 characters and holds 16 bytes
// of two hex digits each, in either case. A single hyphen may stand between bytes at any place,
// and whatever follows the sixteenth byte is ignored.
void TstUuid::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint64>("timeWord");
    QTest::addColumn<quint64>("clockWord");

    const auto good = [](const char *name, const QByteArray &text) {
        QTest::newRow(name) << text << true << sampleTime << sampleClock;
    };
    // The two zero words only fill the columns; parse() does not look at them when valid is false.
    const auto bad = [](const char *name, const QByteArray &text) {
        QTest::newRow(name) << text << false << quint64(0) << quint64(0);
    };

    good("standard", sampleText);
    good("upper case", sampleText.toUpper());
    good("mixed case", "00112233-4455-6677-8899-AaBbCcDdEeFf");
    good("no hyphens, four ignored characters",
         "00112233445566778899aabbccddeeff"
         "zz{}");
    good("no hyphens, trailing hyphens", "00112233445566778899aabbccddeeff----");
    good("hyphens at other places", "00-112233-44556677-8899aabbcc-ddeeff");
    // The text of Uuid::Invalid parses successfully. A caller that must tell bad input from this
    // id needs the return value, not a comparison with Invalid.
    QTest::newRow("invalid text form") << QByteArray("00000000-0000-1000-0000-000000000000") << true
                                       << quint64(0x1000000000000000ull) << quint64(0);
    QTest::newRow("all ones") << QByteArray("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF") << true << ~quint64(0)
                              << ~quint64(0);

    // An empty QByteArray still hands out a non-null pointer, so the null pointer has its own test
    // in nullTextIsRejected().
    bad("empty", QByteArray());
    bad("35 characters", sampleText.left(35));
    bad("37 characters", sampleText + '0');
    bad("32 digits only", "00112233445566778899aabbccddeeff");
    bad("letter g", "0011223g-4455-6677-8899-aabbccddeeff");
    bad("blank", "00112233-4455-6677-8899-aabbccddee f");
    // Has 36 characters, but the first pair is "0-", which is not a byte.
    bad("hyphen inside a byte", "0-112233-4455-6677-8899-aabbccddeeff");
    // The second hyphen costs a digit, so 31 are left in the 36 characters.
    bad("two hyphens in a row", "00112233--4455-6677-8899-aabbccddeef");
    bad("braces", "{00112233-4455-6677-8899-aabbccddee}");
    bad("braces around the full form", '{' + sampleText + '}');
    // Twelve groups of a hyphen and two digits fill the 36 characters with 12 bytes, four too few.
    bad("digits run out", "-00-11-22-33-44-55-66-77-88-99-aa-bb");
    // The explicit length carries the text past the zero byte; otherwise the row would test a
    // short text instead.
    bad("embedded nul", QByteArray("00112233-4455-6677-8899-aabbccdd\0eff", 36));
}

// Runs each text through three ways in: with an output, with a null output that merely validates,
// and through the constructor. The first two report failure by their result, the constructor by
// yielding Uuid::Invalid.
void TstUuid::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(quint64, timeWord);
    QFETCH(quint64, clockWord);

    // Differs from Invalid and from the sample, so any write to the output on failure would show.
    const Uuid untouched(0x0123456789abcdefull, 0xfedcba9876543210ull);
    Uuid out = untouched;
    QCOMPARE(Uuid::uuidFromString(text.constData(), text.size(), &out), valid);
    QCOMPARE(Uuid::uuidFromString(text.constData(), text.size(), nullptr), valid);

    const Uuid constructed(text);
    if (valid) {
        QCOMPARE(out.timeWord(), timeWord);
        QCOMPARE(out.clockWord(), clockWord);
        QCOMPARE(constructed, out);
    } else {
        QCOMPARE(out, untouched);
        QCOMPARE(constructed, Uuid::Invalid);
    }
}

// The length is the valid 36, so the refusal has to come from the null pointer.
void TstUuid::nullTextIsRejected()
{
    Uuid out(1, 2);
    QVERIFY(!Uuid::uuidFromString(nullptr, 36, &out));
    QCOMPARE(out, Uuid(1, 2));
}

// The invalid id is not the all-zero id: its third group is 1000, which lands in the top 16 bits
// of the time word. A default-constructed Uuid has this value too.
void TstUuid::invalidValue()
{
    QCOMPARE(Uuid::Invalid.timeWord(), quint64(0x1000000000000000ull));
    QCOMPARE(Uuid::Invalid.clockWord(), quint64(0));
    QCOMPARE(Uuid(), Uuid::Invalid);
    QCOMPARE(Uuid::Invalid.toString(), QByteArray("00000000-0000-1000-0000-000000000000"));
}

void TstUuid::toString_data()
{
    QTest::addColumn<quint64>("timeWord");
    QTest::addColumn<quint64>("clockWord");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("sample") << sampleTime << sampleClock << sampleText;
    QTest::newRow("zero") << quint64(0) << quint64(0) << QByteArray("00000000-0000-0000-0000-000000000000");
    QTest::newRow("all ones") << ~quint64(0) << ~quint64(0) << QByteArray("ffffffff-ffff-ffff-ffff-ffffffffffff");
    // Sets bits at both ends of the groups. The low half of the time word is 00000001 and its top
    // group 8000; the clock word splits into 0001 and 800000000001. Leading zeros must be kept in
    // each group.
    QTest::newRow("word edges") << quint64(0x8000000000000001ull) << quint64(0x0001800000000001ull)
                                << QByteArray("00000001-0000-8000-0001-800000000001");
}

void TstUuid::toString()
{
    QFETCH(quint64, timeWord);
    QFETCH(quint64, clockWord);
    QFETCH(QByteArray, text);

    const QByteArray formatted = Uuid(timeWord, clockWord).toString();
    QCOMPARE(formatted, text);
    // The byte after the 36 characters must be a terminator, so that constData() can be used as a
    // C string.
    QCOMPARE(formatted.constData()[36], '\0');
}

// Lower case is what toString() writes; upper case must lead back to the same id.
void TstUuid::textRoundTrip()
{
    for (const Uuid &id : pseudoRandomIds(20240611, 500)) {
        const QByteArray text = id.toString();
        QCOMPARE(Uuid(text), id);
        QCOMPARE(Uuid(text.toUpper()), id);
    }
}

void TstUuid::decodeUuid()
{
    // Cuts out the hyphens at positions 8, 13, 18 and 23, which leaves 32 digits or 16 bytes in
    // the order of the text.
    const QByteArray raw = QByteArray::fromHex(sampleText.left(8) + sampleText.mid(9, 4) + sampleText.mid(14, 4)
                                               + sampleText.mid(19, 4) + sampleText.mid(24));
    QCOMPARE(raw.size(), 16);

    Uuid decoded;
    // The function takes no length, so the caller must provide 16 readable bytes. The returned
    // pointer is just past them, ready for the next value.
    const char *end = Uuid::decodeUuid(raw.constData(), &decoded);
    QCOMPARE(end, raw.constData() + 16);
    QCOMPARE(decoded, Uuid(sampleText));
}

// memoryOrder holds each word with its low byte first. The sample's time word 0x6677445500112233
// becomes 33 22 11 00 55 44 77 66, so the hash does not run over the bytes in text order.
void TstUuid::keyHashMatchesCityHashOfMemoryBytes_data()
{
    QTest::addColumn<Uuid>("id");
    QTest::addColumn<QByteArray>("memoryOrder");
    QTest::addColumn<quint32>("hash");

    // The 16 bytes (i * 131 + 7) mod 256 of the CityHash reference table, whose CityHash32 there
    // is a4f77d80, read as two little-endian words.
    QTest::newRow("reference table bytes")
        << Uuid(0x9c199613900d8a07ull, 0xb431ae2ba825a21full) << QByteArray::fromHex("078a0d901396199c1fa225a82bae31b4")
        << quint32(0xa4f77d80);
    // Computed apart from this code base, from the published algorithm.
    QTest::newRow("sample text") << Uuid(sampleText) << QByteArray::fromHex("3322110055447766ffeeddccbbaa9988")
                                 << quint32(0x79f8b965);
}

// Both calls must give the same number. If the first alone fails, look at the byte order keyHash()
// uses; if both fail, look at cityHash32().
void TstUuid::keyHashMatchesCityHashOfMemoryBytes()
{
    QFETCH(Uuid, id);
    QFETCH(QByteArray, memoryOrder);
    QFETCH(quint32, hash);

    QCOMPARE(Messenger::keyHash(id), hash);
    QCOMPARE(cityhash::cityHash32(memoryOrder), hash);
}

// Uses the id of the first hash row. Its time word 0x9c199613900d8a07 appears as
// 900d8a07-9613-9c19, low half first, while the clock word keeps its order.
void TstUuid::keyHashReferenceIdHasItsTextForm()
{
    const Uuid reference(0x9c199613900d8a07ull, 0xb431ae2ba825a21full);
    QCOMPARE(reference.toString(), QByteArray("900d8a07-9613-9c19-b431-ae2ba825a21f"));
}

// Ids are ordered by time word, then clock word, both unsigned. That is not the order of their
// texts: time word 2 sorts before 0x100000000, yet "00000002-0000" comes after "00000000-0001".
void TstUuid::ordering_data()
{
    QTest::addColumn<Uuid>("left");
    QTest::addColumn<Uuid>("right");

    // The highest bit alone. Compared as signed numbers, top would be negative and sort before top
    // - 1.
    const quint64 top = quint64(1) << 63;
    QTest::newRow("time word first") << Uuid(1, ~quint64(0)) << Uuid(2, 0);
    QTest::newRow("clock word breaks ties") << Uuid(5, 1) << Uuid(5, 2);
    QTest::newRow("time word unsigned") << Uuid(top - 1, 0) << Uuid(top, 0);
    QTest::newRow("clock word unsigned") << Uuid(7, top - 1) << Uuid(7, top);
    // Invalid gets no special place; it comes first here because 0x1000000000000000 is less than
    // the sample's time word.
    QTest::newRow("invalid before text id") << Uuid::Invalid << Uuid(sampleText);
}

// Tries the comparison operators in both directions, so that none of them can disagree with
// operator<.
void TstUuid::ordering()
{
    QFETCH(Uuid, left);
    QFETCH(Uuid, right);

    QVERIFY(left < right);
    QVERIFY(!(right < left));
    QVERIFY(right > left);
    QVERIFY(left <= right && right >= left);
    QVERIFY(!(right <= left) && !(left >= right));
    QVERIFY(left != right);
    QVERIFY(!(left == right));
    // The equal case: an id is not less than itself, but it satisfies <= and >=.
    QVERIFY(left <= left && left >= left && !(left < left));
}

// Lets eight threads format ids at the same time and compares the results with texts made
// beforehand on one thread. A buffer shared between calls or threads would show up as a mismatch.
void TstUuid::toStringFromManyThreads()
{
    constexpr int threadCount = 8;
    constexpr int rounds = 2000;

    std::vector<std::vector<Uuid>> ids;
    std::vector<std::vector<QByteArray>> expected;
    for (int t = 0; t < threadCount; ++t) {
        // Each thread gets its own seed and thus its own ids, so text that leaks from another
        // thread does not match.
        ids.push_back(pseudoRandomIds(quint32(1000 + t), 16));
        std::vector<QByteArray> texts;
        for (const Uuid &id : ids.back())
            texts.push_back(id.toString());
        expected.push_back(std::move(texts));
    }

    std::atomic<int> mismatches {0};
    std::atomic<int> ready {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // vectors are captured by reference; they are complete by now and the threads only read
        // them.
        threads.emplace_back([&, t] {
            ++ready;
            // Waits until all eight threads have started, so that their calls overlap instead of
            // running one after another.
            while (ready.load() < threadCount)
                std::this_thread::yield();
            const std::vector<Uuid> &mine = ids[size_t(t)];
            for (int round = 0; round < rounds; ++round) {
                // Walks through the 16 ids again and again; the neighbour index wraps, so 15 is
                // paired with 0.
                const size_t index = size_t(round) % mine.size();
                // Hold the text across another call, which a shared buffer would overwrite.
                const QByteArray first = mine[index].toString();
                const QByteArray second = mine[(index + 1) % mine.size()].toString();
                if (first != expected[size_t(t)][index] || second != expected[size_t(t)][(index + 1) % mine.size()])
                    ++mismatches;
            }
        });
    }
    // Joining comes before the count is read and before the captured locals go away. The threads
    // only count, because a failing QCOMPARE would return from the lambda and not from the test.
    for (std::thread &thread : threads)
        thread.join();

    QCOMPARE(mismatches.load(), 0);
}

void TstUuid::dataStreamRoundTrip()
{
    const std::vector<Uuid> ids = pseudoRandomIds(77, 3);
    QByteArray buffer;
    {
        QDataStream out(&buffer, QIODevice::WriteOnly);
        for (const Uuid &id : ids)
            out << id;
    }
    // An id takes 16 bytes in the stream, with no length or header around it.
    QCOMPARE(buffer.size(), 3 * 16);

    QDataStream in(buffer);
    for (const Uuid &id : ids) {
        Uuid read;
        in >> read;
        QCOMPARE(read, id);
    }
    QCOMPARE(in.status(), QDataStream::Ok);

    // 12 of the 16 bytes are enough to start reading but not to finish. The target must keep its
    // old value instead of a mix of old and new.
    QDataStream truncated(buffer.left(12));
    Uuid kept(sampleText);
    truncated >> kept;
    QCOMPARE(truncated.status(), QDataStream::ReadPastEnd);
    QCOMPARE(kept, Uuid(sampleText));
}

ZORBEL_TEST(TstError)
ZORBEL_TEST(TstUuid)

#include "tst_error_uuid.moc"
