#pragma once

// Whether the test executable was built with a sanitizer (scripts/sanitize). Its times are then
// several times the program's, and tens of times in the desktop's run, whose every allocation
// unwinds the whole stack: a bound on time allows for that, and still tells linear from quadratic.
// Any thread.

namespace zorbel::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

} // namespace zorbel::test
