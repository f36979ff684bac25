#pragma once

#include "repositories/lifetime_token.h"

#include "base/core_post.h"

#include "core/api_generated_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/dcheck.h"

#include <QPointer>
#include <QSharedPointer>
#include <QThread>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The repositories' way to the core and back, over the posts of base/core_post.h: a read runs on
// the core's thread, its answer is applied on the GUI thread. It holds the core's API root weakly, a share of the
// repository's lifetime token and the repository, which it never reads off the GUI thread: it only
// posts to it, and only inside the token's whileAlive. The repository makes its CoreSide in its
// constructor from its own token and ends the token first thing in its destructor, which waits for
// a slot or a post in progress; from then on no slot runs and nothing posts to it. A value, copied
// into the work it starts; each function says its thread.
//
// An area of the core is named by the root's getter of it (CoreAreas below, or any other getter of
// the root). A read gets the area, null when the root has none, and answers for that case too, so
// that a record asked for is not left loading for good. A read whose answer is a std::optional
// answers nothing when it is empty, and its apply gets the value. When the root is gone, nothing
// runs: no read, no apply.
template<typename Repository> class CoreSide
{
public:
    using Root = CoreApi::ApiGeneratedInterface;
    template<typename Area> using AreaGetter = std::shared_ptr<Area> (Root::*)();

    // The name labels the requests that answer in the debug log, and a read found off the core's
    // thread.
    CoreSide(std::weak_ptr<Root> root, LifetimeToken::Shared lifetime, Repository *repository, const char *name)
        : root_(std::move(root)), lifetime_(std::move(lifetime)), repository_(repository), name_(name)
    { }

    // GUI thread. Posts read(area) to the root's thread, where it runs while the root lives; then
    // apply(repository, answer) runs on the GUI thread while the repository lives. False when the
    // root is gone already: then nothing is posted.
    template<typename Area, typename Read, typename Apply>
    bool request(AreaGetter<Area> area, Read read, Apply apply) const
    {
        return requestAtRoot(
            [area, read = std::move(read)](Root &root) {
                const std::shared_ptr<Area> reached = (root.*area)();
                return read(reached.get());
            },
            std::move(apply));
    }

    // GUI thread. The same, answering the record that asked: apply(repository, asked, answer) gets
    // that record, held weakly meanwhile, null once nobody holds it. Not whatever the cache holds
    // under the id by then: the cache may have let the record go and made another of the same id.
    template<typename Record, typename Area, typename Read, typename Apply>
    bool request(const QSharedPointer<Record> &asker, AreaGetter<Area> area, Read read, Apply apply) const
    {
        return request(
            area, std::move(read),
            [asked = asker.toWeakRef(), apply = std::move(apply)](Repository &repository, const auto &answer) {
                apply(repository, asked.toStrongRef(), answer);
            });
    }

    // GUI thread. The same for an asker that is an object of the GUI thread, null once deleted.
    template<typename Asker, typename Area, typename Read, typename Apply,
             typename = std::enable_if_t<std::is_base_of_v<QObject, Asker>>>
    bool request(Asker *asker, AreaGetter<Area> area, Read read, Apply apply) const
    {
        return request(area, std::move(read),
                       [asked = QPointer<Asker>(asker), apply = std::move(apply)](
                           Repository &repository, const auto &answer) { apply(repository, asked.data(), answer); });
    }

    // GUI thread. A request whose read needs more than one area: read(root).
    template<typename Read, typename Apply> bool requestAtRoot(Read read, Apply apply) const
    {
        using Result = std::decay_t<std::invoke_result_t<const Read &, Root &>>;
        const std::shared_ptr<Root> root = root_.lock();
        if (!root)
            return false;
        // Unanswered, when the root goes before the read runs: nothing to apply.
        const OnceAnswer<std::function<void(std::optional<Result>)>> answered(
            [self = *this, apply = std::move(apply)](std::optional<Result> result) {
                if (result)
                    self.answer(std::move(*result), apply);
            },
            std::optional<Result>());
        CorePost::post<Root>(
            root.get(), rootFinder(),
            [read = std::move(read)](Root &reached, const auto &answer) { answer(std::make_optional(read(reached))); },
            answered, label());
        return true;
    }

    // GUI thread. As request, for an asker that must hear of a failure too: when the root has gone
    // by the time the read would run, or the post is dropped unrun, the read runs all the same with
    // a null area, on the thread where that is found, and its answer is applied (while the
    // repository lives).
    template<typename Area, typename Read, typename Apply>
    bool requestAlwaysAnswered(AreaGetter<Area> area, Read read, Apply apply) const
    {
        using Result = std::decay_t<std::invoke_result_t<const Read &, Area *>>;
        const std::shared_ptr<Root> root = root_.lock();
        if (!root)
            return false;
        const OnceAnswer<std::function<void(std::optional<Result>)>> answered(
            [self = *this, read, apply = std::move(apply)](std::optional<Result> result) {
                self.postToRepository([value = result ? std::move(*result) : read(nullptr),
                                       apply](Repository &repository) { apply(repository, value); });
            },
            std::optional<Result>());
        CorePost::post<Root>(
            root.get(), rootFinder(),
            [area, read = std::move(read)](Root &reached, const auto &answer) {
                const std::shared_ptr<Area> found = (reached.*area)();
                answer(std::make_optional(read(found.get())));
            },
            answered, label());
        return true;
    }

    // GUI thread. Posts work(area) to the root's thread, run there while the root lives; it answers
    // nothing itself (a core request whose own answer comes later, say, then goes through readNow).
    template<typename Area, typename Work> bool run(AreaGetter<Area> area, Work work) const
    {
        return CorePost::toArea<Root>(rootFinder(),
                                      [area, work = std::move(work)](Root &root) { work((root.*area)().get()); });
    }

    // GUI thread, when connecting: a slot for a direct connection to one of the core's events, as
    // LifetimeToken::Shared::guard makes it. It runs on the emitting thread inside the repository's
    // lifetime: the repository's end waits for a slot in progress, and none runs after it.
    template<typename... Slot> auto guard(Slot &&...slot) const { return lifetime_.guard(std::forward<Slot>(slot)...); }

    // The core's thread, in a slot or a core's own answer: read(area) now, while the root lives, its
    // answer applied as request does.
    template<typename Area, typename Read, typename Apply>
    void readNow(AreaGetter<Area> area, Read read, Apply apply) const
    {
        const std::shared_ptr<Root> root = root_.lock();
        if (!root)
            return;
        DCHECK(QThread::currentThread() == root->thread()) << name_ << " can't fetch data from non-core thread";
        const std::shared_ptr<Area> reached = ((*root).*area)();
        answer(read(reached.get()), std::move(apply));
    }

    // Any thread: a continuation for a core request that answers later on the core's thread; there
    // it posts apply(repository, the answer's arguments) to the GUI thread, run while the repository
    // lives.
    template<typename Continuation, typename Apply> Continuation answered(Apply apply) const
    {
        return Continuation::direct([self = *this, apply = std::move(apply)](auto... arguments) {
            self.post([apply, arguments...](Repository &repository) { apply(repository, arguments...); });
        });
    }

    // The core's thread: posts step(repository) to the GUI thread while the root and the repository
    // live; it runs there only while the repository still does.
    template<typename Step> void post(Step step) const
    {
        if (root_.expired())
            return;
        postToRepository(std::move(step));
    }

    // Any thread: the area as the root gives it now; null without the root or the area. For a
    // check before a request, on the GUI thread; the area is read on the core's thread only.
    template<typename Area> std::shared_ptr<Area> reach(AreaGetter<Area> area) const
    {
        const std::shared_ptr<Root> root = root_.lock();
        return root ? ((*root).*area)() : nullptr;
    }

private:
    template<typename T> struct Answer
    {
        static bool given(const T &) { return true; }
        static T take(T &&answer) { return std::move(answer); }
    };
    template<typename T> struct Answer<std::optional<T>>
    {
        static bool given(const std::optional<T> &answer) { return answer.has_value(); }
        static T take(std::optional<T> &&answer) { return std::move(*answer); }
    };

    // Any thread: step(repository) on the GUI thread, posted only while the repository lives and run
    // only while it still does.
    template<typename Step> void postToRepository(Step step) const
    {
        lifetime_.whileAlive([this, &step] {
            Repository *repository = repository_;
            postCall(repository, [repository, step = std::move(step)] { step(*repository); });
        });
    }

    // Any thread: the root, found again where a post runs.
    CorePost::Finder<Root> rootFinder() const { return CorePost::weakly(root_); }
    std::string label() const { return name_ != nullptr ? name_ : std::string(); }

    // The core's thread.
    template<typename Result, typename Apply> void answer(Result &&result, Apply apply) const
    {
        using Kind = Answer<std::decay_t<Result>>;
        if (!Kind::given(result))
            return;
        post([value = Kind::take(std::move(result)), apply = std::move(apply)](Repository &repository) {
            apply(repository, value);
        });
    }

    std::weak_ptr<Root> root_;
    LifetimeToken::Shared lifetime_;
    Repository *repository_;
    const char *name_;
};

// A read that answers nothing when the root has no such area: read(area) runs with the area there.
template<typename Read> auto onlyWithArea(Read read)
{
    return [read = std::move(read)](auto *area) {
        using Answer = std::optional<std::decay_t<decltype(read(*area))>>;
        return area != nullptr ? Answer(read(*area)) : Answer();
    };
}

// The areas the repositories read, by the root's getters.
namespace CoreAreas {

inline constexpr auto chats = &CoreApi::ApiGeneratedInterface::createChatsManager;
inline constexpr auto contacts = &CoreApi::ApiGeneratedInterface::createContactsManager;
inline constexpr auto files = &CoreApi::ApiGeneratedInterface::createFilesManager;
inline constexpr auto calls = &CoreApi::ApiGeneratedInterface::createCallsManager;

} // namespace CoreAreas
