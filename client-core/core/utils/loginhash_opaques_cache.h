#pragma once

#include "core/utils/dcheck.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The pending look-ups of one kind, found both by the login hash asked for (to refuse a second
// look-up of the same user) and by the request id of the answer. The two tables stay in step.
// RequestDef only names the kind, so two caches of one shape are still two types.
// Not thread-safe: the owner's thread.
template<typename RequestDef> class LoginHashOpaquesCache
{
public:
    struct CacheNode
    {
        QByteArray loginHash;
        quint64 opaque = 0;
        // The login as the caller typed it; empty for a look-up by hash.
        QString searchedText;
    };

    bool contains(const QByteArray &loginHash) const { return byLoginHash_.contains(loginHash); }

    // The owner checks contains() first; a collision is its fault, and the newer entry wins.
    void add(const QByteArray &loginHash, quint64 opaque, const QString &searchedText)
    {
        DCHECK(!byLoginHash_.contains(loginHash));
        DCHECK(!byOpaque_.contains(opaque));
        byLoginHash_.insert(loginHash, opaque);
        byOpaque_.insert(opaque, CacheNode {loginHash, opaque, searchedText});
    }

    std::optional<CacheNode> take(quint64 opaque)
    {
        const auto found = byOpaque_.find(opaque);
        if (found == byOpaque_.end())
            return std::nullopt;
        CacheNode node = found.value();
        byOpaque_.erase(found);
        // An overwritten entry may have left its hash pointing at the newer request.
        const auto hash = byLoginHash_.find(node.loginHash);
        if (hash != byLoginHash_.end() && hash.value() == opaque)
            byLoginHash_.erase(hash);
        return node;
    }

    void clear()
    {
        byLoginHash_.clear();
        byOpaque_.clear();
    }

    int size() const { return byOpaque_.size(); }

private:
    QHash<QByteArray, quint64> byLoginHash_;
    QHash<quint64, CacheNode> byOpaque_;
};
