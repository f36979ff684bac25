#pragma once

// The native types of the QML side, registered once per process before the first engine exists:
// the modules below, the Int64 conversions first, then one row a type in a fixed order. Every
// engine (the application's and each popup's) sees the same registrations. GUI thread.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QtQml>

#include <functional>
#include <vector>

class AppLinkService;
class ApplicationSettings;
class ClientFeatures;
class ClientProperties;
class Design;
class RegistrationService;
class ShareHelper;
class StatisticService;
class TrayPresenter;

namespace zorbel::desktop::qml {

// Services, presenters, utilities, records and painted items.
inline constexpr char kProjectModule[] = "com.desktop.project";
// The message and technical-information models.
inline constexpr char kProjectModelsModule[] = "com.desktop.project.models";
// The chat, contact, device, file and call list models.
inline constexpr char kModelsModule[] = "com.desktop.models";
// Every type in the three modules has this version.
inline constexpr int kMajor = 1;
inline constexpr int kMinor = 0;

// One row of the table: a type, its module and QML name, and how QML may use it.
struct TypeRow
{
    enum Kind { Creatable, Uncreatable, UncreatableNamespace, FactorySingleton, ObjectSingleton };

    Kind kind;
    const char *module;
    const char *name;
    std::function<void()> registration;
};

// QML may instantiate the type.
template<typename T> TypeRow creatable(const char *module, const char *name)
{
    return {TypeRow::Creatable, module, name, [module, name] { qmlRegisterType<T>(module, kMajor, kMinor, name); }};
}

// QML may use the type's enums and values; instantiating it fails with the reason.
template<typename T> TypeRow uncreatable(const char *module, const char *name, const char *reason)
{
    return {TypeRow::Uncreatable, module, name, [module, name, reason] {
                qmlRegisterUncreatableType<T>(module, kMajor, kMinor, name, QString::fromUtf8(reason));
            }};
}

// A meta-object that only carries enums.
inline TypeRow uncreatableNamespace(const char *module, const char *name, const QMetaObject *meta, const char *reason)
{
    return {TypeRow::UncreatableNamespace, module, name, [module, name, meta, reason] {
                qmlRegisterUncreatableMetaObject(*meta, module, kMajor, kMinor, name, QString::fromUtf8(reason));
            }};
}

// make is called once per engine and gives that engine its own object.
template<typename T>
TypeRow factorySingleton(const char *module, const char *name, std::function<T *(QQmlEngine *)> make)
{
    return {TypeRow::FactorySingleton, module, name, [module, name, make] {
                qmlRegisterSingletonType<T>(
                    module, kMajor, kMinor, name,
                    [make](QQmlEngine *engine, QJSEngine *) -> QObject * { return make(engine); });
            }};
}

// The one object that current answers, shared by every engine and owned by the application: no
// engine deletes it. Null while current answers null.
template<typename T> TypeRow objectSingleton(const char *module, const char *name, std::function<T *()> current)
{
    return {TypeRow::ObjectSingleton, module, name, [module, name, current] {
                qmlRegisterSingletonType<T>(module, kMajor, kMinor, name,
                                            [current](QQmlEngine *, QJSEngine *) -> QObject * {
                                                T *object = current();
                                                if (object)
                                                    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
                                                return object;
                                            });
            }};
}

// The application-owned objects behind the object singletons. Whoever owns one (the QML service, the
// application root) sets it here before an engine first touches its singleton; a member that is
// null, or whose object is gone, answers null to QML.
struct SharedObjects
{
    QPointer<Design> design;
    QPointer<AppLinkService> appLinkService;
    QPointer<ClientFeatures> features;
    QPointer<ClientProperties> clientProperties;
    QPointer<ApplicationSettings> settings;
    QPointer<RegistrationService> registrationService;
    QPointer<StatisticService> statisticService;
    QPointer<ShareHelper> shareHelper;
    QPointer<TrayPresenter> trayPresenter;
};
SharedObjects &sharedObjects();

// The application's rows, in registration order; each type adds its row where its place is.
const std::vector<TypeRow> &typeRows();

// Runs the rows of a table in order.
void registerRows(const std::vector<TypeRow> &rows);

// Once per process: the three modules, the Int64 conversions, then typeRows(). Later calls do nothing.
void registerTypes();

} // namespace zorbel::desktop::qml
