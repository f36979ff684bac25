#pragma once

#include <QString>

namespace zorbel::contacts {

// The digits of a phone number as typed or as the address book holds it: blanks, vertical bars and
// hyphens go, then an optional "+", a one-digit country code, a three-digit prefix (in brackets or
// not) and the rest of the digits are read; whatever follows them is dropped. Empty when the text
// does not begin like a number.
//
// International: "+" and the digits when the text began with "+", else "+7" and the ten digits of
// a ten-digit number or of an eleven-digit one that begins with 8, else empty (and *refused is set).
// Otherwise: the digits, a leading 8 dropped. Any thread.
QString normalizePhoneNumber(const QString &phone, bool international, bool *refused = nullptr);

} // namespace zorbel::contacts
