/*
 * Checks the analytics calls StatisticService makes, by reading back the addAnalyticsEvent calls
 * recorded by a fake API. The service receives a callable that returns that API; a null result
 * stands for a core that is not started. The click slots take the title and channel directly,
 * while the form by message id finds its title through the registered message repository. Both
 * ways have to end in the same JSON shape, with the kind telling clicks from comments.
 */
#include "core_log_capture.h"
#include "desktop_test_kit.h"
#include "entries/message_entry.h"
#include "fake_message_repository.h"
#include "services/statistic_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace statistic_service_test {

// A message with a titled preview, as an information bubble is.
class TitledEntry : public MessageEntry
{
public:
    // The title is kept here and not in the base entry, whose constructor only takes the type and
    // the id.
    TitledEntry(qint64 id, const QString &title) : MessageEntry(TextWithPreview, id), title_(title) { }
    QVariantMap getContent() override
    {
        // Starts from the base content and adds to it, so whatever else the base class puts in the
        // map is still there for the service to read.
        QVariantMap content = MessageEntry::getContent();
        content.insert(QStringLiteral("title"), title_);
        return content;
    }

private:
    const QString title_;
};

// Which of the service's slots a row calls.
enum class Slot { Clicked, ClickedNoChannel, Comments, CommentsNoChannel };

} // namespace statistic_service_test

using namespace statistic_service_test;

// Lets Slot travel through a QVariant, which addColumn and QFETCH rely on. The macro specialises a
// template of the global namespace, so it stands outside the test's namespace and uses the full
// name.
Q_DECLARE_METATYPE(statistic_service_test::Slot)

// The information bubbles' analytics events through the service over the fake service-information
// API: their kinds, their JSON with every kind of title, the message-id form, and silence while
// the core is not started.
class TstStatisticService : public QObject
{
    Q_OBJECT

private slots:
    void events_data()
    {
        QTest::addColumn<Slot>("slot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("channel");
        // 14 goes with the clicked slots and 15 with the comments slots, whether or not a channel
        // is given.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("json");
        // Holds what breaks hand-built JSON: a quote and a backslash that need escaping, and a
        // "%1" that a second arg() call on a filled-in template would replace with the channel.
        const QString tricky = "a\"b\\c %1"_s;
        QTest::newRow("clicked, one argument")
            << Slot::ClickedNoChannel << "Bubble"_s << QString() << 14 << "{\"Infobubble Title\":\"Bubble\"}"_s;
        // An empty channel gives the same JSON as an omitted one: the "Channel Name" key is left
        // out, not written with an empty value.
        QTest::newRow("clicked, empty channel")
            << Slot::Clicked << "Bubble"_s << QString() << 14 << "{\"Infobubble Title\":\"Bubble\"}"_s;
        QTest::newRow("clicked, with channel")
            << Slot::Clicked << "Bubble"_s
            << "News"_s << 14 << "{\"Infobubble Title\":\"Bubble\",\"Channel Name\":\"News\"}"_s;
        QTest::newRow("comments, one argument")
            << Slot::CommentsNoChannel << "Bubble"_s << QString() << 15 << "{\"Infobubble Title\":\"Bubble\"}"_s;
        QTest::newRow("comments, with channel")
            << Slot::Comments << "Bubble"_s
            << "News"_s << 15 << "{\"Infobubble Title\":\"Bubble\",\"Channel Name\":\"News\"}"_s;
        QTest::newRow("quote, backslash and placeholder, one argument")
            << Slot::ClickedNoChannel << tricky << QString() << 14 << "{\"Infobubble Title\":\"a\\\"b\\\\c %1\"}"_s;
        QTest::newRow("quote, backslash and placeholder in both")
            << Slot::Comments << tricky << "%1 \"x\""_s << 15
            << "{\"Infobubble Title\":\"a\\\"b\\\\c %1\",\"Channel Name\":\"%1 \\\"x\\\"\"}"_s;
        QTest::newRow("newline") << Slot::Clicked << "two\nlines"_s
                                 << "tab\there"_s << 14
                                 << "{\"Infobubble Title\":\"two\\nlines\",\"Channel Name\":\"tab\\there\"}"_s;
    }

    void events()
    {
        QFETCH(Slot, slot);
        QFETCH(QString, name);
        QFETCH(QString, channel);
        QFETCH(int, kind);
        QFETCH(QString, json);
        FakeCoreKit kit;
        auto info = kit.serviceInfo();
        StatisticService service([info] { return info; });
        switch (slot) {
        case Slot::Clicked:
            service.infoBubbleClicked(name, channel);
            break;
        case Slot::ClickedNoChannel:
            // Called by name with one argument, as QML would do. invokeMethod() returns false if
            // no such one-argument form is exposed, and on the same thread it runs the slot before
            // returning, so the call can be checked straight away.
            QVERIFY(QMetaObject::invokeMethod(&service, "infoBubbleClicked", Q_ARG(QString, name)));
            break;
        case Slot::Comments:
            service.infoBubbleCommentsClicked(name, channel);
            break;
        case Slot::CommentsNoChannel:
            QVERIFY(QMetaObject::invokeMethod(&service, "infoBubbleCommentsClicked", Q_ARG(QString, name)));
            break;
        }
        const auto calls = info->calls(QStringLiteral("addAnalyticsEvent"));
        QCOMPARE(calls.size(), 1);
        // Called at once, on this thread.
        QCOMPARE(calls.first().arguments, (QVariantList {kind, json, true}));
        // What the analytics side reads back is the text as given.
        QJsonParseError error {};
        // Parsing the expected text is enough, since it was just found equal to the text sent. It
        // guards the table itself: a row with wrongly escaped JSON fails here.
        const QJsonObject parsed = QJsonDocument::fromJson(json.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(parsed.value(QStringLiteral("Infobubble Title")).toString(), name);
        // For rows without a channel the key is missing, and toString() of a missing value is an
        // empty string, which compares equal to the null channel.
        QCOMPARE(parsed.value(QStringLiteral("Channel Name")).toString(), channel);
        kit.settle();
    }

    void byMessageId()
    {
        FakeCoreKit kit;
        auto info = kit.serviceInfo();
        StatisticService service([info] { return info; });
        // No repository registered: nothing.
        service.infoBubbleCommentsClickedByMessageId(5);
        // Created only after the first call, which needs a moment with no repository. From here on
        // the lookup by id has somewhere to go.
        RegisteredMessageRepository messages;
        messages->addEntry(QSharedPointer<MessageEntry>(new TitledEntry(5, "The \"title\""_s)));
        // Not cached: nothing.
        service.infoBubbleCommentsClickedByMessageId(6);
        // Covers both calls above, so the single call counted below can only come from the id that
        // is present.
        QCOMPARE(info->callCount(QStringLiteral("addAnalyticsEvent")), 0);
        service.infoBubbleCommentsClickedByMessageId(5);
        const auto calls = info->calls(QStringLiteral("addAnalyticsEvent"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments, (QVariantList {15, "{\"Infobubble Title\":\"The \\\"title\\\"\"}"_s, true}));
        kit.settle();
    }

    // While the core is stopped nothing is sent and nothing logged.
    void withoutCoreNothing()
    {
        StatisticService service([] { return std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface>(); });
        RegisteredMessageRepository messages;
        // The message is in place so that the call by id has its title, leaving the null API as
        // the reason to do nothing.
        messages->addEntry(QSharedPointer<MessageEntry>(new TitledEntry(5, "T"_s)));
        const CoreLogCapture log;
        service.infoBubbleClicked("Bubble"_s, "News"_s);
        service.infoBubbleCommentsClicked("Bubble"_s);
        service.infoBubbleCommentsClickedByMessageId(5);
        // With no fake API to count calls on, the test rests on two things: the three calls get
        // past the null pointer, and the log stays empty.
        QCOMPARE(log.taken(), QStringList());
    }
};

ZORBEL_TEST(TstStatisticService)
#include "tst_statistic_service.moc"
