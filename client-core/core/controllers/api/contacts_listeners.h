#pragma once

#include "core/datamodels/record_list_data_interface.h"
#include "core/types/contact_types.h"
#include "core/utils/cancellation.h"

#include <QMetaType>

#include <memory>

namespace CoreApi {

// Implemented by the caller of requestContactRecordData; called on UIInterchangeThread, at most
// once per request, and not once the request's token reports cancellation.
class GetContactRecordListener
{
public:
    virtual ~GetContactRecordListener() = default;
    virtual void then(const ContactRecordEntity &record, const std::shared_ptr<CancellationToken> &token) = 0;
};

// Implemented by the caller of a sorted record list; called on UIInterchangeThread with the one
// shared view model, which is already filled.
class GetRecordListDataViewModelListener
{
public:
    virtual ~GetRecordListDataViewModelListener() = default;
    virtual void then(const std::shared_ptr<RecordListDataViewModel> &model) = 0;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::GetContactRecordListener>)
Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::GetRecordListDataViewModelListener>)
