#pragma once

#include "core/datamodels/record_list_data_view_model.h"

#include <QChar>
#include <QMap>

Q_DECLARE_LOGGING_CATEGORY(lcContactsRecordViewModel)

// The contacts sorted by name: one section per first letter of the display name, letters that
// differ only in case sharing a section. Created, filled and changed on the contacts controller's
// core thread.
class ContactsRecordViewModel : public RecordListDataViewModelAbscract
{
    Q_OBJECT

public:
    // For each first letter, the ids of the contacts whose display names begin with it.
    explicit ContactsRecordViewModel(const QMap<QChar, long long> &contactsByLetter);

public slots:
    // Controller's core thread.
    void onContactAdded(qlonglong contactId, QString displayName);
    // A contact whose first letter changed moves to that letter's section; otherwise it keeps its
    // place and only its data change is announced.
    void onContactChanged(qlonglong contactId, QString displayName);
    void onContactRemoved(qlonglong contactId);
};
