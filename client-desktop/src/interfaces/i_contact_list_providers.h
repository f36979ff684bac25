#pragma once

#include "records/loadable.h"

#include "core/types/api_result.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

// One row of the full contact list: the contact and its display name, whose lookup keeps its
// failure code. A value; any thread.
struct ContactMetaInfoDTO
{
    qint64 id = 0;
    CoreApi::StringResult name;
};

Q_DECLARE_METATYPE(ContactMetaInfoDTO)

// What the contact repository needs of the contact-list providers it answers. The answers arrive
// on the provider's thread (the GUI thread) while the provider lives. GUI thread.
class IContactListMetaInfoProvider : public QObject, public ILoadable
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void handleResult(const QList<ContactMetaInfoDTO> &rows) = 0;
};

class IFilteredContactListProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString filterString() const = 0;
    // The ids that answer filter, which may no longer be the provider's current text: a provider
    // drops the answer to a filter it has moved on from.
    virtual void handleResult(const QString &filter, const QList<long long> &contactIds) = 0;
};
