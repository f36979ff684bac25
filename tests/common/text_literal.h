#pragma once

#include <QString>

#include <cstddef>

// "text"_s: a QString of UTF-8 text, for the tests' many literals (the build allows no implicit
// conversion from char strings).
inline QString operator""_s(const char *text, std::size_t size)
{
    return QString::fromUtf8(text, int(size));
}
