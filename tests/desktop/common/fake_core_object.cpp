/*
 * Keeps the shared bookkeeping of the fakes: a call is logged, its one-off hook runs, and then its
 * responder is either parked or answered. Tests script this beforehand through tables keyed by
 * operation name, all guarded by one mutex. That mutex is not held while a hook or responder runs,
 * so both may call back into the fake. An unheld call is answered synchronously inside record(),
 * while parked answers and emitted signals are queued to the object's thread.
 */
#include "fake_core_object.h"

#include "core/utils/async_utils.h"

#include <QMetaMethod>

QList<FakeCoreObject::Call> FakeCoreObject::calls(const QString &name) const
{
    const std::lock_guard<std::mutex> locker(lock_);
    // An empty name selects the whole log in call order; the caller gets a copy, so it can iterate
    // without the lock.
    if (name.isEmpty())
        return calls_;
    QList<Call> found;
    for (const Call &call : calls_) {
        if (call.name == name)
            found.append(call);
    }
    return found;
}

void FakeCoreObject::tell(const QString &name, const QVariantList &values)
{
    const std::lock_guard<std::mutex> locker(lock_);
    told_.insert(name, values);
}

void FakeCoreObject::hold(const QString &name)
{
    const std::lock_guard<std::mutex> locker(lock_);
    holding_.insert(name, true);
}

int FakeCoreObject::releaseHeld(const QString &name, const QVariantList &values)
{
    QList<Responder> responders;
    {
        // Ending the hold and taking the parked responders under one lock means a racing call is
        // either in the taken list or answered directly, never left parked.
        const std::lock_guard<std::mutex> locker(lock_);
        holding_.remove(name);
        responders = held_.take(name);
    }
    zorbel::invokeMethod(
        self_,
        [responders, values] {
            for (const Responder &responder : responders)
                responder(values);
        },
        Qt::QueuedConnection);
    return responders.size();
}

void FakeCoreObject::runInside(const QString &name, std::function<void()> inside)
{
    const std::lock_guard<std::mutex> locker(lock_);
    inside_.insert(name, std::move(inside));
}

bool FakeCoreObject::emitCallback(const char *signalName, const QVariantList &arguments)
{
    const QMetaObject *meta = self_->metaObject();
    for (int index = 0; index < meta->methodCount(); ++index) {
        const QMetaMethod method = meta->method(index);
        if (method.methodType() != QMetaMethod::Signal || method.name() != signalName
            || method.parameterCount() != arguments.size())
            continue;
        QVariantList converted;
        for (int parameter = 0; parameter < method.parameterCount(); ++parameter) {
            QVariant value = arguments.at(parameter);
            if (value.userType() != method.parameterType(parameter) && !value.convert(method.parameterType(parameter)))
                return false;
            converted.append(value);
        }
        // The lambda owns the converted values, because each QGenericArgument only points into
        // them and must stay valid through the direct invoke. Ten is the most arguments
        // QMetaMethod::invoke takes.
        QObject *const self = self_;
        zorbel::invokeMethod(
            self_,
            [self, method, converted] {
                QGenericArgument values[10];
                for (int i = 0; i < converted.size() && i < 10; ++i)
                    values[i] = QGenericArgument(converted.at(i).typeName(), converted.at(i).constData());
                method.invoke(self, Qt::DirectConnection, values[0], values[1], values[2], values[3], values[4],
                              values[5], values[6], values[7], values[8], values[9]);
            },
            Qt::QueuedConnection);
        return true;
    }
    return false;
}

void FakeCoreObject::record(const QString &name, const QVariantList &arguments, const Responder &responder,
                            const QVariantList &defaults)
{
    QVariantList values = defaults;
    std::function<void()> inside;
    {
        const std::lock_guard<std::mutex> locker(lock_);
        calls_.append({name, arguments});
        // Taking the hook removes it, which makes it one-shot; with none set this yields an empty
        // function.
        inside = inside_.take(name);
    }
    if (inside)
        inside();
    {
        // Locked afresh after the hook, so a hook that calls hold() or tell() for this name still
        // decides how this very call is answered.
        const std::lock_guard<std::mutex> locker(lock_);
        if (responder && holding_.value(name)) {
            held_[name].append(responder);
            return;
        }
        if (told_.contains(name))
            values = told_.value(name);
    }
    if (responder)
        responder(values);
}

QVariant FakeCoreObject::recordAnswer(const QString &name, const QVariantList &arguments, const QVariant &fallback)
{
    QVariant answer = fallback;
    record(name, arguments, [&answer](const QVariantList &values) {
        if (!values.isEmpty())
            answer = values.first();
    });
    return answer;
}
