#include "securefs.h"

#include "securefs_private.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace securefs::detail {

VfsState &vfsState()
{
    static VfsState state;
    return state;
}

namespace {

struct ProgressHooks
{
    std::mutex mutex;
    // For the opens that name no hook.
    HookPointer fallback;
    std::map<uint64_t, HookPointer> named;
    uint64_t nextToken = 1;
};

// Never destroyed: drivers that Qt keeps in its connection list withdraw their hooks from exit
// handlers that run after this file's statics are gone.
ProgressHooks &progressHooks()
{
    static ProgressHooks *hooks = new ProgressHooks;
    return *hooks;
}

// What a file's sfs_progress parameter says: a hook token, none given, or one that names nothing.
constexpr int64_t kFallbackHook = 0;
constexpr int64_t kNoHook = -1;

HookPointer makeHook(const sfs_progress *progress)
{
    if (!progress || !progress->callback)
        return nullptr;
    HookPointer hook(new (std::nothrow) ProgressHook);
    if (hook)
        hook->record = *progress;
    return hook;
}

} // namespace

HookPointer findHook(int64_t token)
{
    ProgressHooks &hooks = progressHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    if (token == kFallbackHook)
        return hooks.fallback;
    const auto found = hooks.named.find(uint64_t(token));
    return found != hooks.named.end() ? found->second : nullptr;
}

// An SQLite URI integer: decimal, or hexadecimal after 0x.
bool parseUriInteger(const char *text, int64_t *value)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    *value = hex ? int64_t(std::strtoull(text + 2, &end, 16)) : std::strtoll(text, &end, 10);
    return errno == 0 && end && *end == '\0';
}

// The hook named by the sfs_progress parameter of a name that SQLite passed to xOpen.
int64_t hookToken(const char *name)
{
    const char *value = sqlite3_uri_parameter(name, "sfs_progress");
    if (!value)
        return kFallbackHook;
    int64_t token = 0;
    return parseUriInteger(value, &token) && token > 0 ? token : kNoHook;
}

} // namespace securefs::detail

extern "C" int sfs_init(void)
{
    return securefs::detail::registerVfs();
}

extern "C" int sfs_register(const sfs_progress *progress)
{
    using namespace securefs::detail;
    HookPointer hook = makeHook(progress);
    if (progress && progress->callback && !hook)
        return SQLITE_NOMEM;
    HookPointer previous;
    {
        ProgressHooks &hooks = progressHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        previous = std::move(hooks.fallback);
        hooks.fallback = std::move(hook);
    }
    if (previous)
        previous->withdraw();
    return registerVfs();
}

extern "C" uint64_t sfs_progress_add(const sfs_progress *progress)
{
    using namespace securefs::detail;
    HookPointer hook = makeHook(progress);
    if (!hook)
        return 0;
    ProgressHooks &hooks = progressHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    const uint64_t token = hooks.nextToken++;
    hooks.named.emplace(token, std::move(hook));
    return token;
}

extern "C" void sfs_progress_remove(uint64_t token)
{
    using namespace securefs::detail;
    HookPointer hook;
    {
        ProgressHooks &hooks = progressHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        const auto found = hooks.named.find(token);
        if (found == hooks.named.end())
            return;
        hook = std::move(found->second);
        hooks.named.erase(found);
    }
    // Outside the table's lock: a running call may itself look a hook up.
    hook->withdraw();
}
