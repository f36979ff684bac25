#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

// What every fake of the core's public API shares: it records each call, answers each delegate as
// the test told it (or with the fake's defaults), can hold answers back until the test releases
// them, and emits any of its object's signals on the object's own thread. A fake lives on the kit's
// worker thread like the real area object on its core thread; the recording and telling methods
// are for any thread, under a standard mutex as the real core's shared state is.
class FakeCoreObject
{
public:
    struct Call
    {
        QString name;
        QVariantList arguments;
    };
    // Gives a delegate its answer; built by respond() from the delegate the desktop passed.
    using Responder = std::function<void(const QVariantList &values)>;

    explicit FakeCoreObject(QObject *self) : self_(self) { }
    virtual ~FakeCoreObject() = default;

    // Any thread.
    QList<Call> calls(const QString &name = QString()) const;
    int callCount(const QString &name) const { return calls(name).size(); }
    // The next calls of name answer their delegate with values, in the delegate's argument order.
    void tell(const QString &name, const QVariantList &values);
    // The next calls of name keep their delegate unanswered until releaseHeld.
    void hold(const QString &name);
    // Answers every held delegate of name with values, on the fake's thread; how many there were.
    int releaseHeld(const QString &name, const QVariantList &values);
    // The next call of name runs inside on the fake's thread once it is recorded, before it
    // answers; once.
    void runInside(const QString &name, std::function<void()> inside);
    // Emits the object's signal of that name with the arguments, on the fake's thread. False when
    // the object has no such signal taking that many arguments.
    bool emitCallback(const char *signalName, const QVariantList &arguments = {});

protected:
    // The fake's thread: records the call, then answers through responder with the told values,
    // or the defaults when nothing was told, unless the call is held.
    void record(const QString &name, const QVariantList &arguments, const Responder &responder = {},
                const QVariantList &defaults = {});

    // For an operation that answers by its return value: records the call and gives the first
    // value told for name, or fallback when nothing was told; never held.
    QVariant recordAnswer(const QString &name, const QVariantList &arguments, const QVariant &fallback);
    template<typename T> T recordAnswer(const QString &name, const QVariantList &arguments, const T &fallback)
    {
        return qvariant_cast<T>(recordAnswer(name, arguments, QVariant::fromValue(fallback)));
    }

    // Builds the responder of a delegate: each told value is cast to the delegate's argument type.
    template<typename Delegate> static Responder respond(Delegate delegate)
    {
        return [delegate](const QVariantList &values) { answer(delegate, values, &Delegate::operator()); };
    }

private:
    template<typename Delegate, typename... Args>
    static void answer(const Delegate &delegate, const QVariantList &values, void (Delegate::*)(Args...) const)
    {
        answerWith<Delegate, std::decay_t<Args>...>(delegate, values, std::index_sequence_for<Args...>());
    }
    template<typename Delegate, typename... Args, std::size_t... Index>
    static void answerWith(const Delegate &delegate, const QVariantList &values, std::index_sequence<Index...>)
    {
        delegate(qvariant_cast<Args>(values.value(int(Index)))...);
    }

    QObject *const self_;
    mutable std::mutex lock_;
    QList<Call> calls_;
    QHash<QString, QVariantList> told_;
    QHash<QString, bool> holding_;
    QHash<QString, QList<Responder>> held_;
    QHash<QString, std::function<void()>> inside_;
};
