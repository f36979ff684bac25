/*
 * Covers how the chats controller starts and stops, and how its signals get from the core's thread
 * to the application's. One test builds controllers with a single service replaced and expects the
 * start to fail on just that check. Another takes the core's own controller down and up again and
 * compares what the messages model announces with what the application receives. The last walks
 * the API's meta-object, invokes each signal on the core's thread with generated values and
 * compares them, as text, with what a queued receiver recorded. The core is shared, so a test that
 * takes its controller down has to bring it up again.
 */
#include "core_log_capture.h"
#include "fake_contact_id_hash_converter.h"
#include "stderr_capture.h"
#include "test_registry.h"
#include "tst_chats_session.h"

#include "core/controllers/chatscontroller.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/calls/call_model.h"
#include "core/models/chats/chatsmodel.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/state_dispatcher.h"
#include "core/storages/storage_packer.h"
#include "core/storages/storage_restorer.h"

#include <QSqlDatabase>
#include <QtTest>

#include <atomic>
#include <cstring>

using zorbel::test::ChatsSession;
using zorbel::test::ServiceCoreFixture;

namespace {

// The controller's dependencies in the order its initialization checks them.
enum Dependency : int {
    // The values start at 0 without gaps, because they also index the names in
    // initializationChecks_data, whose loop runs from Contacts to Restorer. A new dependency goes
    // inside that range, with its name in the same position.
    Contacts,
    ContactIdConverter,
    Chats,
    Messages,
    Container,
    Calls,
    Packer,
    Restorer,
};

// The core's own services, or one of them replaced by nothing or by an instance never initialized.
struct Dependencies
{
    // In the core, the contacts model and the converter are one object seen through two
    // interfaces. They are held apart here so that either can be replaced alone.
    std::shared_ptr<ContactsModelInterface> contacts;
    std::shared_ptr<ContactIdHashConverterInterface> converter;
    std::shared_ptr<ChatsModelInterface> chats;
    std::shared_ptr<UserMessagesModelInterface> messages;
    std::shared_ptr<CryptoContainerInterface> container;
    std::shared_ptr<CallHistoryInterface> callModel;
    std::shared_ptr<StoragePackerInterface> packer;
    std::shared_ptr<StorageRestorerInterface> restorer;

    // Changes one member and leaves the other seven as they are: missing puts in a null pointer,
    // otherwise a newly built object goes in. The two cases fail different checks of the
    // controller.
    void replace(Dependency which, bool missing)
    {
        // Made on this thread with no dependencies of their own: none of them is ever initialized.
        switch (which) {
        case Contacts:
            contacts = missing ? nullptr
                               : std::make_shared<ContactsModel>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                 nullptr, nullptr, nullptr);
            break;
        case ContactIdConverter:
            converter = missing ? nullptr : std::make_shared<FakeContactIdHashConverter>();
            break;
        case Chats:
            chats = missing
                ? nullptr
                : std::make_shared<ChatsModel>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            break;
        case Messages:
            messages = missing
                ? nullptr
                : std::make_shared<UserMessagesModel>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, LazyPtr<ChatInfoInterface>(), nullptr);
            break;
        case Container:
            container = missing ? nullptr : std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, QString());
            break;
        case Calls:
            callModel = missing
                ? nullptr
                : std::make_shared<::CallModel>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            break;
        case Packer:
            // A default QSqlDatabase is not a valid connection. That is enough here, as the
            // controller should turn the packer down before it is asked to pack.
            packer = missing ? nullptr : std::make_shared<StoragePacker>(nullptr, QSqlDatabase());
            break;
        case Restorer:
            restorer = missing ? nullptr : std::make_shared<StorageRestorer>(nullptr, QSqlDatabase());
            break;
        }
    }
};

// Every argument a signal of the chats API carries, queued to the application's thread.
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    // Keyed by the signal's full signature, with the arguments as text in their order. A signal
    // that arrives twice overwrites its entry, so the size counts distinct signals and not
    // deliveries.
    QHash<QByteArray, QStringList> received;

public slots:
    // One overload for each parameter list the API's signals use. The test finds them by text,
    // "take(" plus the signal's type names, so types must be spelled here as the signals spell
    // them. A signal with a new parameter list needs another overload.
    void take() { record({}); }
    void take(qlonglong a) { record({QString::number(a)}); }
    void take(qlonglong a, qlonglong b) { record({QString::number(a), QString::number(b)}); }
    void take(qlonglong a, QList<qint64> b) { record({QString::number(a), list(b)}); }
    void take(QList<qint64> a) { record({list(a)}); }
    void take(qlonglong a, qlonglong b, int c, QList<qint64> d)
    {
        record({QString::number(a), QString::number(b), QString::number(c), list(d)});
    }
    // A qint8 is promoted to int by QString::number, so -4 is written as "-4" and not as a
    // character.
    void take(qlonglong a, qlonglong b, qint8 c)
    {
        record({QString::number(a), QString::number(b), QString::number(c)});
    }
    void take(qlonglong a, qlonglong b, bool c) { record({QString::number(a), QString::number(b), flag(c)}); }
    void take(qlonglong a, qlonglong b, qlonglong c, bool d)
    {
        record({QString::number(a), QString::number(b), QString::number(c), flag(d)});
    }
    void take(int a) { record({QString::number(a)}); }
    void take(qint8 a) { record({QString::number(a)}); }
    // The draft's fields are joined without separators, so the values made in Argument::make come
    // out as "draft19{}", the text noted there.
    void take(qlonglong a, const CoreApi::ChatDraftV2 &b)
    {
        record({QString::number(a),
                b.text + QString::number(b.type) + QString::number(b.messageId) + QString::fromUtf8(b.textEntities)});
    }
    void take(qlonglong a, qlonglong b, CoreApi::ChatActivity c)
    {
        record({QString::number(a), QString::number(b), QString::number(int(c))});
    }
    void take(qlonglong a, qint8 b, CoreApi::ResizeDownloadingResult c)
    {
        record({QString::number(a), QString::number(b), QString::number(int(c))});
    }
    // Enums are recorded by their number, which lets one helper serve all the pairs of an id and a
    // result.
    void take(qlonglong a, CoreApi::ChatScreenshonTakenResult b) { pair(a, int(b)); }
    void take(qlonglong a, CoreApi::NewChatResult b) { pair(a, int(b)); }
    void take(qlonglong a, CoreApi::DeleteChatResult b) { pair(a, int(b)); }
    void take(qlonglong a, CoreApi::CloseChatResult b) { pair(a, int(b)); }
    void take(qlonglong a, CoreApi::LeaveChatResult b) { pair(a, int(b)); }
    void take(qlonglong a, CoreApi::UpdateChatResult b) { pair(a, int(b)); }
    void take(qlonglong a, CoreApi::SetAdminResult b) { pair(a, int(b)); }
    void take(qlonglong a, CoreApi::ChatMemberRole b) { pair(a, int(b)); }
    void take(qlonglong a, qlonglong b, CoreApi::ChatMemberRole c)
    {
        record({QString::number(a), QString::number(b), QString::number(int(c))});
    }
    void take(CoreApi::SendBackupResult a) { record({QString::number(int(a))}); }
    void take(CoreApi::RestoreBackupResult a) { record({QString::number(int(a))}); }

private:
    // Has to give the same form as the text in Argument::make, such as "[5,77]" for the values 5
    // and 77. An empty list gives "[]".
    static QString list(const QList<qint64> &values)
    {
        QStringList items;
        for (const qint64 value : values)
            items.append(QString::number(value));
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    void pair(qlonglong a, int b) { record({QString::number(a), QString::number(b)}); }
    void record(const QStringList &arguments)
    {
        // Being on the receiver's own thread is what shows that the signal really was queued. When
        // this fails nothing is stored, and the final count then falls short.
        QVERIFY(QThread::currentThread() == thread());
        // Overloads are shared by many signals, so only the sender tells which one arrived. Qt
        // knows the sender just while the slot runs, so this must be called straight from a slot
        // and not put off.
        received.insert(sender()->metaObject()->method(senderSignalIndex()).methodSignature(), arguments);
    }
};

// A value of the parameter's type for the signal's n-th parameter, and how the recorder writes it.
struct Argument
{
    // The type id has to stay with the data, since QMetaType needs it to destroy the value
    // correctly.
    int type = QMetaType::UnknownType;
    void *data = nullptr;
    QString text;

    Argument() = default;
    // The value belongs to this object through a plain pointer. A copy would destroy it a second
    // time.
    Argument(const Argument &) = delete;
    Argument &operator=(const Argument &) = delete;
    ~Argument()
    {
        if (data)
            QMetaType::destroy(type, data);
    }

    // Puts a value of the given type on the heap and notes the text the recorder should produce
    // for it. A type without a branch leaves data null, and the test then fails with the signal's
    // signature, so a new parameter type needs a branch here. Meant to be called once for each
    // object, as an earlier value would not be freed.
    void make(int parameterType, int seed)
    {
        type = parameterType;
        if (type == QMetaType::LongLong) {
            // The seed sets values apart: 1 gives 1001 and 2 gives 1002, so swapped or mixed up
            // arguments do not compare equal.
            const qlonglong value = 1000 + seed;
            data = QMetaType::create(type, &value);
            text = QString::number(value);
        } else if (type == QMetaType::Int) {
            const int value = 20 + seed;
            data = QMetaType::create(type, &value);
            text = QString::number(value);
        } else if (type == QMetaType::Bool) {
            // True and not false, so that an argument reset to its default on the way would be
            // noticed.
            const bool value = true;
            data = QMetaType::create(type, &value);
            text = QStringLiteral("true");
        } else if (type == QMetaType::SChar) {
            // A negative value shows a sign lost on the way. The text is taken after narrowing:
            // should the seed reach 126, -129 wraps to 127 in both the value and the text, and the
            // comparison still holds.
            const qint8 value = qint8(-3 - seed);
            data = QMetaType::create(type, &value);
            text = QString::number(value);
        } else if (type == qMetaTypeId<QList<qint64>>()) {
            const QList<qint64> value {seed, 77};
            data = QMetaType::create(type, &value);
            text = QStringLiteral("[%1,77]").arg(seed);
        } else if (type == qMetaTypeId<CoreApi::ChatDraftV2>()) {
            const CoreApi::ChatDraftV2 value {QStringLiteral("draft"), 1, 9, QByteArrayLiteral("{}")};
            data = QMetaType::create(type, &value);
            text = QStringLiteral("draft19{}");
        } else if (QMetaType::typeFlags(type) & QMetaType::IsEnumeration) {
            // Not the zero value, so a default-made argument on the way would show.
            data = QMetaType::create(type);
            // The value is written byte for byte, so its width must match the enum's: four bytes
            // written into a two-byte enum would run past its end. Enums that come here therefore
            // have to be two or four bytes wide.
            const int size = QMetaType::sizeOf(type);
            const qint32 value = 2;
            if (size == 2) {
                const quint16 shortValue = 2;
                std::memcpy(data, &shortValue, 2);
            } else {
                std::memcpy(data, &value, 4);
            }
            text = QStringLiteral("2");
        }
    }

    // QGenericArgument keeps just the two pointers. The type name's bytes and this object must
    // both live until the invoke is over, which is why the test holds them in locals around the
    // call.
    QGenericArgument generic(const QByteArray &typeName) const { return QGenericArgument(typeName.constData(), data); }
};

} // namespace

// The chats controller's initialization, de-initialization and the way its signals travel.
class TstChatsControllerLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        fixture_ = ServiceCoreFixture::instance();
        QVERIFY2(fixture_, qPrintable(ServiceCoreFixture::failure()));
        // Comes before the members are read and checked, so that the tests start from a core whose
        // services are up.
        QVERIFY(zorbel::test::awaitContainerServices(*fixture_));
        const CoreStorages &storages = fixture_->core()->storages();
        core_.contacts = fixture_->member<ContactsModelInterface>("contactsModel_");
        core_.converter = fixture_->member<ContactIdHashConverterInterface>("contactsModel_");
        core_.chats = fixture_->member<ChatsModelInterface>("chatsModel_");
        core_.messages = fixture_->member<UserMessagesModelInterface>("chatsMessagesModel_");
        core_.container = fixture_->member<CryptoContainerInterface>("cryptoContainer_");
        core_.callModel = fixture_->member<CallHistoryInterface>("callModel_");
        core_.packer = storages.packer;
        core_.restorer = storages.restorer;
        QVERIFY(core_.contacts && core_.converter && core_.chats && core_.messages && core_.container && core_.callModel
                && core_.packer && core_.restorer);
        // The real services have to be initialized themselves. Otherwise a check other than the
        // one under test could be the first to fail.
        QVERIFY(core_.chats->isInitialized() && core_.callModel->isInitialized());
    }

    // Each check in turn: the first dependency that is missing or not initialized fails its check
    // and the controller connects to nothing.
    void initializationChecks_data()
    {
        QTest::addColumn<int>("dependency");
        QTest::addColumn<bool>("missing");
        const char *const names[] = {"contacts model", "contact id converter", "chats model", "messages model",
                                     "container",      "call model",           "packer",      "restorer"};
        // Eight dependencies in two states each give 16 rows, such as "packer missing" and "packer
        // not initialized".
        for (int dependency = Contacts; dependency <= Restorer; ++dependency) {
            QTest::addRow("%s missing", names[dependency]) << dependency << true;
            QTest::addRow("%s not initialized", names[dependency]) << dependency << false;
        }
    }

    void initializationChecks()
    {
        QFETCH(int, dependency);
        QFETCH(bool, missing);
        // Works on a copy, so core_ still holds the core's own services for the next row.
        Dependencies dependencies = core_;
        dependencies.replace(Dependency(dependency), missing);
        auto controller = std::make_shared<CoreApi::ChatsController>(
            executionThread(), nullptr, nullptr, dependencies.contacts, dependencies.converter, dependencies.chats,
            dependencies.messages, dependencies.container, dependencies.callModel, dependencies.packer,
            dependencies.restorer, fixture_->core()->stateDispatcher());
        // Both spies listen before initialize is called, so a connection made on the way to the
        // failure could not go unseen.
        QSignalSpy lastMessage(controller.get(), &CoreApi::ChatsGeneratedInterface::callbackLastMessageChanged);
        QSignalSpy draft(controller.get(), &CoreApi::ChatsGeneratedInterface::callbackChatDraftChanged);
        bool initialized = true;
        QStringList checks;
        {
            // The inner scope keeps the capture to this one call, and the lines are copied out
            // before it ends.
            StderrCapture stderrCapture;
            initialized = controller->initialize();
            checks = stderrCapture.dcheckLines();
        }
        QVERIFY(!initialized);
        QVERIFY(!controller->isInitialized());
        // Exactly one line is allowed. The seven services left alone have to pass, and a missing
        // one must not go on to be asked whether it is initialized.
        QCOMPARE(checks.size(), 1);
        QVERIFY2(checks.first().endsWith(
                     missing ? QLatin1String("an instance of a dependent core component has not been created")
                             : QLatin1String("an instance of a dependent core component has not been initialized")),
                 qPrintable(checks.first()));
        // The core's models announce; nothing reaches this controller's signals.
        fixture_->onCoreThread([&] {
            // Emitted by the models the controller was given, on the core's thread. Where the
            // replaced service is one of these two, the core's model is still the one that emits.
            emit core_.messages->callbackLastMessageChanged(1, 2);
            emit core_.chats->callbackChatDraftChanged(1, CoreApi::ChatDraftV2());
        });
        QCOMPARE(lastMessage.count(), 0);
        QCOMPARE(draft.count(), 0);

        // Destroyed on its own thread, as the core destroys it, with its one line.
        CoreLogCapture logs;
        fixture_->onCoreThread([&] { controller.reset(); });
        QCOMPARE(logs.holding(QStringLiteral("~ChatsController")).size(), 1);
    }

    // The core's controller taken down and brought up again: each model event reaches the
    // application once, and nothing while it is down.
    void reinitializedControllerAnnouncesOnce()
    {
        ChatsSession *session = ChatsSession::instance();
        QVERIFY2(session, qPrintable(ChatsSession::failure()));
        const auto controller = fixture_->member<CoreApi::ChatsController>("chatsController_");
        QVERIFY(controller && controller->isInitialized());
        // Done before the test connects anything. If deinitialize left the old connections to the
        // models in place, initialize would add a second set, each announcement would arrive
        // twice, and arrived would run ahead of announced.
        controller->deinitialize();
        QVERIFY(controller->initialize());

        // Atomic, because the direct connection counts on whichever thread the model emits from
        // while the test reads on its own. The arrivals need no such care: they are counted on the
        // application's thread, as the comparison in that lambda checks.
        std::atomic<int> announced {0};
        QObject modelContext;
        connect(
            core_.messages.get(), &UserMessagesModelInterface::callbackLastMessageChanged, &modelContext,
            [&](qlonglong chatId, qlonglong) {
                if (chatId == session->aliceChat())
                    ++announced;
            },
            Qt::DirectConnection);
        int arrived = 0;
        QObject applicationContext;
        connect(controller.get(), &CoreApi::ChatsGeneratedInterface::callbackLastMessageChanged, &applicationContext,
                [&](qlonglong chatId, qlonglong) {
                    QCOMPARE(QThread::currentThread(), thread());
                    if (chatId == session->aliceChat())
                        ++arrived;
                });

        const ChatsSession::Sent sent = session->sendText(session->aliceChat(), QStringLiteral("Once is enough"));
        QCOMPARE(sent.result, CoreApi::SendMessageResult::Ok);
        // bob has it, so whatever alice's models announce of its way has been announced.
        QVERIFY(!session->bob().takeMessage(true, zorbel::test::kStallMs, session->bobChat()).isEmpty());
        // Arrivals wait in the event loop and lag behind the announcements, so the comparison is
        // retried while events run. The next check rules out 0 being equal to 0, and the extra
        // round of events lets a surplus arrival that is already posted come in before the counts
        // are compared again.
        QTRY_COMPARE(arrived, announced.load());
        QVERIFY(announced.load() >= 1);
        QCoreApplication::processEvents();
        QCOMPARE(arrived, announced.load());

        controller->deinitialize();
        const int before = arrived;
        // The model speaks up by hand while the controller is down. Processing events gives a
        // leftover connection the chance to deliver, so an unchanged count means there is none.
        fixture_->onCoreThread([&] { emit core_.messages->callbackLastMessageChanged(session->aliceChat(), 1); });
        QCoreApplication::processEvents();
        QCOMPARE(arrived, before);
        // The core's own controller must be running again for the tests that follow on the same
        // core.
        QVERIFY(controller->initialize());
    }

    // Every signal of the chats API reaches a receiver on another thread with its arguments: each
    // type it carries is known to the meta-type system by the name the signal gives it.
    void everySignalReachesAQueuedReceiver()
    {
        const auto controller = fixture_->member<CoreApi::ChatsController>("chatsController_");
        QVERIFY(controller);
        const QMetaObject &api = CoreApi::ChatsGeneratedInterface::staticMetaObject;
        SignalRecorder recorder;
        QHash<QByteArray, QStringList> sent;
        QList<QMetaMethod> signalsOfApi;
        // Starting at the offset leaves out the signals inherited from QObject, such as destroyed.
        for (int index = api.methodOffset(); index < api.methodCount(); ++index) {
            const QMetaMethod signal = api.method(index);
            if (signal.methodType() == QMetaMethod::Signal)
                signalsOfApi.append(signal);
        }
        // A signal added to or taken from the API stops the test here. The number is to be changed
        // along with the recorder's overloads and the types that Argument::make knows.
        QCOMPARE(signalsOfApi.size(), 68);
        for (const QMetaMethod &signal : qAsConst(signalsOfApi)) {
            // The parameter types spell the slot's signature: a signal with two ids looks for
            // "take(qlonglong,qlonglong)", and one without parameters for "take()".
            const QByteArray slotSignature = "take(" + signal.parameterTypes().join(',') + ')';
            const int slotIndex = recorder.metaObject()->indexOfSlot(slotSignature.constData());
            QVERIFY2(slotIndex >= 0, slotSignature.constData());
            // A queued connection copies the arguments into an event, for which Qt looks up each
            // parameter type by its name. A type it cannot find makes the connect fail.
            QVERIFY2(connect(controller.get(), signal, &recorder, recorder.metaObject()->method(slotIndex),
                             Qt::QueuedConnection),
                     signal.methodSignature().constData());
        }
        // Runs on through all the signals, so numbers also differ from one signal to the next.
        int seed = 0;
        for (const QMetaMethod &signal : qAsConst(signalsOfApi)) {
            // Four is the longest parameter list among the recorder's slots. A signal with a fifth
            // parameter would need a larger array and one more argument in the invoke below.
            Argument arguments[4];
            QStringList texts;
            for (int n = 0; n < signal.parameterCount(); ++n) {
                QVERIFY2(signal.parameterType(n) != QMetaType::UnknownType, signal.methodSignature().constData());
                arguments[n].make(signal.parameterType(n), ++seed);
                QVERIFY2(arguments[n].data, signal.methodSignature().constData());
                texts.append(arguments[n].text);
            }
            sent.insert(signal.methodSignature(), texts);
            const QList<QByteArray> names = signal.parameterTypes();
            bool invoked = false;
            fixture_->onCoreThread([&] {
                // The invoke is direct, so the signal is emitted right here on the core's thread,
                // and the only queued step is the connection to the recorder. Places beyond the
                // signal's own parameters get an empty argument, which invoke takes as absent.
                invoked = signal.invoke(controller.get(), Qt::DirectConnection,
                                        names.size() > 0 ? arguments[0].generic(names.at(0)) : QGenericArgument(),
                                        names.size() > 1 ? arguments[1].generic(names.at(1)) : QGenericArgument(),
                                        names.size() > 2 ? arguments[2].generic(names.at(2)) : QGenericArgument(),
                                        names.size() > 3 ? arguments[3].generic(names.at(3)) : QGenericArgument());
            });
            QVERIFY2(invoked, signal.methodSignature().constData());
        }
        // Deliveries come through this thread's event loop. The sizes match only once each
        // signature has arrived, and after that the arguments are compared signal by signal.
        QTRY_COMPARE(recorder.received.size(), signalsOfApi.size());
        for (auto it = sent.cbegin(); it != sent.cend(); ++it)
            QCOMPARE(recorder.received.value(it.key()), it.value());
    }

private:
    std::shared_ptr<CoreThread> executionThread() const
    {
        // Given to the controllers that initializationChecks builds, so they work with the same
        // thread as the core's services.
        return fixture_->core()->threadPool()->thread(CoreThreadPool::CoreExecutionThread);
    }

    // Borrowed from ServiceCoreFixture::instance() and not deleted here.
    ServiceCoreFixture *fixture_ = nullptr;
    // Set once in initTestCase. It shares ownership of the core's services for as long as this
    // object lives.
    Dependencies core_;
};

ZORBEL_TEST(TstChatsControllerLifecycle)
#include "tst_chats_controller_lifecycle.moc"
