#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Where core components report failures for the error-reports service. Only the reports that
// components already send are declared; the service that sends them on arrives later. A caller on
// another thread invokes the slots queued, on the component's thread.
class ErrorsReportsApiInterface : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    // A statement of the local storage failed while it stored a message.
    virtual void reportLocalStorageSqlError(QByteArray senderHash, qulonglong senderDevHash, qulonglong senderMessageId,
                                            QByteArray recieverHash, qlonglong gchatId, QString errorText)
        = 0;
};
