#pragma once

#include <QString>

namespace CoreApi {

// What the send and receive service needs of the application: where its block files go. The
// application's platform object stands behind it. Any thread.
class MessagesPlatformInterface
{
public:
    virtual ~MessagesPlatformInterface() = default;

    // The application's data directory.
    virtual QString getApplicationDirectory() = 0;
};

} // namespace CoreApi
