#include "core/datamodels/record_list_data_view_model.h"

#include "core/utils/async_utils.h"
#include "core/utils/dcheck.h"
#include "core/utils/thread_sanitizer.h"

#include <QCoreApplication>
#include <QPointer>

#include <iterator>
#include <shared_mutex>
#include <utility>

Q_LOGGING_CATEGORY(lcRecordListDataViewModel, "c.utils.dt")

RecordListDataViewModelAbscract::RecordListDataViewModelAbscract(CoreApi::RecordListDataVMType type) : type_(type)
{
    // Paths travel through the application's queued signals.
    qRegisterMetaType<CoreApi::ListRecordIndexPath>("CoreApi::ListRecordIndexPath");
    qRegisterMetaType<QList<CoreApi::ListRecordIndexPath>>("QList<CoreApi::ListRecordIndexPath>");
}

RecordListDataViewModelAbscract::~RecordListDataViewModelAbscract() = default;

bool RecordListDataViewModelAbscract::event(QEvent *event)
{
    if (event->type() == QEvent::DeferredDelete)
        zorbel::tsanAcquire(this);
    return QObject::event(event);
}

RecordListDataViewModelAbscract::Placement RecordListDataViewModelAbscract::addRecordToSection(const Section &section,
                                                                                               qint64 recordId)
{
    const auto row = qint64(section.items.size());
    const auto place = section.items.insert(section.items.end(), Item {recordId, &section});
    return {true, row, place};
}

int RecordListDataViewModelAbscract::compareSectionIds(const QString &first, const QString &second) const
{
    const QString left = first.toLower();
    const QString right = second.toLower();
    if (left == right)
        return 0;
    return left < right ? 1 : 2;
}

void RecordListDataViewModelAbscract::addSection(const QString &name, const QList<qint64> &recordIds)
{
    if (recordIds.isEmpty())
        return;
    const auto section = findOrInsertSection(name);
    if (section == sections_.cend())
        return;
    for (const qint64 recordId : recordIds) {
        const Placement placement = addRecordToSection(*section, recordId);
        if (placement.placed)
            recordIndex_.insert(recordId, placement.place);
    }
}

CoreApi::RecordListDataVMType RecordListDataViewModelAbscract::type() const
{
    return type_;
}

void RecordListDataViewModelAbscract::setListener(std::shared_ptr<CoreApi::RecordListDataListener> listener)
{
    std::shared_ptr<CoreApi::RecordListDataListener> previous;
    {
        std::lock_guard<std::mutex> guard(listenerLock_);
        previous = std::exchange(listener_, std::move(listener));
    }
    // The previous listener may be released here, outside the lock, in case its destructor calls back.
}

qint64 RecordListDataViewModelAbscract::getItemCount() const
{
    std::shared_lock<zorbel::shared_mutex> readLock(lock_);
    return getItemCountLocked();
}

qint64 RecordListDataViewModelAbscract::getSectionCount() const
{
    std::shared_lock<zorbel::shared_mutex> readLock(lock_);
    return qint64(sections_.size());
}

utility::optional<CoreApi::ListRecordIndexPath>
RecordListDataViewModelAbscract::getRecordArrayIndexById(qint64 recordId) const
{
    std::shared_lock<zorbel::shared_mutex> readLock(lock_);
    return positionOf(recordId);
}

utility::optional<qint64> RecordListDataViewModelAbscract::getRecordIdByAbsoluteIndex(qint64 absoluteIndex) const
{
    std::shared_lock<zorbel::shared_mutex> readLock(lock_);
    if (absoluteIndex < 0)
        return {};
    for (const Section &section : sections_) {
        const auto count = qint64(section.items.size());
        if (absoluteIndex < count)
            return std::next(section.items.cbegin(), absoluteIndex)->recordId;
        absoluteIndex -= count;
    }
    return {};
}

utility::optional<QString> RecordListDataViewModelAbscract::getSectionNameBySectionIdx(qint64 sectionIndex) const
{
    std::shared_lock<zorbel::shared_mutex> readLock(lock_);
    if (sectionIndex < 0 || sectionIndex >= qint64(sections_.size()))
        return {};
    return std::next(sections_.cbegin(), sectionIndex)->name;
}

utility::optional<QString>
RecordListDataViewModelAbscract::getSectionNameByRecordPath(CoreApi::ListRecordIndexPath path) const
{
    return getSectionNameBySectionIdx(path.sectionIndex);
}

void RecordListDataViewModelAbscract::onRecordDataChanged(CoreApi::ListRecordIndexPath path)
{
    announce([path](CoreApi::RecordListDataListener &listener) { listener.onRecordDataChanged(path); });
}

void RecordListDataViewModelAbscract::onRecordsInsertedRange(QList<CoreApi::ListRecordIndexPath> paths)
{
    announce([paths](CoreApi::RecordListDataListener &listener) { listener.onRecordsInsertedRange(paths); });
}

void RecordListDataViewModelAbscract::onRecordInsertedAt(CoreApi::ListRecordIndexPath path)
{
    announce([path](CoreApi::RecordListDataListener &listener) { listener.onRecordInsertedAt(path); });
}

void RecordListDataViewModelAbscract::onRecordDeleted(CoreApi::ListRecordIndexPath path)
{
    announce([path](CoreApi::RecordListDataListener &listener) { listener.onRecordDeleted(path); });
}

void RecordListDataViewModelAbscract::onNeedReloadAllData()
{
    announce([](CoreApi::RecordListDataListener &listener) { listener.onNeedReloadAllData(); });
}

void RecordListDataViewModelAbscract::invalidate(qint64 recordId)
{
    onRecordRemoved(recordId);
}

QList<qint64> RecordListDataViewModelAbscract::toRecordIdsArray() const
{
    std::shared_lock<zorbel::shared_mutex> readLock(lock_);
    QList<qint64> recordIds;
    recordIds.reserve(recordIndex_.size());
    for (const Section &section : sections_) {
        for (const Item &item : section.items)
            recordIds.append(item.recordId);
    }
    return recordIds;
}

void RecordListDataViewModelAbscract::dropModel()
{
    // Released after the list lock, in case the listener's destructor queries the model.
    std::shared_ptr<CoreApi::RecordListDataListener> previous;
    std::unique_lock<zorbel::shared_mutex> writeLock(lock_);
    qCDebug(lcRecordListDataViewModel) << "dropModel" << recordIndex_.size();
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> guard(listenerLock_);
        previous = std::move(listener_);
        listener_.reset();
    }
    recordIndex_.clear();
    sections_.clear();
}

void RecordListDataViewModelAbscract::onRecordAdded(qlonglong recordId, QString sectionId)
{
    CoreApi::ListRecordIndexPath path;
    {
        std::unique_lock<zorbel::shared_mutex> writeLock(lock_);
        if (const auto known = positionOf(recordId)) {
            path = *known;
            writeLock.unlock();
            onRecordDataChanged(path);
            return;
        }
        const auto section = findOrInsertSection(sectionId);
        DCHECK(section != sections_.cend());
        if (section == sections_.cend())
            return;
        qint64 earlierTotal = 0;
        for (auto it = sections_.cbegin(); it != section; ++it)
            earlierTotal += qint64(it->items.size());
        const Placement placement = addRecordToSection(*section, recordId);
        if (!placement.placed)
            return;
        recordIndex_.insert(recordId, placement.place);
        path.sectionIndex = qint32(std::distance(sections_.cbegin(), section));
        path.row = placement.row;
        path.absoluteIndex = earlierTotal + placement.row;
        path.recordId = recordId;
    }
    onRecordInsertedAt(path);
}

void RecordListDataViewModelAbscract::onRecordChanged(qlonglong recordId)
{
    if (const auto path = getRecordArrayIndexById(recordId))
        onRecordDataChanged(*path);
}

void RecordListDataViewModelAbscract::onRecordRemoved(qlonglong recordId)
{
    CoreApi::ListRecordIndexPath path;
    {
        std::unique_lock<zorbel::shared_mutex> writeLock(lock_);
        const auto known = positionOf(recordId);
        if (!known)
            return;
        path = *known;
        const ItemList::iterator place = recordIndex_.take(recordId);
        const Section *section = place->section;
        section->items.erase(place);
        if (section->items.empty())
            sections_.erase(*section);
    }
    onRecordDeleted(path);
}

utility::optional<QString> RecordListDataViewModelAbscract::sectionNameOfRecord(qint64 recordId) const
{
    std::shared_lock<zorbel::shared_mutex> readLock(lock_);
    const auto found = recordIndex_.constFind(recordId);
    if (found == recordIndex_.constEnd())
        return {};
    return found.value()->section->name;
}

utility::optional<qint64> RecordListDataViewModelAbscract::lastRecordOfFirstSection() const
{
    std::shared_lock<zorbel::shared_mutex> readLock(lock_);
    if (sections_.empty())
        return {};
    return sections_.cbegin()->items.back().recordId;
}

qint64 RecordListDataViewModelAbscract::getItemCountLocked() const
{
    return recordIndex_.size();
}

utility::optional<CoreApi::ListRecordIndexPath> RecordListDataViewModelAbscract::positionOf(qint64 recordId) const
{
    const auto found = recordIndex_.constFind(recordId);
    if (found == recordIndex_.constEnd())
        return {};
    const ItemList::const_iterator place = found.value();
    const Section *section = place->section;
    CoreApi::ListRecordIndexPath path;
    path.recordId = recordId;
    for (const Section &earlier : sections_) {
        if (&earlier == section)
            break;
        ++path.sectionIndex;
        path.absoluteIndex += qint64(earlier.items.size());
    }
    path.row = qint64(std::distance(section->items.cbegin(), place));
    path.absoluteIndex += path.row;
    return path;
}

RecordListDataViewModelAbscract::SectionSet::const_iterator
RecordListDataViewModelAbscract::findSection(const QString &name) const
{
    return sections_.find(Section {name, this, {}});
}

RecordListDataViewModelAbscract::SectionSet::const_iterator
RecordListDataViewModelAbscract::findOrInsertSection(const QString &name)
{
    const auto found = findSection(name);
    if (found != sections_.cend())
        return found;
    return sections_.insert(Section {name, this, {}}).first;
}

std::shared_ptr<CoreApi::RecordListDataListener> RecordListDataViewModelAbscract::listener() const
{
    std::lock_guard<std::mutex> guard(listenerLock_);
    return listener_;
}

void RecordListDataViewModelAbscract::announce(std::function<void(CoreApi::RecordListDataListener &)> &&call)
{
    const std::shared_ptr<CoreApi::RecordListDataListener> current = listener();
    if (!current)
        return;
    std::weak_ptr<CoreApi::RecordListDataListener> weakListener = current;
    auto deliver = [weakListener, call = std::move(call)] {
        if (const auto alive = weakListener.lock())
            call(*alive);
    };
    // A listener that is a QObject is served on its own thread; any other on the application's (GUI)
    // thread. The free-function hook runs at once on the calling thread, so it is only the fallback
    // for a process without an application object.
    QObject *receiver = dynamic_cast<QObject *>(current.get());
    if (!receiver)
        receiver = QCoreApplication::instance();
    if (receiver)
        postPlatformDependentObjectMethod(QPointer<QObject>(receiver), std::move(deliver));
    else
        postPlatformDependentFreeFunction(std::move(deliver));
}

#include "moc_record_list_data_view_model.cpp"
