#pragma once

#include "core/utils/delegate.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <tuple>
#include <type_traits>

namespace zorbel::test {

// The answers of continuations that the core calls on its own thread, read on the test's.
template<typename... Args> class Answers
{
public:
    using Tuple = std::tuple<std::decay_t<Args>...>;

    Delegate<Args...> direct()
    {
        return Delegate<Args...>::direct([this](Args... args) {
            QMutexLocker lock(&mutex_);
            answers_.append(Tuple(args...));
        });
    }
    int count() const
    {
        QMutexLocker lock(&mutex_);
        return answers_.size();
    }
    Tuple at(int index) const
    {
        QMutexLocker lock(&mutex_);
        return answers_.at(index);
    }

private:
    mutable QMutex mutex_;
    QList<Tuple> answers_;
};

} // namespace zorbel::test
