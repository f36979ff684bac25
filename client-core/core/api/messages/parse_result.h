#pragma once

#include <QDebug>
#include <QMetaType>

namespace CoreApi {
namespace ApiV2 {

// The outcome of parsing a downloaded message's blocks.
enum ParseResult : int {
    ResultSuccess = 0,
    ResultHashFailed = 1, // block "0" cannot be opened or does not match: it must be fetched again
    ResultParseFailed = 2, // a block is malformed, names no own key, or does not decrypt
    ResultIOFailed = 3, // a block file cannot be opened or read
    ResultBodyNotExist = 4, // the message has no content to parse
    ResultUnencryptedHeaderNeedLoaded = 5, // the public header is neither cached nor present
};

inline QDebug operator<<(QDebug debug, ParseResult result)
{
    static const char *const names[] = {"ResultSuccess",  "ResultHashFailed",   "ResultParseFailed",
                                        "ResultIOFailed", "ResultBodyNotExist", "ResultUnencryptedHeaderNeedLoaded"};
    QDebugStateSaver saver(debug);
    if (int(result) < 0 || int(result) >= int(sizeof(names) / sizeof(names[0])))
        debug.nospace() << "::CoreApi::ApiV2::ParseResult(<Invalid>)";
    else
        debug.noquote().nospace() << names[int(result)];
    return debug;
}

} // namespace ApiV2
} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ApiV2::ParseResult)

namespace CoreApi {
namespace ApiV2 {

// Results cross from the crypto thread in queued signals under this name.
inline void registerParseResultMetaType()
{
    qRegisterMetaType<ParseResult>("ParseResult");
}

} // namespace ApiV2
} // namespace CoreApi
