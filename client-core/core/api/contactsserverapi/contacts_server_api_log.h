#pragma once

#include <QLoggingCategory>
#include <QString>

// Every line of the contacts server API, its vCard reader included.
Q_DECLARE_LOGGING_CATEGORY(lcContactsServerApi)

namespace zorbel::contactsapi {

// Result codes read best as the server's hexadecimal.
inline QString hexCode(quint64 code)
{
    return QStringLiteral("0x") + QString::number(code, 16);
}

} // namespace zorbel::contactsapi
