/*
 * Checks how C++ types appear to QML by compiling small QML texts in fresh engines and reading the
 * resulting objects back through their properties. The first test class registers its own sample
 * rows once, then tries each kind of row: creatable, uncreatable, namespace, per-engine singleton
 * and shared singleton. The second does the same for the application's types but registers nothing
 * itself, so those rows must be in place before its first engine imports the project module. QML
 * type registration is process-wide, which is why engines made later see the rows. Objects made
 * from QML are held by the test and must be destroyed before their engine.
 */
#include "links/app_link_service.h"
#include "presenters/tray_presenter.h"
#include "qmlhost/qml_registration.h"
#include "qmlhost/share_helper.h"
#include "services/account_service.h"
#include "services/container_service.h"
#include "services/registration_service.h"
#include "services/statistic_service.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"
#include "test_registry.h"
#include "text_literal.h"
#include "theme/design.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

namespace registration_test {

// The sample rows live under a URI of their own, apart from the application's modules, and
// create() imports it by default as version 1.0.
constexpr char kTestModule[] = "com.desktop.registrationtest";

// Stands for a type QML may instantiate; the 7 from number() is read back as a property to show
// that the real C++ object was made.
class Gadgetless : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int number READ number CONSTANT)

public:
    // QML creates an object without constructor arguments, so the parent needs its default.
    explicit Gadgetless(QObject *parent = nullptr) : QObject(parent) { }
    int number() const { return 7; }
};

// QML may not make one of these, yet it can still read the enum through the type's name. Plain is
// 3 rather than 0 so that it differs from an int property that was never set.
class Record : public QObject
{
    Q_OBJECT

public:
    enum Kind { Plain = 3 };
    Q_ENUM(Kind)
};

namespace Roles {
// Q_NAMESPACE gives the namespace a staticMetaObject, whose address initTestCase() passes to the
// registration; Q_ENUM_NS then puts the keys of Role into it.
Q_NAMESPACE
enum Role { NameRole = 257 };
Q_ENUM_NS(Role)
} // namespace Roles

// The inherited constructors let the factory pass the engine as parent, so each instance is
// deleted along with the engine it was made for.
class PerEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

class Shared : public QObject
{
    Q_OBJECT
};

// The registered lambda reads this pointer when an engine asks for the singleton, not at
// registration, so a test can set it after initTestCase(). Being a QPointer, it turns null once
// the object is deleted, which lets a test see whether an engine destroyed it.
QPointer<Shared> sharedObject;

// The object of the QML text, with QtQml and the module imported; null, with errors, when it fails.
QObject *create(QQmlEngine &engine, const QByteArray &qml, QString *errors = nullptr, const char *module = kTestModule)
{
    // The component is local, but the object it creates outlives it. That object has no parent, so
    // the caller owns it and must delete it before the engine goes.
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQml 2.12\nimport ") + module + " 1.0\n" + qml, QUrl());
    QObject *object = component.create();
    // The errors are copied while the component still exists. On success this stores an empty
    // string, which also clears what an earlier call left there.
    if (errors)
        *errors = component.errorString();
    return object;
}

} // namespace registration_test

using namespace registration_test;

// The registration table's kinds do what the QML side relies on, and the three modules import with
// no type in them yet.
class TstQmlRegistration : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other test functions, so the rows exist before any engine
    // here imports the test module.
    void initTestCase()
    {
        using namespace zorbel::desktop::qml;
        // The reasons given for the uncreatable rows are what QML reports when a text tries to
        // make one; creatableAndUncreatable() looks for the Record reason in the error text.
        registerRows({
            creatable<Gadgetless>(kTestModule, "Gadgetless"),
            uncreatable<Record>(kTestModule, "Record", "Cannot create Record in QML"),
            uncreatableNamespace(kTestModule, "Roles", &Roles::staticMetaObject, "Cannot create Roles in QML"),
            factorySingleton<PerEngine>(kTestModule, "PerEngine",
                                        [](QQmlEngine *engine) { return new PerEngine(engine); }),
            objectSingleton<Shared>(kTestModule, "Shared", [] { return sharedObject.data(); }),
        });
    }

    void modulesImport_data()
    {
        // The column's name and type must match the QFETCH in modulesImport(), which Qt Test runs
        // once for each row below.
        QTest::addColumn<QString>("module");
        QTest::newRow("project") << "com.desktop.project";
        QTest::newRow("project models") << "com.desktop.project.models";
        QTest::newRow("models") << "com.desktop.models";
        QTest::newRow("controls") << "com.desktop.controls";
        QTest::newRow("common") << "com.desktop.common";
        QTest::newRow("target") << "com.desktop.target";
    }

    void modulesImport()
    {
        QFETCH(QString, module);
        QQmlEngine engine;
        // Lets the engine also search the compiled-in resources for modules, in addition to types
        // registered from C++.
        engine.addImportPath(QStringLiteral("qrc:/qml/imports"));
        QQmlComponent component(&engine);
        // A QML document needs a root object, so a bare QtObject follows the imports. For the row
        // "models" the second line reads "import com.desktop.models 1.0"; if that import fails,
        // create() returns null and the component's errors are shown.
        component.setData(
            (QStringLiteral("import QtQml 2.12\nimport ") + module + QStringLiteral(" 1.0\nQtObject {}\n")).toUtf8(),
            QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
    }

    void creatableAndUncreatable()
    {
        QQmlEngine engine;
        std::unique_ptr<QObject> made(create(engine, "Gadgetless {}"));
        QVERIFY(made);
        QCOMPARE(made->property("number").toInt(), 7);

        QString errors;
        std::unique_ptr<QObject> refused(create(engine, "Record {}", &errors));
        QVERIFY(!refused);
        QVERIFY2(errors.contains(QStringLiteral("Cannot create Record in QML")), qPrintable(errors));

        // Enum keys are reached through the type or namespace name, without an instance. An int
        // property starts at 0, so reading 3 and 257 shows that both names were resolved.
        std::unique_ptr<QObject> enums(
            create(engine, "QtObject { property int kind: Record.Plain; property int role: Roles.NameRole }"));
        QVERIFY(enums);
        QCOMPARE(enums->property("kind").toInt(), 3);
        QCOMPARE(enums->property("role").toInt(), 257);
    }

    void factorySingletonIsPerEngine()
    {
        QQmlEngine application;
        QQmlEngine popup;
        // Binding a property to the singleton's name makes the engine fetch the instance, and
        // gives the test a way to read the pointer back from C++.
        const QByteArray qml = "QtObject { property QtObject it: PerEngine }";
        std::unique_ptr<QObject> first(create(application, qml));
        std::unique_ptr<QObject> second(create(popup, qml));
        QVERIFY(first && second);
        QVERIFY(first->property("it").value<QObject *>() != nullptr);
        QVERIFY(first->property("it").value<QObject *>() != second->property("it").value<QObject *>());
    }

    void objectSingletonIsSharedAndOutlivesEngines()
    {
        // The test owns the object, and the engines only borrow it. If an engine deleted it as its
        // own singleton, this pointer would be left to delete it a second time.
        auto shared = std::make_unique<Shared>();
        sharedObject = shared.get();
        const QByteArray qml = "QtObject { property QtObject it: Shared }";
        {
            // The engines sit in an inner block so that both are destroyed before the checks
            // below, which is when an engine deletes the singletons it owns.
            QQmlEngine application;
            QQmlEngine popup;
            std::unique_ptr<QObject> first(create(application, qml));
            std::unique_ptr<QObject> second(create(popup, qml));
            QVERIFY(first && second);
            QCOMPARE(first->property("it").value<QObject *>(), shared.get());
            QCOMPARE(second->property("it").value<QObject *>(), shared.get());
        }
        // No engine took it over.
        QVERIFY(!sharedObject.isNull());
        QCOMPARE(QQmlEngine::objectOwnership(shared.get()), QQmlEngine::CppOwnership);
    }
};

namespace registration_test {

QObject *createInProject(QQmlEngine &engine, const QByteArray &qml, QString *errors = nullptr)
{
    return create(engine, qml, errors, zorbel::desktop::qml::kProjectModule);
}

// Wraps the name in a text such as "QtObject { property QtObject it: AppUtils }" and returns what
// the property holds. The wrapper goes into holder, replacing any earlier one, and must be
// released before the engine. The returned pointer is borrowed, and null when the text fails to
// load.
QObject *singletonIn(QQmlEngine &engine, const QString &name, std::unique_ptr<QObject> &holder)
{
    holder.reset(createInProject(engine, ("QtObject { property QtObject it: "_s + name + " }"_s).toUtf8()));
    return holder ? holder->property("it").value<QObject *>() : nullptr;
}

} // namespace registration_test

// The application's own rows, as the program registers them: each type is of its kind in QML.
class TstApplicationRows : public QObject
{
    Q_OBJECT

private slots:
    void creatable_data()
    {
        // The QML name and the C++ class name can differ, as with SortFilterProxyModel and
        // QSortFilterProxyModel, so each row gives both. Rows that set a property also check that
        // QML knows it, since an unknown property stops the text from loading.
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QString>("className");
        QTest::newRow("SortFilterProxyModel") << "SortFilterProxyModel { dynamicSortFilter: false }"
                                              << "QSortFilterProxyModel";
        QTest::newRow("TextMetrics") << "TextMetrics { text: \"Hi\" }"
                                     << "TextMetrics";
        QTest::newRow("InputValidator") << "InputValidator {}"
                                        << "InputValidator";
        QTest::newRow("TextDocumentExtension") << "TextDocumentExtension { linksEnabled: true }"
                                               << "QmlTextDocumentExtension";
        QTest::newRow("TextAreaLimiter") << "TextAreaLimiter { maxLength: 8192 }"
                                         << "TextAreaLimiter";
        QTest::newRow("UpdatesChecker") << "UpdatesChecker { objectName: \"checker\" }"
                                        << "UpdatesChecker";
        QTest::newRow("AudioWave") << "AudioWave { levels: [1, 50, 100] }"
                                   << "AudioWave";
        QTest::newRow("DonutProgressBar") << "DonutProgressBar { progress: 0.5 }"
                                          << "DonutProgressBar";
        QTest::newRow("CursorShapeSetter") << "CursorShapeSetter { cursorShape: Qt.PointingHandCursor }"
                                           << "CursorShapeSetter";
        QTest::newRow("NotificationPresenter") << "NotificationPresenter {}"
                                               << "NotificationPresenter";
    }

    void creatable()
    {
        QFETCH(QString, qml);
        QFETCH(QString, className);
        QQmlEngine engine;
        QString errors;
        std::unique_ptr<QObject> made(createInProject(engine, qml.toUtf8(), &errors));
        QVERIFY2(made, qPrintable(errors));
        // QML may append a suffix to the class name of an object it makes, so only the part before
        // the first underscore is compared: "AudioWave_QML_5" would give "AudioWave".
        QCOMPARE(QString::fromLatin1(made->metaObject()->className()).section(QLatin1Char('_'), 0, 0), className);
    }

    // QML reaches the one navigation object as a context property and the type for its enum.
    void navigationForItsEnum()
    {
        QQmlEngine engine;
        // This engine has no context property set, so the enum values can come only from the
        // registered type.
        std::unique_ptr<QObject> enums(
            createInProject(engine,
                            "QtObject { property int registration: Navigation.RegistrationWizard; property int update: "
                            "Navigation.Update }"));
        QVERIFY(enums);
        QCOMPARE(enums->property("registration").toInt(), 2);
        QCOMPARE(enums->property("update").toInt(), 8);

        // The second of its two rows is the one in force.
        QString errors;
        std::unique_ptr<QObject> made(createInProject(engine, "Navigation {}", &errors));
        QVERIFY(!made);
        QVERIFY2(errors.contains("The Navigation object is intended to be a single-instance context property"_s),
                 qPrintable(errors));
    }

    // QML names the chat's kinds and member roles by their keys, and cannot make a chat.
    void chatForItsEnums()
    {
        QQmlEngine engine;
        std::unique_ptr<QObject> enums(
            createInProject(engine,
                            "QtObject { property int channel: Chat.Channel; property int unknown: Chat.UnknownChat; "
                            "property int pending: Chat.PendingUser }"));
        QVERIFY(enums);
        QCOMPARE(enums->property("channel").toInt(), 3);
        // A negative key must come through the int property with its sign intact.
        QCOMPARE(enums->property("unknown").toInt(), -1);
        QCOMPARE(enums->property("pending").toInt(), 4);

        QString errors;
        std::unique_ptr<QObject> made(createInProject(engine, "Chat {}", &errors));
        QVERIFY(!made);
        QVERIFY2(errors.contains("Cannot create Chat in QML"_s), qPrintable(errors));
    }

    // The timeline model is made by its view, in the models module, and its id lists have a name.
    void timelineModelInItsModule()
    {
        QQmlEngine engine;
        QString errors;
        // Calls create() directly because the model belongs to the models module, not the project
        // module that createInProject() imports.
        std::unique_ptr<QObject> made(create(engine, "ChatMessageModel { fetchPortion: 50 }", &errors,
                                             zorbel::desktop::qml::kProjectModelsModule));
        QVERIFY2(made, qPrintable(errors));
        QCOMPARE(QString::fromLatin1(made->metaObject()->className()), "ChatMessageModel"_s);
        QCOMPARE(made->property("fetchPortion").toInt(), 50);
        // QMetaType looks a type up by its registered name and gives UnknownType when the name is
        // not registered.
        QVERIFY(QMetaType::type("Int64List") != QMetaType::UnknownType);
    }

    // Message entries and their reply markup are values QML reads by their enumerations' keys.
    void messageValuesForTheirEnums_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("value");
        QTest::newRow("entry type") << "MessageEntry"
                                    << "Captcha" << 5;
        // Several rows name MessageEntry with keys of different enumerations: QML finds them all
        // under the one type name.
        QTest::newRow("direction") << "MessageEntry"
                                   << "Outgoing" << 2;
        QTest::newRow("delivery status") << "MessageEntry"
                                         << "StatusRead" << 3;
        QTest::newRow("content state") << "MessageEntry"
                                       << "ContentExporting" << 8;
        QTest::newRow("text format") << "MessageEntry"
                                     << "SingleLine" << 2;
        QTest::newRow("call state") << "CallMessageEntry"
                                    << "Missed" << 4;
        QTest::newRow("reply flag") << "ReplyMarkup"
                                    << "EnableSubmit" << 2;
        // These are flags: EnableReply is 3, which includes the bit of EnableSubmit, 2, from the
        // row above.
        QTest::newRow("reply flags together") << "ReplyMarkup"
                                              << "EnableReply" << 3;
        QTest::newRow("device system") << "Device"
                                       << "Ios" << 5;
        QTest::newRow("device systems' count") << "Device"
                                               << "Count" << 6;
    }

    void messageValuesForTheirEnums()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(int, value);
        QQmlEngine engine;
        QString errors;
        // The row "entry type" gives "QtObject { property int value: MessageEntry.Captcha }",
        // expected to read 5. The same type is then tried as an object, which must fail with its
        // own name in the reason.
        std::unique_ptr<QObject> enums(createInProject(
            engine, QStringLiteral("QtObject { property int value: %1.%2 }").arg(type, key).toUtf8(), &errors));
        QVERIFY2(enums, qPrintable(errors));
        QCOMPARE(enums->property("value").toInt(), value);
        std::unique_ptr<QObject> made(createInProject(engine, (type + QStringLiteral(" {}")).toUtf8(), &errors));
        QVERIFY(!made);
        QVERIFY2(errors.contains(QStringLiteral("Cannot create %1 in QML").arg(type)), qPrintable(errors));
    }

    // The chat's input feedback is a value QML reads, with its kinds by name.
    void inputFeedbackForItsEnum()
    {
        QQmlEngine engine;
        std::unique_ptr<QObject> enums(
            createInProject(engine,
                            "QtObject { property int negative: InputFeedback.NegativeMessage; "
                            "property int none: InputFeedback.None }"));
        QVERIFY(enums);
        QCOMPARE(enums->property("negative").toInt(), 4);
        QCOMPARE(enums->property("none").toInt(), 0);
        QString errors;
        std::unique_ptr<QObject> made(createInProject(engine, "InputFeedback {}", &errors));
        QVERIFY(!made);
        QVERIFY2(errors.contains("Cannot create InputFeedback in QML"_s), qPrintable(errors));
        // Registration with QMetaType is separate from registration with QML, so it is checked on
        // its own.
        QVERIFY(QMetaType::type("InputFeedback") != QMetaType::UnknownType);
    }

    void factorySingletonsArePerEngine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::newRow("AppUtils") << "AppUtils"
                                  << "AppUtils";
        QTest::newRow("CssUtils") << "CssUtils"
                                  << "CssUtils";
        QTest::newRow("FormatUtils") << "FormatUtils"
                                     << "FormatUtils";
        QTest::newRow("IoUtils") << "IoUtils"
                                 << "IoUtils";
        QTest::newRow("Clipboard") << "Clipboard"
                                   << "Clipboard";
    }

    void factorySingletonsArePerEngine()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QQmlEngine application;
        QQmlEngine popup;
        // The holders are declared after the engines, so they are destroyed first, as objects made
        // by an engine must be.
        std::unique_ptr<QObject> first;
        std::unique_ptr<QObject> second;
        QObject *inApplication = singletonIn(application, name, first);
        QObject *inPopup = singletonIn(popup, name, second);
        QVERIFY(inApplication && inPopup);
        QVERIFY(inApplication != inPopup);
        QCOMPARE(QString::fromLatin1(inApplication->metaObject()->className()), className);
    }

    void objectSingletonsAreTheApplications_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Design") << "Design";
        QTest::newRow("AppLinkService") << "AppLinkService";
        QTest::newRow("Features") << "Features";
        QTest::newRow("ClientProperties") << "ClientProperties";
        QTest::newRow("ApplicationSettings") << "ApplicationSettings";
        QTest::newRow("RegistrationService") << "RegistrationService";
        QTest::newRow("StatisticService") << "StatisticService";
        QTest::newRow("ShareHelper") << "ShareHelper";
        QTest::newRow("TrayPresenter") << "TrayPresenter";
    }

    void objectSingletonsAreTheApplications()
    {
        QFETCH(QString, name);
        Design design;
        AppLinkService links;
        ClientFeatures features;
        ClientProperties properties;
        ApplicationSettings settings;
        // The registration service takes the addresses of these two, so they are built before it
        // and, as locals, destroyed after it.
        AccountService accounts({}, {});
        ContainerService container({});
        RegistrationService registration(&accounts, &container, {});
        StatisticService statistics({});
        ShareHelper share({});
        // Set before the presenter is built, because a presenter without a core service logs this
        // critical message. Qt Test also fails the row if the message never arrives.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Core service is not available!"_s));
        TrayPresenter tray(nullptr);
        // A reference, not a copy: the singleton rows hand out the objects held here, so the
        // assignment below has to reach the shared table itself.
        auto &shared = zorbel::desktop::qml::sharedObjects();
        // The list is matched to the table's members by position, so its order has to follow
        // theirs.
        shared = {&design, &links, &features, &properties, &settings, &registration, &statistics, &share, &tray};
        const QHash<QString, QObject *> expected {{"Design"_s, &design},
                                                  {"AppLinkService"_s, &links},
                                                  {"Features"_s, &features},
                                                  {"ClientProperties"_s, &properties},
                                                  {"ApplicationSettings"_s, &settings},
                                                  {"RegistrationService"_s, &registration},
                                                  {"StatisticService"_s, &statistics},
                                                  {"ShareHelper"_s, &share},
                                                  {"TrayPresenter"_s, &tray}};
        {
            // As with the sample singleton, both engines end inside this block, while the C++
            // objects they borrowed are still alive.
            QQmlEngine application;
            QQmlEngine popup;
            std::unique_ptr<QObject> first;
            std::unique_ptr<QObject> second;
            QCOMPARE(singletonIn(application, name, first), expected.value(name));
            QCOMPARE(singletonIn(popup, name, second), expected.value(name));
        }
        // Neither engine took it over.
        QCOMPARE(QQmlEngine::objectOwnership(expected.value(name)), QQmlEngine::CppOwnership);
        // The table is emptied before the locals go out of scope, so it keeps no addresses of
        // destroyed objects for later tests.
        shared = {};
    }
};

// Both test classes use Q_OBJECT inside a .cpp file, so the generated .moc has to be included
// after them for their meta-objects to be built.
ZORBEL_TEST(TstQmlRegistration)
ZORBEL_TEST(TstApplicationRows)
#include "tst_qml_registration.moc"
