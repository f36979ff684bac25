#pragma once

#include "interfaces/i_contact_list_providers.h"

#include <QList>
#include <QPair>
#include <QString>

// Stand-ins for the contact list's providers that keep what the contact repository answered them.
// GUI thread.
class ContactMetaInfoProbe : public IContactListMetaInfoProvider
{
public:
    void handleResult(const QList<ContactMetaInfoDTO> &result) override
    {
        rows = result;
        markLoaded();
        ++answers;
    }
    QList<ContactMetaInfoDTO> rows;
    int answers = 0;
};

class FilteredContactsProbe : public IFilteredContactListProvider
{
public:
    QString filterString() const override { return filter; }
    void handleResult(const QString &answeredFilter, const QList<long long> &contactIds) override
    {
        answers.append({answeredFilter, contactIds});
    }
    QString filter;
    QList<QPair<QString, QList<long long>>> answers;
};
