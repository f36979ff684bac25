/*
 * Checks what ChatService tells its callers about mention suggestions and attachment limits. A
 * test scripts the fake chats area with tell(), hands the service a callable that yields that
 * area, makes one request and waits for the delegate to fill a local list. With a callable that
 * yields a null pointer the two requests part ways: suggestions are answered with a failure at
 * once, limits are not answered at all.
 */
#include "fake_core_kit.h"
#include "services/chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

namespace chat_service_composer_test {

// The callable shares ownership of the fake area, so the pointer it hands out stays valid for as
// long as the service keeps the callable.
ChatService::ChatsApiSource composerAreaOf(FakeCoreKit &kit)
{
    return [chats = kit.chatsManager()]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; };
}

ChatService::ChatsApiSource noComposerArea()
{
    return [] { return std::shared_ptr<CoreApi::ChatsGeneratedInterface>(); };
}

} // namespace chat_service_composer_test

using namespace chat_service_composer_test;

// The chat service's composer operations over the fake chats area: the members a typed "@" term
// may mention, and the attachment limits.
class TstChatServiceComposer : public QObject
{
    Q_OBJECT

private slots:
    void suggestedMentionsAnswerTheCoresResult_data()
    {
        // One column serves as both the scripted result and the expected answer, so an empty Ok
        // list must stay distinct from InvalidId.
        QTest::addColumn<CoreApi::Int64ListResult>("core");
        QTest::newRow("members found") << CoreApi::Int64ListResult {CoreApi::APIResult::Ok, {5, 6}};
        QTest::newRow("nobody matches") << CoreApi::Int64ListResult {CoreApi::APIResult::Ok, {}};
        QTest::newRow("members unreadable") << CoreApi::Int64ListResult {CoreApi::APIResult::InvalidId, {}};
    }

    void suggestedMentionsAnswerTheCoresResult()
    {
        QFETCH(CoreApi::Int64ListResult, core);
        FakeCoreKit kit;
        kit.chatsManager()->tell("getChatSuggestedContacts"_s, {QVariant::fromValue(core)});
        ChatService service(composerAreaOf(kit));
        QList<CoreApi::Int64ListResult> answers;
        service.requestSuggestedMentions(
            7, "An"_s,
            Delegate<const CoreApi::Int64ListResult &>(
                &service, [&](const CoreApi::Int64ListResult &result) { answers.append(result); }));
        // The lambda writes to a local by reference, so the answer has to arrive before the test
        // returns.
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first(), core);
        QCOMPARE(kit.chatsManager()->calls("getChatSuggestedContacts"_s).first().arguments,
                 (QVariantList {qlonglong(7), "An"_s}));
        kit.settle();
    }

    void withoutTheCoreSuggestionsFailAtOnce()
    {
        ChatService service(noComposerArea());
        QList<CoreApi::Int64ListResult> answers;
        service.requestSuggestedMentions(
            7, "An"_s, Delegate<const CoreApi::Int64ListResult &>([&](const auto &result) { answers.append(result); }));
        // Compared without running the event loop: the answer must have come from inside the
        // request itself.
        QCOMPARE(answers, (QList<CoreApi::Int64ListResult> {{CoreApi::APIResult::InvalidId, {}}}));
    }

    void shareHelperConstantsAreTheCoresLimits()
    {
        FakeCoreKit kit;
        kit.chatsManager()->tell("getSendChatAttachSizeMax"_s, {209715200});
        // Two separate core calls feed one answer, size first and count second.
        kit.chatsManager()->tell("getSendChatAttachCountMax"_s, {50});
        ChatService service(composerAreaOf(kit));
        QList<QPair<long long, short>> answers;
        service.requestShareHelperConstants(Delegate<long long, short>(&service, [&](long long size, short count) {
            answers.append({size, count});
        }));
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first(), (QPair<long long, short>(209715200, 50)));
        kit.settle();
    }

    void withoutTheCoreNoLimitsAreAnswered()
    {
        FakeCoreKit kit;
        ChatService service(noComposerArea());
        bool answered = false;
        service.requestShareHelperConstants(Delegate<long long, short>([&](long long, short) { answered = true; }));
        // Pending work gets its chance to run first; otherwise a late answer would go unnoticed.
        kit.settle();
        QCoreApplication::processEvents();
        QVERIFY(!answered);
    }
};

ZORBEL_TEST(TstChatServiceComposer)
#include "tst_chat_service_composer.moc"
