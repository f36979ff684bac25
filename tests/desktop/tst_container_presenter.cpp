/*
 * Runs two QObjects behind the container screens, a presenter for passwords and key backups and a
 * model for unlocking, against fake managers. A test first tells a fake how it will answer, then
 * makes a request and waits on the event loop for the signals or the text that come of it. The
 * client root hands the services out, so a kit has to exist before the object under test is built
 * and has to outlive it. Many tests settle the kit after the awaited result and look again, so
 * that a surplus signal or call is caught too. The requests, the answers and what should be heard
 * mostly come from data tables.
 */
#include "counting_core_service.h"
#include "desktop_test_kit.h"
#include "interfaces/i_core_service.h"
#include "presenters/container_presenter.h"
#include "presenters/open_container_model.h"
#include "scoped_client_root.h"
#include "services/container_service.h"
#include "test_registry.h"
#include "text_literal.h"
#include "worker_gate.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>

namespace container_presenter_test {

// The container service over the kit's fakes, handed to the code under test as the root does.
struct PresenterKit
{
    // The lambdas give out the addresses of this kit's own members, so a kit has to stay where it
    // was built. Both members exist by the time the body runs, because member initialisers go
    // first.
    PresenterKit()
    {
        ClientRoot::Sources sources;
        sources.containerService = [this] { return &service; };
        sources.coreService = [this] { return &core; };
        root = std::make_unique<ScopedClientRoot>(sources);
    }
    // A destructor's body runs before any member is destroyed, so the kit settles while the root,
    // the service and the fakes are all still there.
    ~PresenterKit() { kit.settle(); }

    // Whether the container's password is the default one, as the presenter's first check asks.
    void tellDefaultPassword(bool isDefault) { container->tell("isContainerPasswordValid"_s, {isDefault}); }

    // The order of the members matters: the fakes are taken from the kit, the service is built
    // over the fakes, and the root points at the service and the core. Destruction goes the other
    // way, so the root goes before what it hands out.
    FakeCoreKit kit;
    std::shared_ptr<FakeContainerManager> container = kit.containerManager();
    std::shared_ptr<FakeAccountsManager> accounts = kit.accountsManager();
    // Each provider captures its own shared pointer to the fake, so the service does not reach
    // back into this struct for it.
    ContainerService service {[c = container] { return c; }, [a = accounts] { return a; }};
    CountingCoreService core;
    std::unique_ptr<ScopedClientRoot> root;
};

// Every signal of a presenter as a word, in order.
struct PresenterTrace
{
    // The slots capture this trace and have no context object, so they stay connected until the
    // presenter is destroyed. The trace must not be copied or moved, and the presenter must not
    // signal once the trace has gone.
    explicit PresenterTrace(ContainerPresenter &presenter)
    {
        // Makes a slot that takes no arguments and appends one fixed word; Qt lets a functor take
        // fewer arguments than the signal carries.
        auto add = [this](const QString &word) { return [this, word] { words << word; }; };
        QObject::connect(&presenter, &ContainerPresenter::currentPasswordInvalid, add("currentInvalid"_s));
        QObject::connect(&presenter, &ContainerPresenter::newPasswordInvalid, add("newInvalid"_s));
        QObject::connect(&presenter, &ContainerPresenter::passwordUnset, add("unset"_s));
        QObject::connect(&presenter, &ContainerPresenter::passwordSet, add("set"_s));
        QObject::connect(&presenter, &ContainerPresenter::passwordChangeFailed, add("changeFailed"_s));
        QObject::connect(&presenter, &ContainerPresenter::keysExportSuccess, add("exported"_s));
        QObject::connect(&presenter, &ContainerPresenter::keysExportError, add("exportError"_s));
        QObject::connect(&presenter, &ContainerPresenter::keysImportSuccess, add("imported"_s));
        // The one signal whose text is kept, since the tests tell import failures apart by it: a
        // file failure becomes "importError: File error.".
        QObject::connect(&presenter, &ContainerPresenter::keysImportError,
                         [this](const QString &error) { words << "importError: "_s + error; });
        // Without a context object the connection is direct, so busy() is read at the moment of
        // the signal. The presenter therefore has to change its state before it emits, or the
        // words would come out swapped.
        QObject::connect(&presenter, &ContainerPresenter::busyChanged,
                         [this, &presenter] { words << (presenter.busy() ? "busy"_s : "idle"_s); });
    }
    QStringList words;
};

// A request of a ready presenter.
using PresenterRequest = std::function<void(ContainerPresenter &)>;

// A container that opens with this password counts as having none, so it is the "current" password
// when a first one is set and the "new" one when a password is removed.
QString defaultContainerPassword()
{
    return ContainerService::defaultPassword();
}

// Gives "A1" followed by letters 'a': a size of 10000 means those two and 9998 more. The size must
// be at least 2, because the first two characters are overwritten in place.
QString longPassword(int size)
{
    QString text(size, QLatin1Char('a'));
    text[0] = QLatin1Char('A');
    text[1] = QLatin1Char('1');
    return text;
}

} // namespace container_presenter_test

// Lets a std::function travel through a table column and QFETCH. The macro has to stand outside
// any namespace and come before the first use of the type as a column.
Q_DECLARE_METATYPE(container_presenter_test::PresenterRequest)

using namespace container_presenter_test;

class TstContainerPresenter : public QObject
{
    Q_OBJECT

private slots:
    void readyOnceTheDefaultPasswordIsChecked_data()
    {
        QTest::addColumn<bool>("defaultOpens");
        QTest::addColumn<bool>("hasPassword");
        QTest::newRow("under the default password") << true << false;
        QTest::newRow("under a password of the user's") << false << true;
    }
    // The fake's answer is turned round: if the default password opens the container, the user has
    // none, so true gives hasPassword() false.
    void readyOnceTheDefaultPasswordIsChecked()
    {
        QFETCH(bool, defaultOpens);
        QFETCH(bool, hasPassword);
        PresenterKit kit;
        kit.tellDefaultPassword(defaultOpens);
        ContainerPresenter presenter;
        QSignalSpy ready(&presenter, &ContainerPresenter::readyChanged);
        // Being ready must wait for the answer and not come from within the constructor; otherwise
        // the spy, attached after construction, would miss the signal and count 0.
        QVERIFY(!presenter.ready());
        QTRY_VERIFY(presenter.ready());
        QCOMPARE(presenter.hasPassword(), hasPassword);
        QCOMPARE(ready.count(), 1);
        const auto checks = kit.container->calls("isContainerPasswordValid"_s);
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().arguments.value(0).toString(), defaultContainerPassword());
    }

    // No kit is built here, so no root offers a service. The password request only warns and
    // signals nothing, while the key requests also end in an error signal, so a screen waiting on
    // them hears an end.
    void withoutTheServiceNothingIsAsked()
    {
        ContainerPresenter presenter;
        PresenterTrace trace(presenter);
        // An expected message has to be announced before the call that logs it, and the test fails
        // if it does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("setPassword.*not ready!$"_s));
        presenter.setPassword("Abcdef1"_s);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("exportKeys.*not available!$"_s));
        presenter.exportKeys(QUrl::fromLocalFile(QDir::tempPath() + "/keys.backup"_s), "Abcdef1"_s);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile file(folder.filePath("keys.backup"_s));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("backup") == 6);
        // Closing writes out what is buffered, so the presenter finds all six bytes on disk.
        file.close();
        // A file that is no backup is told apart before any service is looked for.
        presenter.importKeys(QUrl::fromLocalFile(folder.path()), "Abcdef1"_s);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("importKeys.*not available!$"_s));
        presenter.importKeys(QUrl::fromLocalFile(file.fileName()), "Abcdef1"_s);
        QVERIFY(!presenter.ready());
        QCOMPARE(trace.words,
                 QStringList({"exportError"_s, "importError: File error."_s, "importError: Internal error."_s}));
    }

    // An empty changeAsked means that the container must not be asked at all. Such rows also lack
    // "busy" and "idle", because the presenter answers them at once.
    void passwordRequests_data()
    {
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<PresenterRequest>("request");
        // What the container answers the change, then the check of the current password after a
        // refusal.
        QTest::addColumn<bool>("changed");
        // Matters only where changed is false; the other rows never get as far as this check.
        QTest::addColumn<bool>("currentOpens");
        QTest::addColumn<QStringList>("changeAsked");
        QTest::addColumn<QStringList>("signals_");
        QTest::addColumn<bool>("hasPasswordAfter");

        const QString fallback = defaultContainerPassword();
        const auto set = [](const QString &password) {
            return PresenterRequest([password](ContainerPresenter &p) { p.setPassword(password); });
        };
        const auto unset = [](const QString &password) {
            return PresenterRequest([password](ContainerPresenter &p) { p.unsetPassword(password); });
        };
        const auto change = [](const QString &current, const QString &next) {
            return PresenterRequest([current, next](ContainerPresenter &p) { p.changePassword(current, next); });
        };
        QTest::newRow("a first password")
            << false << set("Abcde1"_s) << true << false << QStringList({fallback, "Abcde1"_s})
            << QStringList({"busy"_s, "set"_s, "idle"_s}) << true;
        // Guards against a length limit on the way: the container must receive all 10000
        // characters.
        QTest::newRow("a first password of 10000 characters, whole")
            << false << set(longPassword(10000)) << true << false << QStringList({fallback, longPassword(10000)})
            << QStringList({"busy"_s, "set"_s, "idle"_s}) << true;
        // Setting is only for a container without a password. With one in place the request ends
        // as "currentInvalid" and the old password stays.
        QTest::newRow("a first password over one already set")
            << true << set("Abcde1"_s) << true << false << QStringList() << QStringList({"currentInvalid"_s}) << true;
        QTest::newRow("an empty first password")
            << false << set(QString()) << true << false << QStringList() << QStringList({"newInvalid"_s}) << false;
        // The wanted state already holds, so success is reported without a call, even though the
        // password given was never the current one.
        QTest::newRow("removing a password never set")
            << false << unset("Abcde1"_s) << true << false << QStringList() << QStringList({"unset"_s}) << false;
        QTest::newRow("removing the password")
            << true << unset("Abcde1"_s) << true << false << QStringList({"Abcde1"_s, fallback})
            << QStringList({"busy"_s, "unset"_s, "idle"_s}) << false;
        QTest::newRow("changing it") << true << change("Abcde1"_s, "ЖжЖ1ab"_s) << true << false
                                     << QStringList({"Abcde1"_s, "ЖжЖ1ab"_s})
                                     << QStringList({"busy"_s, "set"_s, "idle"_s}) << true;
        // The outcome goes by the new password and not by the method called: a change to the
        // default one ends as "unset", with hasPassword() false, just like a removal.
        QTest::newRow("changing it to the default password")
            << true << change("Abcde1"_s, fallback) << true << false << QStringList({"Abcde1"_s, fallback})
            << QStringList({"busy"_s, "unset"_s, "idle"_s}) << false;
        // A refusal does not say why, so the presenter then checks the current password. It does
        // not open here, which gives "currentInvalid"; in the next row it does, which gives
        // "changeFailed".
        QTest::newRow("a change refused under a wrong current password")
            << true << change("Wrong1"_s, "Abcde2"_s) << false << false << QStringList({"Wrong1"_s, "Abcde2"_s})
            << QStringList({"busy"_s, "currentInvalid"_s, "idle"_s}) << true;
        QTest::newRow("a change refused under the right current password")
            << true << change("Abcde1"_s, "Abcde2"_s) << false << true << QStringList({"Abcde1"_s, "Abcde2"_s})
            << QStringList({"busy"_s, "changeFailed"_s, "idle"_s}) << true;
        // QStringLiteral takes its length from the array, so the NUL does not end the text: three
        // plain characters, a mark, the NUL, "x" and another mark make seven, and all seven must
        // arrive.
        QTest::newRow("a password with a NUL and marks of right-to-left text")
            << false << set(QStringLiteral("Ab1\u200F\u0000x\u202E")) << true << false
            << QStringList({fallback, QStringLiteral("Ab1\u200F\u0000x\u202E")})
            << QStringList({"busy"_s, "set"_s, "idle"_s}) << true;
    }
    // Plays one row: bring the presenter to the starting state, set the answers, make the request,
    // then compare the signals, the final state and the call that reached the container.
    void passwordRequests()
    {
        QFETCH(bool, hasPassword);
        QFETCH(PresenterRequest, request);
        QFETCH(bool, changed);
        QFETCH(bool, currentOpens);
        QFETCH(QStringList, changeAsked);
        QFETCH(QStringList, signals_);
        QFETCH(bool, hasPasswordAfter);
        PresenterKit kit;
        // Answers the check made while the presenter gets ready, so a row with hasPassword true
        // needs the default password to fail.
        kit.tellDefaultPassword(!hasPassword);
        ContainerPresenter presenter;
        QTRY_VERIFY(presenter.ready());
        kit.container->tell("changePassword"_s, {changed});
        // Replaces the earlier answer for the check that follows a refusal. It must come after the
        // presenter is ready, or it would decide hasPassword() at the start instead.
        kit.tellDefaultPassword(currentOpens);
        PresenterTrace trace(presenter);

        request(presenter);
        QTRY_COMPARE(trace.words, signals_);
        // The wait above ends as soon as the words match. Settling, handling the queued events and
        // comparing again shows that nothing more was signalled afterwards.
        kit.kit.settle();
        QCoreApplication::processEvents();
        QCOMPARE(trace.words, signals_);
        QCOMPARE(presenter.hasPassword(), hasPasswordAfter);
        QVERIFY(!presenter.busy());
        const auto asked = kit.container->calls("changePassword"_s);
        // One request may reach the container at most once; a retry or a doubled call would fail
        // here even if the signals looked right.
        QCOMPARE(asked.size(), changeAsked.isEmpty() ? 0 : 1);
        if (!changeAsked.isEmpty())
            QCOMPARE(
                QStringList({asked.first().arguments.value(0).toString(), asked.first().arguments.value(1).toString()}),
                changeAsked);
    }

    // The event loop does not turn between the two requests, so the first is still under way when
    // the second comes. The second must leave only a warning: no signal of its own, no call, and
    // no effect on the first one's result.
    void aSecondChangeWhileBusyIsRefused()
    {
        PresenterKit kit;
        kit.tellDefaultPassword(false);
        ContainerPresenter presenter;
        QTRY_VERIFY(presenter.ready());
        kit.container->tell("changePassword"_s, {true});
        PresenterTrace trace(presenter);
        presenter.changePassword("Abcde1"_s, "Abcde2"_s);
        // The presenter has to be busy by the time the call returns, not when some later event is
        // handled, or a quick second request would slip through.
        QVERIFY(presenter.busy());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("changePassword.*unable to operate: busy$"_s));
        presenter.changePassword("Abcde1"_s, "Abcde3"_s);
        QTRY_VERIFY(!presenter.busy());
        kit.kit.settle();
        QCoreApplication::processEvents();
        QCOMPARE(trace.words, QStringList({"busy"_s, "set"_s, "idle"_s}));
        QCOMPARE(kit.container->callCount("changePassword"_s), 1);
    }

    // Destroys the presenter between its request and the answer, and then looks for any work that
    // the answer still sets off.
    void anAnswerAfterThePresenterWentIsDropped()
    {
        PresenterKit kit;
        kit.tellDefaultPassword(true);
        auto presenter = std::make_unique<ContainerPresenter>();
        QTRY_VERIFY(presenter->ready());
        // A refusal is told because it is the answer with a consequence: a living presenter would
        // go on to check the current password. After a success there would be no such call to look
        // for.
        kit.container->tell("changePassword"_s, {false});
        {
            // The request and the destruction both happen while the gate is alive; it goes at the
            // closing brace, before the kit settles.
            WorkerGate gate(kit.kit);
            presenter->setPassword("Abcde1"_s);
            presenter.reset();
        }
        kit.kit.settle();
        // The one call is the check made to become ready, so a count of 2 would mean that the
        // refusal was still acted on.
        QCoreApplication::processEvents();
        // The refusal would have asked for the check of the current password.
        QCOMPARE(kit.container->callCount("isContainerPasswordValid"_s), 1);
    }

    void keyResultsReachTheAskerAlone_data()
    {
        // The answer is held in a QVariant because the two requests get different types: bytes for
        // an export, a result value for an import. Empty bytes stand for a refused export.
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<QVariant>("told");
        QTest::addColumn<QStringList>("askerHears");
        QTest::newRow("an export") << true << QVariant(QByteArray("sealed keys")) << QStringList({"exported"_s});
        QTest::newRow("an export the core refused") << true << QVariant(QByteArray()) << QStringList({"exportError"_s});
        QTest::newRow("an import") << false << QVariant::fromValue(CoreApi::KeysImportResult::Ok)
                                   << QStringList({"imported"_s});
        QTest::newRow("an import under a wrong backup password")
            << false << QVariant::fromValue(CoreApi::KeysImportResult::PasswordMismatch)
            << QStringList({"importError: The password does not match"_s});
    }
    // Two presenters share the same services, and only the one that asked may hear the result. The
    // other's trace must stay empty, or a second screen would report a backup it never asked for.
    void keyResultsReachTheAskerAlone()
    {
        QFETCH(bool, exporting);
        QFETCH(QVariant, told);
        QFETCH(QStringList, askerHears);
        PresenterKit kit;
        kit.tellDefaultPassword(true);
        // Neither presenter is waited on until ready: unlike the password requests, the key
        // requests have to work before that. The traces do not record readyChanged, so becoming
        // ready later adds no word.
        ContainerPresenter asker;
        ContainerPresenter other;
        PresenterTrace askerTrace(asker);
        PresenterTrace otherTrace(other);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("keys.backup"_s);
        if (exporting) {
            kit.accounts->tell("exportKeysAndChatsHorizonsIntoEncryptedData"_s, {told});
            asker.exportKeys(QUrl::fromLocalFile(path), "Abcde1"_s);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("sealed keys") == 11);
            file.close();
            kit.accounts->tell("importKeyPairsAndChatsHorizons"_s, {told});
            asker.importKeys(QUrl::fromLocalFile(path), "Abcde1"_s);
        }
        QTRY_COMPARE(askerTrace.words, askerHears);
        kit.kit.settle();
        QCoreApplication::processEvents();
        QCOMPARE(askerTrace.words, askerHears);
        QCOMPARE(otherTrace.words, QStringList());
        // The core must get the bytes of the file, not its path. value(0) yields an empty default
        // if no call was made, so a missing call fails the comparison instead of reading past the
        // end of the list.
        if (!exporting)
            QCOMPARE(kit.accounts->calls("importKeyPairsAndChatsHorizons"_s).value(0).arguments.value(0).toByteArray(),
                     QByteArray("sealed keys"));
    }

    // Of the texts an import can end with, only a wrong backup password lets the screen ask for another one.
    void onlyAWrongBackupPasswordIsTriedAgain_data()
    {
        // The result goes through the table as a plain number and is cast back to its type where
        // the fake is told.
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("again");
        QTest::newRow("wrong password") << int(CoreApi::KeysImportResult::PasswordMismatch) << true;
        QTest::newRow("version") << int(CoreApi::KeysImportResult::VersionNotSupported) << false;
        QTest::newRow("another account") << int(CoreApi::KeysImportResult::AccountMismatch) << false;
        QTest::newRow("corrupted") << int(CoreApi::KeysImportResult::DataCorrupted) << false;
        QTest::newRow("internal") << int(CoreApi::KeysImportResult::InternalError) << false;
    }
    void onlyAWrongBackupPasswordIsTriedAgain()
    {
        QFETCH(int, result);
        QFETCH(bool, again);
        PresenterKit kit;
        kit.tellDefaultPassword(true);
        ContainerPresenter presenter;
        QSignalSpy errors(&presenter, &ContainerPresenter::keysImportError);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("keys.backup"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("sealed keys") == 11);
        file.close();
        kit.accounts->tell("importKeyPairsAndChatsHorizons"_s,
                           {QVariant::fromValue(CoreApi::KeysImportResult(result))});
        presenter.importKeys(QUrl::fromLocalFile(path), "Abcde1"_s);
        QTRY_COMPARE(errors.count(), 1);
        // The signal carries nothing but a text, so the presenter has to recognise the wrong
        // password by that text. Rewording the message means keeping this question in step with
        // it.
        QCOMPARE(presenter.isImportPasswordMismatch(errors.first().first().toString()), again);
        // A text that comes from the presenter's own look at the file must not be taken for a
        // wrong password either.
        QVERIFY(!presenter.isImportPasswordMismatch("File error."_s));
    }

    // The last column parts the failures found beforehand, where the core must not be called, from
    // those that the core itself reports.
    void importReadsOnlyASmallRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<bool>("reachesTheCore");
        QTest::newRow("a missing file") << "missing"_s
                                        << "importError: File error."_s << false;
        QTest::newRow("a directory") << "directory"_s
                                     << "importError: File error."_s << false;
        // Opening a FIFO for reading normally blocks until somebody writes to it, so a presenter
        // that simply opened the path could hang here.
        QTest::newRow("a FIFO, never waited on") << "fifo"_s
                                                 << "importError: File error."_s << false;
        QTest::newRow("2 MiB") << "2MiB"_s
                               << "importError: File error."_s << false;
        // Pins the limit together with the row for exactly 1 MiB: 1048577 bytes are refused, while
        // 1048576 go on to the core.
        QTest::newRow("one byte over 1 MiB") << "1MiB+1"_s
                                             << "importError: File error."_s << false;
        QTest::newRow("not a local file") << "remote"_s
                                          << "importError: File error."_s << false;
        // "Data is corrupted." is the answer told to the fake, so hearing it shows that the file
        // got past the size check.
        QTest::newRow("exactly 1 MiB of junk") << "1MiB"_s
                                               << "importError: Data is corrupted."_s << true;
        // An empty file is no file error, yet the core is not called; the import ends with the
        // internal error instead.
        QTest::newRow("an empty file: nothing for the core") << "empty"_s
                                                             << "importError: Internal error."_s << false;
    }
    void importReadsOnlyASmallRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, heard);
        QFETCH(bool, reachesTheCore);
        PresenterKit kit;
        kit.tellDefaultPassword(true);
        // Told for every row, though only a file that reaches the core brings it out.
        kit.accounts->tell("importKeyPairsAndChatsHorizons"_s,
                           {QVariant::fromValue(CoreApi::KeysImportResult::DataCorrupted)});
        ContainerPresenter presenter;
        PresenterTrace trace(presenter);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("backup"_s);
        // True only if the file opened and took every byte. The file closes as the lambda returns,
        // so its content is on disk before the presenter looks; a size of 0 leaves an empty file
        // and still counts as success.
        const auto write = [&path](qint64 size) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(QByteArray(int(size), 'j')) == size;
        };
        // The kind "missing" matches no branch below, so this address then points at a path where
        // nothing was created.
        QUrl url = QUrl::fromLocalFile(path);
        if (kind == "directory"_s)
            QVERIFY(QDir(folder.path()).mkdir("backup"_s));
        else if (kind == "fifo"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "2MiB"_s)
            QVERIFY(write(2 << 20));
        else if (kind == "1MiB+1"_s)
            QVERIFY(write((1 << 20) + 1));
        else if (kind == "1MiB"_s)
            QVERIFY(write(1 << 20));
        else if (kind == "empty"_s)
            QVERIFY(write(0));
        else if (kind == "remote"_s)
            url = QUrl("https://example.invalid/backup"_s);

        presenter.importKeys(url, "Abcde1"_s);
        QTRY_COMPARE(trace.words, QStringList({heard}));
        kit.kit.settle();
        // Counted after settling, so that a call still on its way when the error was heard would
        // be seen too.
        QCOMPARE(kit.accounts->callCount("importKeyPairsAndChatsHorizons"_s), reachesTheCore ? 1 : 0);
    }

    // The presenter is not waited on until ready, and the count is read straight after the call,
    // so the request has to reach the core at once.
    void deletingTheContainerAsksTheCore()
    {
        PresenterKit kit;
        ContainerPresenter presenter;
        presenter.deleteContainer();
        QCOMPARE(kit.core.deletions, 1);
    }
};

// The unlock screen's object: the texts of the open's results, and answers that come too late.
class TstOpenContainerModel : public QObject
{
    Q_OBJECT

private slots:
    // Values 0 to 4 have fixed texts. Beyond them the number is added, so 5 reads "Unknown
    // container error (5)", and a value outside the known ones still gives the user something to
    // report.
    void resultTexts_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("opened") << 0 << QString();
        QTest::newRow("already opening") << 1 << "Container opening is already in progress"_s;
        QTest::newRow("already open") << 2 << "The container is already opened"_s;
        QTest::newRow("wrong password") << 3 << "Invalid container password"_s;
        QTest::newRow("any other failure") << 4 << "Unknown container error"_s;
        QTest::newRow("the manager not up") << 5 << "Unknown container error (5)"_s;
        QTest::newRow("a value the core never gave") << -1 << "Unknown container error (-1)"_s;
    }
    // Follows the message through one request: an old text, cleared by the request, then the text
    // of the result. A wrong password makes two changes; a successful open leaves the message
    // empty and makes one.
    void resultTexts()
    {
        QFETCH(int, result);
        QFETCH(QString, text);
        PresenterKit kit;
        kit.container->tell("openContainer"_s, {QVariant::fromValue(CoreApi::OpenContainerResult(result))});
        OpenContainerModel model;
        // Set before the spy is attached, so this change is not counted, and there is something
        // for the request to clear.
        model.setErrorMessage("an earlier refusal"_s);
        QSignalSpy changes(&model, &OpenContainerModel::errorMessageChanged);
        model.openContainer("Abcde1"_s);
        // Cleared by the request itself.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(model.errorMessage(), QString());
        kit.kit.settle();
        QTRY_COMPARE(model.errorMessage(), text);
        QCOMPARE(changes.count(), text.isEmpty() ? 1 : 2);
        // Only the refused password is told as such; the screen gives the other texts as they are.
        QCOMPARE(model.passwordRefused(), result == 3);
        QCOMPARE(kit.container->calls("openContainer"_s).value(0).arguments.value(0).toString(), "Abcde1"_s);
    }

    // The unlock must not trim, cut or check a password in any way: short, very long, non-Latin
    // and odd ones all have to reach the container as typed.
    void aPasswordArrivesWhole_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("5 characters") << "Abc1d"_s;
        QTest::newRow("33 characters") << QString(33, QLatin1Char('x'));
        QTest::newRow("10000 characters") << longPassword(10000);
        QTest::newRow("Cyrillic") << "ЖжЖ1ab"_s;
        QTest::newRow("a NUL inside") << QStringLiteral("ab\u0000cd");
        QTest::newRow("right-to-left marks") << QStringLiteral("\u200Fab\u202Ecd");
    }
    void aPasswordArrivesWhole()
    {
        QFETCH(QString, password);
        PresenterKit kit;
        // A refusal is told because it leaves a text to wait for; after a success the message
        // would stay empty, and nothing would mark the end.
        kit.container->tell("openContainer"_s, {QVariant::fromValue(CoreApi::WrongPass)});
        OpenContainerModel model;
        model.openContainer(password);
        QTRY_COMPARE(model.errorMessage(), "Invalid container password"_s);
        QCOMPARE(kit.container->calls("openContainer"_s).value(0).arguments.value(0).toString(), password);
    }

    // Two models ask and one is destroyed before the answers are let go. The destroyed one can no
    // longer be looked at, so the test waits on the one that stayed: its text shows that answers
    // were delivered and that it still got its own.
    void aResultAfterTheScreenWentChangesNothing()
    {
        PresenterKit kit;
        kit.container->hold("openContainer"_s);
        auto model = std::make_unique<OpenContainerModel>();
        OpenContainerModel staying;
        model->openContainer("Abcde1"_s);
        staying.openContainer("Abcde2"_s);
        // Both calls must have reached the fake before the model goes; otherwise its request might
        // not be among the two held answers released below.
        QTRY_COMPARE(kit.container->callCount("openContainer"_s), 2);
        model.reset();
        QCOMPARE(kit.container->releaseHeld("openContainer"_s, {QVariant::fromValue(CoreApi::WrongPass)}), 2);
        QTRY_COMPARE(staying.errorMessage(), "Invalid container password"_s);
    }
};

// The moc include at the end has to stay below both classes: a class with Q_OBJECT defined in a
// .cpp file gets its meta-object code from there, and that code needs the full definitions.
ZORBEL_TEST(TstContainerPresenter)
ZORBEL_TEST(TstOpenContainerModel)
#include "tst_container_presenter.moc"
