#pragma once

// What the frontend connection's command tests share.
//
//   class TstSomething : public CommandTestFixture { Q_OBJECT private slots: ... };
//       Every test starts with connection_, a fresh probe in the online state, and ends with the
//       probe gone and the watchdog time-outs back at their defaults. A class that starts elsewhere
//       declares its own init() / cleanup() slots and calls startProbe(...) / stopProbe() in them.
//   receive(code, payload)     the server's frame, read by connection_ as if it had just arrived.
//   refusedThenDuplicate(...)  the two refusals every watched request shares, checked; gives the
//                              spy on its answer signal for the class's own look at the extras.
//   kOpaque                    the request id the frame tables are written with.
//   spyOn(object, "name")      a spy on the signal of that name, whatever its arguments (null if none).
//   streamed(values...)        values as the server writes them, one after another.
//   byteArrayList(items)       a count, then each byte array: the server's list of byte arrays.
//   isEmptyValue(argument)     whether a signal argument is the empty value failure reports carry.
//   hex(...), answerPayload(...) come from answer_payload.h, the probe from frontend_connection_probe.h.

#include "answer_payload.h"
#include "frontend_connection_probe.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>
#include <QVariant>

#include <functional>
#include <memory>

inline constexpr quint64 kOpaque = 0x8000000000000005ULL;

inline std::unique_ptr<QSignalSpy> spyOn(QObject *object, const QByteArray &name)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == name)
            return std::make_unique<QSignalSpy>(object, QByteArray("2" + method.methodSignature()).constData());
    }
    return nullptr;
}

template<typename... Values> QByteArray streamed(const Values &...values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    (stream << ... << values);
    return bytes;
}

inline QByteArray byteArrayList(const QList<QByteArray> &items)
{
    QByteArray bytes = streamed(quint32(items.size()));
    for (const QByteArray &item : items)
        bytes += streamed(item);
    return bytes;
}

// Types a failure report never carries (records, lists) are not empty here, so that a test
// looking at them has to say what it expects.
inline bool isEmptyValue(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QByteArray:
        return value.toByteArray().isEmpty();
    case QMetaType::QString:
        return value.toString().isEmpty();
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toULongLong() == 0;
    default:
        return false;
    }
}

class CommandTestFixture : public QObject
{
    Q_OBJECT

protected:
    using State = FrontendConnectionInterface::FrontendConnectionState;

    std::unique_ptr<FrontendConnectionProbe> connection_;

    void startProbe(State state = State::StateOnline, const std::shared_ptr<zorbel::settings::Settings> &settings = {})
    {
        connection_ = std::make_unique<FrontendConnectionProbe>(settings);
        connection_->storeClientState(state);
    }

    void stopProbe()
    {
        connection_.reset();
        FrontendConnection::restoreDefaultTimeouts();
    }

    void receive(quint16 code, const QByteArray &payload) { connection_->receive(code, payload); }

    // Signed in by password only, a request sends nothing and starts no watchdog; online, a second
    // one under the waiting id sends nothing either. Both are reported at once on the answer
    // signal, under the opaque, with their results. Null once a check has failed, otherwise the
    // spy holding the two reports.
    std::unique_ptr<QSignalSpy> refusedThenDuplicate(const QByteArray &answerSignal,
                                                     const std::function<void(quint64 opaque)> &issue,
                                                     quint64 opaque = kOpaque)
    {
        auto spy = spyOn(connection_.get(), answerSignal);
        [&] {
            QVERIFY2(spy, answerSignal.constData());
            connection_->storeClientState(State::StatePasswordLogin);
            issue(opaque);
            QVERIFY(connection_->frames.isEmpty());
            QVERIFY(!connection_->hasWatchDog(opaque));

            connection_->storeClientState(State::StateOnline);
            issue(opaque);
            issue(opaque);
            QCOMPARE(connection_->frames.size(), 1);
            QCOMPARE(spy->size(), 2);
            QCOMPARE(spy->at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
            QCOMPARE(spy->at(1).at(1).value<quint64>(), ClientResultCode::kOpaqueAlreadyWaiting);
            for (const QList<QVariant> &arguments : qAsConst(*spy))
                QCOMPARE(arguments.at(0).value<quint64>(), opaque);
        }();
        if (QTest::currentTestFailed())
            return nullptr;
        return spy;
    }

    // Protected, so that the test runner calls them around each test without taking them for tests.
protected slots:
    void init() { startProbe(); }
    void cleanup() { stopProbe(); }
};
