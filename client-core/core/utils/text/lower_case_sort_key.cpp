#include "core/utils/text/lower_case_sort_key.h"

namespace {

quint64 packed(const QString &text, int from)
{
    quint64 units = 0;
    for (int i = from; i < from + 4; ++i)
        units = units << 16 | (i < text.size() ? text.at(i).unicode() : 0u);
    return units;
}

} // namespace

// A text shorter than eight units is padded with zero, below every unit: it then orders before the
// longer texts it begins, as QString does. Texts equal in the first eight units, padding included,
// compare in full.
LowerCaseSortKey::LowerCaseSortKey(const QString &text)
    : text_(text), lowered_(text.toLower()), prefix_ {packed(lowered_, 0), packed(lowered_, 4)}
{ }
