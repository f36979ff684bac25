#pragma once

#include <QObject>

// The base of the application services: the root starts and stops them in a fixed order. Both do
// nothing unless a service overrides them. GUI thread.
class IClientService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    virtual void start() { }
    virtual void stop() { }
};
