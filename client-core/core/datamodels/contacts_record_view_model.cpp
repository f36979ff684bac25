#include "core/datamodels/contacts_record_view_model.h"

#include "core/utils/dcheck.h"

Q_LOGGING_CATEGORY(lcContactsRecordViewModel, "c.cntcs.dt")

namespace {

QString sectionOf(const QString &displayName)
{
    return QString(displayName.isEmpty() ? QChar(0) : displayName.at(0));
}

} // namespace

ContactsRecordViewModel::ContactsRecordViewModel(const QMap<QChar, long long> &contactsByLetter)
    : RecordListDataViewModelAbscract(CoreApi::RecordListDataVMType::Contacts)
{
    auto it = contactsByLetter.constBegin();
    while (it != contactsByLetter.constEnd()) {
        const QChar letter = it.key();
        QList<qint64> contactIds;
        for (; it != contactsByLetter.constEnd() && it.key() == letter; ++it)
            contactIds.append(it.value());
        addSection(QString(letter), contactIds);
    }
}

void ContactsRecordViewModel::onContactAdded(qlonglong contactId, QString displayName)
{
    DCHECK(!displayName.isEmpty());
    onRecordAdded(contactId, sectionOf(displayName));
}

void ContactsRecordViewModel::onContactChanged(qlonglong contactId, QString displayName)
{
    DCHECK(!displayName.isEmpty());
    const auto currentSection = sectionNameOfRecord(contactId);
    if (!currentSection) {
        onContactAdded(contactId, displayName);
        return;
    }
    const QString newSection = sectionOf(displayName);
    if (compareSectionIds(*currentSection, newSection) == 0) {
        onRecordChanged(contactId);
        return;
    }
    qCDebug(lcContactsRecordViewModel) << "contact" << contactId << "moves to another section";
    onRecordRemoved(contactId);
    onRecordAdded(contactId, newSection);
}

void ContactsRecordViewModel::onContactRemoved(qlonglong contactId)
{
    onRecordRemoved(contactId);
}

#include "moc_contacts_record_view_model.cpp"
