#pragma once

#include <QObject>

// A QObject that does not tell its parent when it is added or removed as a child: the parent gets
// no ChildAdded or ChildRemoved events for it. An owner that makes many helper children (a
// controller's result proxies) keeps its event handling free of them.
// The object's thread, as any QObject.
class QNoChildEventsObject : public QObject
{
    Q_OBJECT
public:
    explicit QNoChildEventsObject(QObject *parent = nullptr) : QObject(nullptr)
    {
        // Cleared before the object first gets its parent, so no child event ever leaves it.
        d_ptr->sendChildEvents = false;
        setParent(parent);
    }
    ~QNoChildEventsObject() override = default;
};
