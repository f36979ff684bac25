#pragma once

#include <QString>

#include <string>

namespace stringutils {

// The UTF-16 code units in reverse order; a surrogate pair is reversed like any two units.
QString reverse(const QString &text);

// Only trailing white space goes; leading and inner white space is kept.
QString removeWhitespace(const QString &text);

// length upper-case hex digits from the OpenSSL random generator; empty if it fails.
QString randString(int length);

// True for a non-empty string of ASCII decimal digits.
bool isNumber(const std::string &text);

// Removes leading and trailing std::isspace characters in place.
void trim(std::string &text);

// The path with its base name counted up for a copy: "a.txt" becomes "a(1).txt", "a(1).txt"
// becomes "a(2).txt". Everything after the first point of the file name is kept as the suffix.
QString nextSuitableNameForFile(const QString &path);

// The path with postfix appended to its base name, before the suffix: "photo.jpg" becomes
// "photos.jpg" for 's'.
QString appendPostfix(const QString &path, char postfix);

} // namespace stringutils
