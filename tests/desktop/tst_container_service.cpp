/*
 * Checks ContainerService at three depths: over a real core on a temporary profile, over the kit's
 * fakes, and with providers that return null. The service gets its APIs through provider lambdas,
 * and answers come back through delegates or signals. Delegates bound to a receiver object are
 * awaited with the QTRY macros, which run the event loop, while direct ones must have answered by
 * the time the request returns. With fakes, a test first tells the fake its answer, then makes the
 * request, and finally reads the recorded calls to see what reached the core.
 */
#include "core_log_capture.h"
#include "desktop_test_kit.h"
#include "real_core_profile.h"
#include "services/container_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/api/service_info_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

namespace container_service_test {

// A container manager that can tell an old container from a current one.
class RecreatingContainerManager : public FakeContainerManager
{
    Q_OBJECT

public slots:
    // Overrides one query and leaves the rest of the fake as it is, so existence and opening can
    // still be set independently of it.
    bool needRecreateContainer() override { return true; }
};

// What a delegate bound to a GUI object was answered.
template<typename Result> struct ContainerAnswer
{
    // Kept apart from result because a value-initialized result may equal a genuine enum value;
    // without the flag, a missing answer could pass for a real one.
    bool arrived = false;
    Result result {};
};

// What a request without its API answered at once, written as text.
using NoApiRequest = std::function<QString(ContainerService &)>;

// The four key signals as one text each, and the threads they arrived on.
struct KeySignals
{
    // The connections name no receiver object, so the lambdas run directly on whichever thread
    // emits, which is what lets add() see that thread. They capture this and last as long as the
    // service, so the service must not emit a key signal once this object is gone.
    explicit KeySignals(ContainerService &service)
    {
        QObject::connect(&service, &ContainerService::keysExportSuccess, [this] { add("exported"_s); });
        QObject::connect(&service, &ContainerService::keysExportError, [this] { add("export error"_s); });
        QObject::connect(&service, &ContainerService::keysImportSuccess, [this] { add("imported"_s); });
        QObject::connect(&service, &ContainerService::keysImportError,
                         [this](const QString &error) { add("import error: "_s + error); });
    }
    void add(const QString &text)
    {
        texts << text;
        // Stays false once a signal has come from another thread: a later one on the GUI thread
        // cannot set it back to true.
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    QStringList texts;
    bool onGuiThread = true;
};

// The key services over the kit's fakes.
struct KeysOverFakes
{
    // The order of these members matters. The kit makes the fakes, the service's providers hold
    // shared pointers to them, and signals_ connects to a service that already exists. Destruction
    // runs the other way, so the service is gone before the kit.
    FakeCoreKit kit;
    std::shared_ptr<FakeContainerManager> container = kit.containerManager();
    std::shared_ptr<FakeAccountsManager> accounts = kit.accountsManager();
    ContainerService service {[c = container] { return c; }, [a = accounts] { return a; }};
    KeySignals signals_ {service};
};

// Used as a mask: a file's permissions combined with it must come out empty, which leaves the
// owner's own bits out of the comparison.
const QFileDevice::Permissions kOthersAndGroup = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace container_service_test

// QtTest keeps table cells as meta types, so the std::function needs this before it can be a
// column. The macro specializes a Qt template and therefore has to stand outside the test's
// namespace.
Q_DECLARE_METATYPE(container_service_test::NoApiRequest)

using namespace container_service_test;

// The container through the service: its state, size, creation and opening, against the real
// core on a temporary profile, and the answers when there is no core to ask.
class TstContainerService : public QObject
{
    Q_OBJECT

private slots:
    void createOpenStateAndSize()
    {
        RealCoreProfile profile;
        auto core = profile.core();
        core->startCore(CoreApi::OpResultDelegate());
        QVERIFY(core->isCoreStarted());
        // The service is given a way to ask the core for its manager, not the manager itself. The
        // lambda shares ownership of the core, which therefore lives at least as long as the
        // service.
        ContainerService service([core] { return core->getContainerManager(); });
        // With a core but no container the state is NoContainer; NoContainerApi is kept for a
        // missing API, as withoutCoreEveryRequestIsAnswered shows.
        QCOMPARE(service.getContainerState(), ContainerService::NoContainer);
        QVERIFY(!service.isContainerExists());

        // The bound delegates below are tied to this object. It has to live until their answers
        // have arrived, because the lambdas write into locals of this function.
        QObject receiver;
        ContainerAnswer<CoreApi::ContainerCreationResult> created;
        service.createContainer(
            ContainerService::defaultPassword(),
            ContainerService::CreationResultDelegate(&receiver,
                                                     [&created](CoreApi::ContainerCreationResult result) {
                                                         created = {true, result};
                                                     }),
            ContainerService::CreationProgressDelegate());
        QTRY_VERIFY_WITH_TIMEOUT(created.arrived, 60000);
        QCOMPARE(created.result, CoreApi::Created);
        QCOMPARE(service.getContainerState(), ContainerService::Exists);

        QSignalSpy opened(&service, &ContainerService::containerOpened);
        ContainerAnswer<CoreApi::OpenContainerResult> open;
        // Starts at -1, a count the spy cannot give, so a delegate that never ran is told apart
        // from one that ran before the signal.
        int openedBeforeAnswer = -1;
        service.openContainer(ContainerService::defaultPassword(),
                              ContainerService::OpenResultDelegate(&receiver, [&](CoreApi::OpenContainerResult result) {
                                  openedBeforeAnswer = opened.count();
                                  open = {true, result};
                              }));
        QTRY_VERIFY_WITH_TIMEOUT(open.arrived, 60000);
        QCOMPARE(open.result, CoreApi::Ok);
        // A posted answer is posted once more from the service's own: the signal is out first.
        QCOMPARE(openedBeforeAnswer, 1);
        QCOMPARE(opened.count(), 1);
        // The states are flags: opening adds Opened to Exists and does not replace it, so a caller
        // testing for a container has to look at the bit, not compare the whole value.
        QCOMPARE(service.getContainerState(), ContainerService::Exists | ContainerService::Opened);
        QVERIFY(service.isContainerExists());
        QVERIFY(service.isContainerOpened());
        QVERIFY(service.getContainerSize() > 0);
        core->stopCore(CoreApi::OpResultDelegate());
    }

    // A refused open answers the caller and opens nothing.
    void wrongPasswordEmitsNoOpened()
    {
        RealCoreProfile profile;
        // The container is made under a password other than the default one, so the open below,
        // which passes the default, has to be refused.
        QVERIFY(profile.makeContainer(QStringLiteral("the user's own password")));
        auto core = profile.core();
        core->startCore(CoreApi::OpResultDelegate());
        ContainerService service([core] { return core->getContainerManager(); });
        QSignalSpy opened(&service, &ContainerService::containerOpened);
        QObject receiver;
        ContainerAnswer<CoreApi::OpenContainerResult> open;
        service.openContainer(
            ContainerService::defaultPassword(),
            ContainerService::OpenResultDelegate(&receiver, [&open](CoreApi::OpenContainerResult result) {
                open = {true, result};
            }));
        QTRY_VERIFY_WITH_TIMEOUT(open.arrived, 60000);
        QCOMPARE(open.result, CoreApi::WrongPass);
        // Exists without Opened: the refused attempt leaves the container in place and closed.
        QCOMPARE(service.getContainerState(), ContainerService::Exists);
        QCOMPARE(opened.count(), 0);
        core->stopCore(CoreApi::OpResultDelegate());
    }

    // No core: the queries answer their defaults and every request its failure at once, so
    // nobody waits for an answer that never comes.
    void withoutCoreEveryRequestIsAnswered()
    {
        ContainerService service([] { return std::shared_ptr<CoreApi::ContainerGeneratedInterface>(); });
        QCOMPARE(service.getContainerState(), ContainerService::NoContainerApi);
        // The size without an API is -1, which keeps it distinct from a real size, zero included.
        // The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(service.getContainerSize(), qint64(-1));
        QVERIFY(!service.isContainerExists());
        QVERIFY(!service.isContainerOpened());

        QSignalSpy opened(&service, &ContainerService::containerOpened);
        ContainerAnswer<CoreApi::ContainerCreationResult> created;
        ContainerAnswer<CoreApi::OpenContainerResult> open;
        // Direct delegates run inside the call. The checks further down follow without any event
        // loop in between, so an answer that was merely posted would fail them.
        service.createContainer(
            QStringLiteral("x"),
            ContainerService::CreationResultDelegate::direct([&created](CoreApi::ContainerCreationResult result) {
                created = {true, result};
            }),
            ContainerService::CreationProgressDelegate());
        service.openContainer(
            QStringLiteral("x"),
            ContainerService::OpenResultDelegate::direct([&open](CoreApi::OpenContainerResult result) {
                open = {true, result};
            }));
        QVERIFY(created.arrived);
        QCOMPARE(created.result, CoreApi::UnknownCreationError);
        QVERIFY(open.arrived);
        QCOMPARE(open.result, CoreApi::UnknownError);
        QCOMPARE(opened.count(), 0);
    }

    // A container that must be made anew is only that, even when it exists and is open.
    void recreateStandsAlone()
    {
        FakeCoreKit kit;
        auto manager = kit.fake<RecreatingContainerManager>();
        // Both are set so that an ordinary state check would give Exists combined with Opened;
        // NeedRecreate has to win over the two.
        manager->setExists(true);
        manager->setOpened(true);
        ContainerService service([manager] { return manager; });
        QCOMPARE(service.getContainerState(), ContainerService::NeedRecreate);
        // The state is settled by needRecreateContainer before existence is looked at, so the fake
        // must not have been asked about it.
        QCOMPARE(manager->callCount(QStringLiteral("isContainerExists")), 0);
    }

    void createAsksForFiftyMebibytes()
    {
        FakeCoreKit kit;
        auto manager = kit.containerManager();
        ContainerService service([manager] { return manager; });
        QObject receiver;
        ContainerAnswer<CoreApi::ContainerCreationResult> created;
        service.createContainer(
            QStringLiteral("pw"),
            ContainerService::CreationResultDelegate(&receiver,
                                                     [&created](CoreApi::ContainerCreationResult result) {
                                                         created = {true, result};
                                                     }),
            ContainerService::CreationProgressDelegate());
        QTRY_VERIFY(created.arrived);
        const auto calls = manager->calls(QStringLiteral("createContainer"));
        QCOMPARE(calls.size(), 1);
        // The caller passes no size; the service adds it: 50 * 1024 * 1024 = 52428800 bytes. It is
        // compared as qint64 because the recorded arguments are variants and the type belongs to
        // the comparison.
        QCOMPARE(calls.first().arguments, (QVariantList {QStringLiteral("pw"), qint64(52428800)}));
    }

    // Without the container or accounts API every request is answered at once, so nobody waits.
    void withoutApisEveryRequestAnswersAtOnce_data()
    {
        QTest::addColumn<NoApiRequest>("request");
        QTest::addColumn<QString>("answer");
        // The row lambdas copy this helper with [=]. They run after this function has returned, so
        // a capture by reference would dangle.
        const auto yes = [](bool b) { return b ? "true"_s : "false"_s; };
        QTest::newRow("canBeOpenedByPinCode")
            << NoApiRequest([=](ContainerService &s) { return yes(s.canBeOpenedByPinCode()); }) << "false"_s;
        QTest::newRow("needRecreateContainer")
            << NoApiRequest([=](ContainerService &s) { return yes(s.needRecreateContainer()); }) << "false"_s;
        QTest::newRow("isContainerPasswordValid")
            << NoApiRequest([=](ContainerService &s) { return yes(s.isContainerPasswordValid("pw"_s)); }) << "false"_s;
        // The two-argument overload returns its result, while the one with a delegate, in a later
        // row, answers through the callback. Both need a row, since they are separate ways to end
        // up without an answer.
        QTest::newRow("changePassword, blocking")
            << NoApiRequest([=](ContainerService &s) { return yes(s.changePassword("pw"_s, "new"_s)); }) << "false"_s;
        // The delegate hands the password back along with the verdict, so the expected text holds
        // both: "pw" and false give "pw false".
        QTest::newRow("checkPassword") << NoApiRequest([=](ContainerService &s) {
            QString answer;
            s.checkPassword("pw"_s,
                            ContainerService::PasswordCheckDelegate::direct([&](const QString &password, bool valid) {
                                answer = password + QLatin1Char(' ') + yes(valid);
                            }));
            return answer;
        }) << "pw false"_s;
        QTest::newRow("changePassword, delegate") << NoApiRequest([=](ContainerService &s) {
            QString answer;
            s.changePassword("pw"_s, "new"_s, ContainerService::PasswordChangeDelegate::direct([&](bool changed) {
                                 answer = yes(changed);
                             }));
            return answer;
        }) << "false"_s;
        // The enum is written as its number on both sides, so the row compares with
        // CoreApi::UnknownError without fixing a value here.
        QTest::newRow("openContainerByPinCode") << NoApiRequest([](ContainerService &s) {
            QString answer;
            s.openContainerByPinCode("1234"_s,
                                     ContainerService::OpenResultDelegate::direct(
                                         [&](CoreApi::OpenContainerResult r) { answer = QString::number(r); }));
            return answer;
        }) << QString::number(CoreApi::UnknownError);
        QTest::newRow("exportKeys") << NoApiRequest([](ContainerService &s) {
            // Connected before the request, because the error is emitted while exportKeys is still
            // running. Joining with a bar makes a second signal visible: "export error|export
            // error" would not match the expected text.
            KeySignals signals_(s);
            s.exportKeys(QUrl::fromLocalFile(QDir::temp().filePath("never-written.backup"_s)), "pw"_s);
            return signals_.texts.join(QLatin1Char('|'));
        }) << "export error"_s;
        QTest::newRow("importKeys") << NoApiRequest([](ContainerService &s) {
            KeySignals signals_(s);
            s.importKeys("blob"_s.toUtf8(), "pw"_s);
            return signals_.texts.join(QLatin1Char('|'));
        }) << "import error: Internal error."_s;
    }

    void withoutApisEveryRequestAnswersAtOnce()
    {
        QFETCH(NoApiRequest, request);
        QFETCH(QString, answer);
        // Both providers return null, and a fresh service is made per row, so no row depends on
        // what an earlier one left behind.
        ContainerService service([] { return std::shared_ptr<CoreApi::ContainerGeneratedInterface>(); },
                                 [] { return std::shared_ptr<CoreApi::AccountsGeneratedInterface>(); });
        // The request is compared as soon as it returns, with no waiting, so an answer posted to
        // the event loop would come too late.
        QCOMPARE(request(service), answer);
    }

    void importErrorTexts_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "The password does not match"_s;
        QTest::newRow("2") << 2 << "Version isn't supported."_s;
        QTest::newRow("3") << 3 << "Account isn't match."_s;
        QTest::newRow("4") << 4 << "Data is corrupted."_s;
        QTest::newRow("5") << 5 << "Internal error."_s;
        // Success and the codes outside 1 to 5 have no text. Callers get an empty string for them,
        // not a fallback message.
        QTest::newRow("0, success") << 0 << QString();
        QTest::newRow("9") << 9 << QString();
        QTest::newRow("-1") << -1 << QString();
    }

    void importErrorTexts()
    {
        QFETCH(int, result);
        QFETCH(QString, text);
        // The table holds plain integers so that it can include values the enum may not name, such
        // as 9 and -1; the cast carries them into the function unchanged.
        QCOMPARE(ContainerService::importErrorMessage(CoreApi::KeysImportResult(result)), text);
    }

    // The core's bytes land whole in the chosen file, which only the user may read, and the
    // success is told on the GUI thread.
    void exportWritesTheBackup_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("a new file") << false;
        QTest::newRow("over a file others could read") << true;
    }

    void exportWritesTheBackup()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString path = dir.filePath("zorbel_2026-01-01_10-00.backup"_s);
        if (existing) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Longer than the new backup on purpose of the check: this text has 37 bytes and the
            // new one 22, so a write that did not replace the file would leave 15 old bytes at the
            // end and fail the comparison.
            old.write("an older, longer backup of other keys");
            old.close();
            // Group and others may read the old file, so an export that kept its permissions would
            // fail the mask check below.
            QVERIFY(old.setPermissions(old.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        KeysOverFakes keys;
        // The length is given because the second byte is NUL; without it the array would end after
        // one byte. Three leading bytes and 19 of text make 22, and the NUL shows that the data is
        // not treated as a C string on its way to the file.
        const QByteArray bytes("\x01\x00\x02 the encrypted keys", 22);
        keys.accounts->tell(QStringLiteral("exportKeysAndChatsHorizonsIntoEncryptedData"), {bytes});
        keys.service.exportKeys(QUrl::fromLocalFile(path), "the backup's password"_s);
        QTRY_COMPARE(keys.signals_.texts, QStringList {"exported"_s});
        // Read after the QTRY above, once the signal has been recorded; before that the flag still
        // has its initial true and would prove nothing.
        QVERIFY(keys.signals_.onGuiThread);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        QCOMPARE(file.permissions() & kOthersAndGroup, QFileDevice::Permissions());
        QVERIFY(file.permissions() & QFileDevice::ReadOwner);
        // The recorded argument is the number 21, equal to the length of the password passed
        // above, and not the password's text.
        QCOMPARE(keys.accounts->calls(QStringLiteral("exportKeysAndChatsHorizonsIntoEncryptedData")).first().arguments,
                 QVariantList {21});
        // Nothing but the backup is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QFileInfo(path).fileName()});
        keys.kit.settle();
    }

    // Each refused export says so and leaves no file; the ones refused on their face never ask
    // the core.
    void exportRefused_data()
    {
        // A target starting with "local:" is a path inside the test's temporary folder, which does
        // not exist yet when the rows are built. Other targets are taken as URLs as they stand.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("coreAsked");
        const QByteArray keys("keys");
        QTest::newRow("empty URL") << QString() << "pw"_s << keys << false;
        QTest::newRow("not a local file") << "https://example.test/k.backup"_s
                                          << "pw"_s << keys << false;
        QTest::newRow("empty password") << "local:k.backup"_s << QString() << keys << false;
        // From here on the target and password look valid, so the core is asked and the export
        // fails afterwards: on an empty answer in this row, on writing the file in the next three.
        QTest::newRow("the core gives no bytes") << "local:k.backup"_s
                                                 << "pw"_s << QByteArray() << true;
        QTest::newRow("missing folder") << "local:missing/k.backup"_s
                                        << "pw"_s << keys << true;
        QTest::newRow("a file where the folder should be") << "local:file/k.backup"_s
                                                           << "pw"_s << keys << true;
        QTest::newRow("read-only folder") << "local:readonly/k.backup"_s
                                          << "pw"_s << keys << true;
    }

    void exportRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, password);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, coreAsked);
        QTemporaryDir dir;
        // A plain file named "file", so that "file/k.backup" has a parent that is not a folder.
        QFile plain(dir.filePath("file"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QDir(dir.path()).mkdir("readonly"_s));
        QFile::setPermissions(dir.filePath("readonly"_s), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Some users, root among them, can write regardless of the permission bits. The export
        // would then succeed, so the row is skipped there.
        if (target.contains("readonly"_s) && QFileInfo(dir.filePath("readonly"_s)).isWritable())
            QSKIP("this user writes into read-only folders");
        // mid(6) drops the six characters of "local:": "local:missing/k.backup" becomes
        // missing/k.backup under the temporary folder.
        const QUrl url
            = target.startsWith("local:"_s) ? QUrl::fromLocalFile(dir.filePath(target.mid(6))) : QUrl(target);
        KeysOverFakes keys;
        keys.accounts->tell(QStringLiteral("exportKeysAndChatsHorizonsIntoEncryptedData"), {bytes});
        keys.service.exportKeys(url, password);
        QTRY_COMPARE(keys.signals_.texts, QStringList {"export error"_s});
        QVERIFY(keys.signals_.onGuiThread);
        keys.kit.settle();
        // Tells the two kinds of refusal apart, since the signal is the same for both: no call
        // when the input itself is refused, one call when the failure comes later.
        QCOMPARE(keys.accounts->callCount(QStringLiteral("exportKeysAndChatsHorizonsIntoEncryptedData")),
                 coreAsked ? 1 : 0);
        QVERIFY(!QFileInfo::exists(dir.filePath("k.backup"_s)));
        QVERIFY(!QFileInfo::exists(dir.filePath("readonly/k.backup"_s)));
        // Deleting entries needs write permission on their folder, so it is given back before
        // QTemporaryDir removes the tree.
        QFile::setPermissions(dir.filePath("readonly"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The core's verdict on a backup file comes back as the table's text, on the GUI thread;
    // empty bytes or password never reach it.
    void importAnswers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("password");
        // The verdict the fake is told to give. A negative value marks a row whose input must be
        // refused before the core is called, and importAnswers derives the expected number of
        // calls from it.
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("signal");
        const QByteArray backup("a backup file's bytes");
        QTest::newRow("accepted") << backup << "pw"_s << 0 << "imported"_s;
        QTest::newRow("wrong password") << backup << "pw"_s << 1 << "import error: The password does not match"_s;
        QTest::newRow("another version") << backup << "pw"_s << 2 << "import error: Version isn't supported."_s;
        QTest::newRow("another account") << backup << "pw"_s << 3 << "import error: Account isn't match."_s;
        QTest::newRow("truncated") << backup.left(5) << "pw"_s << 4 << "import error: Data is corrupted."_s;
        QTest::newRow("internal") << backup << "pw"_s << 5 << "import error: Internal error."_s;
        // A code without a text still ends in an error signal, with nothing after the colon, so
        // the caller is not left waiting.
        QTest::newRow("outside the table") << backup << "pw"_s << 9 << "import error: "_s;
        // 100 * 1024 * 1024 = 104857600 bytes. The verdict comes from the fake and not from the
        // content; what the row adds is the size check on the recorded argument, which shows that
        // the whole array got through.
        QTest::newRow("100 MB of noise") << QByteArray(100 * 1024 * 1024, '\x5a') << "pw"_s << 4
                                         << "import error: Data is corrupted."_s;
        QTest::newRow("empty file") << QByteArray() << "pw"_s << -1 << "import error: Internal error."_s;
        QTest::newRow("empty password") << backup << QString() << -1 << "import error: Internal error."_s;
    }

    void importAnswers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, password);
        QFETCH(int, result);
        QFETCH(QString, signal);
        KeysOverFakes keys;
        // Told before the request is made, so the answer is ready when the service asks for it.
        keys.accounts->tell(QStringLiteral("importKeyPairsAndChatsHorizons"),
                            {QVariant::fromValue(CoreApi::KeysImportResult(result))});
        keys.service.importKeys(bytes, password);
        QTRY_COMPARE(keys.signals_.texts, QStringList {signal});
        QVERIFY(keys.signals_.onGuiThread);
        keys.kit.settle();
        const auto calls = keys.accounts->calls(QStringLiteral("importKeyPairsAndChatsHorizons"));
        // The negative rows expect no call, the others exactly one, so a repeated import would
        // fail here even if its signal looked right.
        QCOMPARE(calls.size(), result < 0 ? 0 : 1);
        if (!calls.isEmpty())
            QCOMPARE(calls.first().arguments.first().toByteArray().size(), bytes.size());
    }

    // Whatever the user typed goes to the core unchanged; the log never holds it.
    void passwordsPassedOnNeverLogged_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("pin");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('p')) << "0000000000"_s;
        // The explicit lengths keep the embedded NUL: 6 + 1 + 5 = 12 units and 2 + 1 + 2 = 5. The
        // PIN literal is split after \0 because the digits 34 would otherwise be read as part of
        // the octal escape.
        QTest::newRow("with NUL") << QString::fromUtf16(u"before\0after", 12)
                                  << QString::fromUtf16(u"12\0"
                                                        u"34",
                                                        5);
        // Characters outside the BMP take two QString units, so a truncation or a per-unit
        // conversion on the way would change the text. The literal is split before the d, which is
        // a hex digit and would otherwise extend the escape.
        QTest::newRow("beyond the BMP") << QString::fromUtf8("p\xF0\x9F\x94\x91w\xF0\x9D\x90\x80"
                                                             "d")
                                        << QString::fromUtf8("\xF0\x9F\x94\xA2");
        // The service does not check that a PIN consists of digits: "12a4" has to reach the
        // container as typed.
        QTest::newRow("a PIN of letters") << "secret password 77"_s
                                          << "12a4"_s;
    }

    void passwordsPassedOnNeverLogged()
    {
        QFETCH(QString, password);
        QFETCH(QString, pin);
        KeysOverFakes keys;
        keys.container->tell(QStringLiteral("isContainerPasswordValid"), {true});
        const QByteArray secretBytes("SECRETKEYBYTES-0123456789");
        keys.accounts->tell(QStringLiteral("exportKeysAndChatsHorizonsIntoEncryptedData"), {secretBytes});
        QTemporaryDir dir;
        // Made before the first call that carries a password, so that the log lines of all the
        // calls below are captured.
        const CoreLogCapture log;
        QVERIFY(keys.service.isContainerPasswordValid(password));
        QObject receiver;
        QString checked;
        bool answered = false;
        // Goes through the same container query as the blocking call above, which is why two
        // isContainerPasswordValid calls are expected further down.
        keys.service.checkPassword(password,
                                   ContainerService::PasswordCheckDelegate(&receiver, [&](const QString &p, bool) {
                                       checked = p;
                                       answered = true;
                                   }));
        bool opened = false;
        keys.service.openContainerByPinCode(
            pin, ContainerService::OpenResultDelegate(&receiver, [&](CoreApi::OpenContainerResult) { opened = true; }));
        keys.service.exportKeys(QUrl::fromLocalFile(dir.filePath("k.backup"_s)), password);
        keys.service.importKeys(secretBytes, password);
        // Waits for two key signals whatever they say. In the row with the empty password both
        // requests are refused and end in errors, which still makes two.
        QTRY_VERIFY(answered && opened && keys.signals_.texts.size() == 2);
        QCOMPARE(checked, password);
        const auto pinCalls = keys.container->calls(QStringLiteral("openContainerByPinCode"));
        QCOMPARE(pinCalls.size(), 1);
        QCOMPARE(pinCalls.first().arguments, QVariantList {pin});
        const auto checks = keys.container->calls(QStringLiteral("isContainerPasswordValid"));
        QCOMPARE(checks.size(), 2);
        QCOMPARE(checks.at(0).arguments, QVariantList {password});
        QCOMPARE(checks.at(1).arguments, QVariantList {password});
        keys.kit.settle();
        for (const QString &secret : {password, pin, QString::fromLatin1(secretBytes)}) {
            // Shorter texts could turn up in a log line by chance, and an empty one is contained
            // in any string. This skips the empty pair and the PIN beyond the BMP, which is two
            // units long; the PIN with the NUL has five and is searched for.
            if (secret.size() >= 4)
                QVERIFY2(log.holding(secret).isEmpty(), qPrintable(log.holding(secret).join(QLatin1Char('\n'))));
        }
    }

    // Blocking and posted password changes both reach the container API with both passwords.
    void passwordChange()
    {
        KeysOverFakes keys;
        keys.container->tell(QStringLiteral("changePassword"), {true});
        QVERIFY(keys.service.changePassword("old"_s, "new"_s));
        QObject receiver;
        // An int and not a bool, so that three cases stay apart: -1 for no answer yet, 0 for a
        // refusal, 1 for a change made.
        int changed = -1;
        keys.service.changePassword(
            "old"_s, "newer"_s, ContainerService::PasswordChangeDelegate(&receiver, [&](bool ok) { changed = ok; }));
        QTRY_COMPARE(changed, 1);
        const auto calls = keys.container->calls(QStringLiteral("changePassword"));
        QCOMPARE(calls.size(), 2);
        // The second call is the posted one. It uses "newer" where the blocking call used "new",
        // so a mix-up of the two would show.
        QCOMPARE(calls.at(1).arguments, (QVariantList {"old"_s, "newer"_s}));
        keys.kit.settle();
    }

    // The PIN over the real container: set while it is open under the user's password, it opens
    // the closed container after a restart without containerOpened; a wrong PIN does not.
    void pinRoad()
    {
        const QString password = "the user's own password"_s;
        const QString pin = "2718"_s;
        RealCoreProfile profile;
        auto core = profile.core();
        core->startCore(CoreApi::OpResultDelegate());
        ContainerService service([core] { return core->getContainerManager(); });
        QObject receiver;
        ContainerAnswer<CoreApi::ContainerCreationResult> created;
        service.createContainer(password,
                                ContainerService::CreationResultDelegate(&receiver,
                                                                         [&](CoreApi::ContainerCreationResult r) {
                                                                             created = {true, r};
                                                                         }),
                                ContainerService::CreationProgressDelegate());
        QTRY_VERIFY_WITH_TIMEOUT(created.arrived, 60000);
        QCOMPARE(created.result, CoreApi::Created);
        ContainerAnswer<CoreApi::OpenContainerResult> open;
        service.openContainer(password,
                              ContainerService::OpenResultDelegate(&receiver, [&](CoreApi::OpenContainerResult r) {
                                  open = {true, r};
                              }));
        QTRY_VERIFY_WITH_TIMEOUT(open.arrived, 60000);
        QCOMPARE(open.result, CoreApi::Ok);
        // Opening with the password is not enough: the PIN road stays shut until a PIN has been
        // set.
        QVERIFY(!service.canBeOpenedByPinCode());
        const auto info = core->serviceInfo();
        bool set = false;
        // The result is read on the next line, so this relies on postSyncCall returning after the
        // lambda has run.
        postSyncCall(info.get(), [&] { set = info->setPinCode(pin); });
        QVERIFY(set);
        QVERIFY(service.canBeOpenedByPinCode());
        core->stopCore(CoreApi::OpResultDelegate());
        core->startCore(CoreApi::OpResultDelegate());
        // After the restart the container must be there but closed. Exists alone, without Opened,
        // also proves that the PIN attempts below start from a closed container.
        QTRY_COMPARE_WITH_TIMEOUT(service.getContainerState(), ContainerService::Exists, 60000);

        // Created after the opening by password, whose containerOpened would otherwise be counted
        // here.
        QSignalSpy opened(&service, &ContainerService::containerOpened);
        // The order matters: the wrong PINs come first, while the container is still closed.
        // "2719" differs in the last digit and "27a8" holds a letter; both get WrongPass, and
        // neither keeps the right PIN from working afterwards.
        for (const auto &[tried, expected] : {std::pair {"2719"_s, CoreApi::WrongPass},
                                              std::pair {"27a8"_s, CoreApi::WrongPass}, std::pair {pin, CoreApi::Ok}}) {
            // A new answer for each attempt; a reused one would already have arrived set, and the
            // wait would end on the previous result.
            ContainerAnswer<CoreApi::OpenContainerResult> byPin;
            service.openContainerByPinCode(
                tried, ContainerService::OpenResultDelegate(&receiver, [&](CoreApi::OpenContainerResult r) {
                    byPin = {true, r};
                }));
            QTRY_VERIFY_WITH_TIMEOUT(byPin.arrived, 60000);
            QCOMPARE(byPin.result, expected);
        }
        QCOMPARE(service.getContainerState(), ContainerService::Exists | ContainerService::Opened);
        QCOMPARE(opened.count(), 0);
        core->stopCore(CoreApi::OpResultDelegate());
    }

    // stop cuts the service's signals from every receiver.
    void stopCutsItsSignals()
    {
        ContainerService service([] { return std::shared_ptr<CoreApi::ContainerGeneratedInterface>(); });
        int received = 0;
        QObject receiver;
        connect(&service, &ContainerService::containerOpened, &receiver, [&received] { ++received; });
        service.stop();
        // Sender and receiver live on the same thread, so a connection still in place would call
        // the lambda within the emit. The count can therefore be checked at once.
        emit service.containerOpened();
        QCOMPARE(received, 0);
    }
};

// The .moc include below is needed because classes with Q_OBJECT are defined in this .cpp, the
// fake manager among them; without it their meta-object code would be missing at link time.
ZORBEL_TEST(TstContainerService)
#include "tst_container_service.moc"
