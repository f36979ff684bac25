/*
 * Holds the page size for paged lists and signals a change only after storing the new value.
 */
#include "models/extended_list_model.h"

ExtendedListModel::ExtendedListModel(QObject *parent) : QAbstractListModel(parent)
{ }

void ExtendedListModel::setFetchPortion(int portion)
{
    if (portion == fetchPortion_)
        return;
    fetchPortion_ = portion;
    emit fetchPortionChanged(portion);
}

#include "moc_extended_list_model.cpp"
