#pragma once

#include "records/loadable.h"

#include "core/types/api_result.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

// One row of the full chat list: when the chat was made and when its last message came. A value;
// any thread.
struct ChatMetaInfoDTO
{
    qint64 id = 0;
    CoreApi::DateTimeResult creationDateTime;
    // The last message's date-time; with no last message, that answer's code and an invalid date.
    CoreApi::DateTimeResult lastMessageDateTime;
};

Q_DECLARE_METATYPE(ChatMetaInfoDTO)

// What the chat repository needs of the chat-list providers it answers. The answers arrive on the
// provider's thread (the GUI thread) while the provider lives. GUI thread.
class IChatListMetaInfoProvider : public QObject, public ILoadable
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void handleResult(const QList<ChatMetaInfoDTO> &rows) = 0;
};

class IFilteredChatListProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString filterString() const = 0;
    // The ids that answer filter, which may no longer be the provider's current text.
    virtual void handleResult(const QString &filter, const QList<long long> &chatIds) = 0;
};
