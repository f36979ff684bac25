/*
 * Checks the static lookup functions of ChatsController, with no session or stored message.
 * Message kinds are looked up in both directions, from identifier to kind and back, and service
 * identifiers are turned into event numbers that depend on whether the chat is a channel. Table
 * rows fix single answers, while two loops check whole ranges, so that a kind or event without its
 * entry is noticed. The last test covers the mapping of the messages model's answers to API
 * results, along with the warning that goes with it.
 */
#include "core/controllers/chatscontroller.h"
#include "test_registry.h"

#include <QtTest>

using CoreApi::ChatsController;
using CoreApi::MessageMimeType;
using CoreApi::ServiceMessageType;

// The message-kind and service-event tables: identifiers arrive with peers' messages, so any byte
// string must classify, and the identifiers the client writes must read back as their kinds.
class TstChatsKinds : public QObject
{
    Q_OBJECT

private slots:
    // The rows show three outcomes for an identifier that names no kind: under the service stem it
    // is a service message, elsewhere under "com.zorbel" it is unknown, and anything else is taken
    // as a file's MIME type.
    void kindOfIdentifier_data()
    {
        QTest::addColumn<QByteArray>("identifier");
        QTest::addColumn<MessageMimeType>("kind");
        QTest::newRow("text") << QByteArray("com.zorbel.textmessage") << MessageMimeType::TextMessage;
        QTest::newRow("text with preview")
            << QByteArray("com.zorbel.textmessagewithpreview") << MessageMimeType::TextMessageWithPreview;
        QTest::newRow("voice") << QByteArray("com.zorbel.voicemessage") << MessageMimeType::VoiceMessage;
        QTest::newRow("image") << QByteArray("com.zorbel.imagemessage") << MessageMimeType::ImageMessage;
        QTest::newRow("sticker") << QByteArray("com.zorbel.stickermessage") << MessageMimeType::StickerMessage;
        QTest::newRow("backup") << QByteArray("com.zorbel.backup") << MessageMimeType::BackupMessage;
        QTest::newRow("contact") << QByteArray("com.zorbel.contactmessage") << MessageMimeType::ContactMessage;
        QTest::newRow("removed") << QByteArray("com.zorbel.removedmessage") << MessageMimeType::RemovedMessage;
        QTest::newRow("mini bubble") << QByteArray("com.zorbel.minibubble") << MessageMimeType::MiniBubbleMessage;
        QTest::newRow("service event") << QByteArray("com.zorbel.service.groupchat.created")
                                       << MessageMimeType::ServiceMessage;
        // The stem counts as a service message even with no event after it, although
        // eventOfIdentifier finds no event in it.
        QTest::newRow("service stem alone") << QByteArray("com.zorbel.service") << MessageMimeType::ServiceMessage;
        QTest::newRow("service without a table entry")
            << QByteArray("com.zorbel.service.editmessage") << MessageMimeType::ServiceMessage;
        // Begins with the full identifier of a removed message and still is not one, so kinds must
        // be matched whole and not by their beginning.
        QTest::newRow("hidden removed message")
            << QByteArray("com.zorbel.removedmessagehidden") << MessageMimeType::UnknownMessage;
        QTest::newRow("kind prefix alone") << QByteArray("com.zorbel") << MessageMimeType::UnknownMessage;
        QTest::newRow("png") << QByteArray("image/png") << MessageMimeType::FileMessage;
        QTest::newRow("octet stream") << QByteArray("application/octet-stream") << MessageMimeType::FileMessage;
        // No identifier at all is a file, which agrees with the empty identifier written for
        // FileMessage below.
        QTest::newRow("empty") << QByteArray() << MessageMimeType::FileMessage;
        // Matching is case-sensitive. In capitals even the prefix is not recognised, hence a file
        // and not an unknown message.
        QTest::newRow("capitals") << QByteArray("COM.ZORBEL.TEXTMESSAGE") << MessageMimeType::FileMessage;
        // Nothing is trimmed: the prefix still matches, but the whole no longer names a kind.
        QTest::newRow("trailing blank") << QByteArray("com.zorbel.textmessage ") << MessageMimeType::UnknownMessage;
        // The length is given because the first byte is zero, and without it the array would end
        // there and be empty. It counts 3 bytes plus the 10 of "com.zorbel", 13 in all. The
        // literal is split so that the c is not read as another hex digit of \x80. The prefix does
        // not stand at the start, so the result is a file.
        QTest::newRow("binary") << QByteArray("\x00\xff\x80"
                                              "com.zorbel",
                                              13)
                                << MessageMimeType::FileMessage;
    }

    void kindOfIdentifier()
    {
        QFETCH(QByteArray, identifier);
        QFETCH(MessageMimeType, kind);
        QCOMPARE(ChatsController::getMessageMimeType(identifier), kind);
    }

    // Every identifier written reads back as its kind, except the two kinds without one and the
    // service kind, whose bare prefix no stored message carries.
    void identifierOfKind_data()
    {
        // A plain int, so that rows can hold numbers outside the enumeration, such as 12 and -1.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("identifier");
        QTest::newRow("file") << int(MessageMimeType::FileMessage) << QByteArray();
        QTest::newRow("unknown") << int(MessageMimeType::UnknownMessage) << QByteArray();
        QTest::newRow("service") << int(MessageMimeType::ServiceMessage) << QByteArray("com.zorbel");
        QTest::newRow("text") << int(MessageMimeType::TextMessage) << QByteArray("com.zorbel.textmessage");
        // Numbers beyond either end must give an empty identifier, as the kinds without one do.
        QTest::newRow("above the last") << 12 << QByteArray();
        QTest::newRow("negative") << -1 << QByteArray();
    }

    // The cast selects the overload that goes from kind to identifier, while kindOfIdentifier uses
    // the one taking bytes.
    void identifierOfKind()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, identifier);
        QCOMPARE(ChatsController::getMessageMimeType(MessageMimeType(kind)), identifier);
    }

    // Walks the kinds by number, so a kind added before UnknownMessage is covered without a new
    // row. This relies on UnknownMessage having the highest number.
    void writtenIdentifiersReadBack()
    {
        for (int value = 0; value <= int(MessageMimeType::UnknownMessage); ++value) {
            const auto kind = MessageMimeType(value);
            // Two of these could not survive the round trip: UnknownMessage writes an empty
            // identifier, which reads as a file, and ServiceMessage writes "com.zorbel", which
            // reads as unknown.
            if (kind == MessageMimeType::FileMessage || kind == MessageMimeType::UnknownMessage
                || kind == MessageMimeType::ServiceMessage)
                continue;
            // The inner call writes the identifier and the outer one reads it: TextMessage gives
            // "com.zorbel.textmessage", which must give TextMessage again.
            QCOMPARE(ChatsController::getMessageMimeType(ChatsController::getMessageMimeType(kind)), kind);
        }
    }

    void eventOfIdentifier_data()
    {
        QTest::addColumn<QByteArray>("identifier");
        QTest::addColumn<ServiceMessageType>("inGroup");
        QTest::addColumn<ServiceMessageType>("inChannel");
        // The suffix serves both as the row's name and as the end of the identifier, so the rows
        // made this way need different suffixes.
        const auto row = [](const char *suffix, ServiceMessageType group, ServiceMessageType channel) {
            QTest::newRow(suffix) << QByteArray("com.zorbel.service.") + suffix << group << channel;
        };
        using T = ServiceMessageType;
        row("groupchat.created", T::GroupChatCreated, T::ChannelCreated);
        row("groupchat.useradded", T::GroupChatUserAdded, T::ChannelUserAdded);
        // The second version of an identifier means the same event as the first. That is no
        // general rule for ".v2": "groupchat.created.v2" below is unknown.
        row("groupchat.useradded.v2", T::GroupChatUserAdded, T::ChannelUserAdded);
        row("groupchat.closed.v2", T::GroupChatClosed, T::ChannelClosed);
        row("groupchat.admin.unassigned", T::GroupChatAdminUnassigned, T::ChannelAdminUnassigned);
        row("groupchat.accepted", T::GroupChatAccepted, T::ChannelAccepted);
        // Events without a channel form answer the same either way.
        row("missedcall", T::MissedCall, T::MissedCall);
        row("screenshot.taken", T::ScreenshotTaken, T::ScreenshotTaken);
        row("newdeviceauthorized", T::NewDeviceAuthorized, T::NewDeviceAuthorized);
        // Service identifiers the messages model knows but the public API does not number.
        row("editmessage", T::UnknownServiceMessage, T::UnknownServiceMessage);
        row("groupchat.created.v2", T::UnknownServiceMessage, T::UnknownServiceMessage);
        QTest::newRow("not a service identifier")
            << QByteArray("com.zorbel.textmessage") << T::UnknownServiceMessage << T::UnknownServiceMessage;
        // A service message by its kind, but without an event to name.
        QTest::newRow("stem alone") << QByteArray("com.zorbel.service") << T::UnknownServiceMessage
                                    << T::UnknownServiceMessage;
        QTest::newRow("capitals") << QByteArray("com.zorbel.service.MISSEDCALL") << T::UnknownServiceMessage
                                  << T::UnknownServiceMessage;
        QTest::newRow("empty") << QByteArray() << T::UnknownServiceMessage << T::UnknownServiceMessage;
    }

    // Asks twice for the same identifier, and only the flag differs: false for a group, true for a
    // channel.
    void eventOfIdentifier()
    {
        QFETCH(QByteArray, identifier);
        QFETCH(ServiceMessageType, inGroup);
        QFETCH(ServiceMessageType, inChannel);
        QCOMPARE(ChatsController::getServiceMessageType(identifier, false), inGroup);
        QCOMPARE(ChatsController::getServiceMessageType(identifier, true), inChannel);
    }

    // No identifier maps to the two unused numbers, and every group or channel value has one.
    void everyEventValueIsReached()
    {
        // One suffix for each event, without the ".v2" forms, which would add no new number. A new
        // event number needs its suffix here and a wider range below.
        const char *const suffixes[] = {"missedcall",
                                        "singlechat.created",
                                        "groupchat.created",
                                        "groupchat.useradded",
                                        "groupchat.userexcluded",
                                        "groupchat.userexit",
                                        "groupchat.namechanged",
                                        "groupchat.avatarchanged",
                                        "groupchat.admin.assigned",
                                        "groupchat.closed",
                                        "groupchat.youareexcluded",
                                        "groupchat.accepted",
                                        "conferencecall.started",
                                        "groupchat.callended",
                                        "chat.messagesdeleted",
                                        "groupchat.admin.unassigned",
                                        "user.joined.messenger",
                                        "screenshot.taken",
                                        "newdeviceauthorized"};
        // A set, because events without a channel form give the same number twice. The 19 suffixes
        // are asked for both chat forms, which makes 38 answers for 30 different numbers.
        QSet<int> reached;
        for (const char *suffix : suffixes) {
            const QByteArray identifier = QByteArray("com.zorbel.service.") + suffix;
            reached.insert(int(ChatsController::getServiceMessageType(identifier, false)));
            reached.insert(int(ChatsController::getServiceMessageType(identifier, true)));
        }
        QSet<int> expected;
        // 1 to 32 without 18 and 19 leaves those 30 numbers.
        for (int value = 1; value <= 32; ++value) {
            if (value != 18 && value != 19)
                expected.insert(value);
        }
        // Equality works in both directions: a number that no suffix reaches fails, and so does
        // one that should not be reached.
        QCOMPARE(reached, expected);
    }

    // The answers are plain numbers, so that 42, which the model does not give, can be passed as
    // well. Both 1 and 5 become InvalidId, and the warning expected for 5 is what separates them.
    void messagesModelAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<CoreApi::APIResult>("result");
        QTest::newRow("done") << 0 << CoreApi::APIResult::Ok;
        QTest::newRow("no message") << 1 << CoreApi::APIResult::InvalidId;
        QTest::newRow("wrong kind") << 5 << CoreApi::APIResult::InvalidId;
        QTest::newRow("not a model answer") << 42 << CoreApi::APIResult::InvalidId;
    }

    // The expected warning has to be announced before the call. Qt Test then fails the row if it
    // does not appear, so for 5 and 42 the message is required and not merely tolerated.
    void messagesModelAnswers()
    {
        QFETCH(int, answer);
        QFETCH(CoreApi::APIResult, result);
        // Any answer but the two known ones is worth a line.
        if (answer > 1)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("unhandled result type %1").arg(answer)));
        QCOMPARE(ChatsController::messagesResultToApiResult(UserMessagesModelInterface::MessagesResult(answer)),
                 result);
    }
};

ZORBEL_TEST(TstChatsKinds)
#include "tst_chats_kinds.moc"
