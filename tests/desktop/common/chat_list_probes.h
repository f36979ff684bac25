#pragma once

#include "interfaces/i_chat_list_providers.h"

#include <QList>
#include <QPair>
#include <QString>

// Stand-ins for the chat list's providers that keep what the chat repository answered them.
// GUI thread.
class MetaInfoProbe : public IChatListMetaInfoProvider
{
public:
    void handleResult(const QList<ChatMetaInfoDTO> &result) override
    {
        rows = result;
        markLoaded();
        ++answers;
    }
    QList<ChatMetaInfoDTO> rows;
    int answers = 0;
};

class FilteredListProbe : public IFilteredChatListProvider
{
public:
    QString filterString() const override { return filter; }
    void handleResult(const QString &answeredFilter, const QList<long long> &chatIds) override
    {
        answers.append({answeredFilter, chatIds});
    }
    QString filter;
    QList<QPair<QString, QList<long long>>> answers;
};
