#pragma once

#include <QString>
#include <QtGlobal>

// A text lower-cased once for sorting: keys order as QString's less-than orders the lower-cased
// texts, UTF-16 unit by unit and without locale rules. The first eight units of the lower-cased
// text, packed high to low into two numbers, decide every comparison of texts that differ there
// (names that share a first name, say, still differ in them), so a sort reads the texts only for
// the rest. The key keeps the text it was made of, shared, so that its holder can tell whether the
// key still stands without reading either text.
//
// Any thread; a key is a value, read and made again by its holder's thread.
class LowerCaseSortKey
{
public:
    // The first eight units, four in each number.
    struct Prefix
    {
        quint64 high = 0;
        quint64 low = 0;
    };

    LowerCaseSortKey() = default;
    explicit LowerCaseSortKey(const QString &text);

    const QString &text() const { return text_; }
    const QString &lowered() const { return lowered_; }
    const Prefix &prefix() const { return prefix_; }

    // The order of the keys with these prefixes and lower-cased texts: a sort that keeps only the
    // prefix and where the text lies compares through this.
    static bool less(const Prefix &prefix, const QString &lowered, const Prefix &otherPrefix,
                     const QString &otherLowered)
    {
        if (prefix.high != otherPrefix.high)
            return prefix.high < otherPrefix.high;
        if (prefix.low != otherPrefix.low)
            return prefix.low < otherPrefix.low;
        return lowered < otherLowered;
    }

    bool operator<(const LowerCaseSortKey &other) const
    {
        return less(prefix_, lowered_, other.prefix_, other.lowered_);
    }

private:
    QString text_;
    QString lowered_;
    Prefix prefix_;
};
