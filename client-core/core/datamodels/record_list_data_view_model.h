#pragma once

#include "core/datamodels/record_list_data_interface.h"
#include "core/utils/shared_mutex.h"

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <list>
#include <memory>
#include <mutex>
#include <set>

Q_DECLARE_LOGGING_CATEGORY(lcRecordListDataViewModel)

// The common implementation of the core's sectioned record lists. Changes (the slots, invalidate,
// dropModel and the derived models' additions) run on the owning controller's core thread; queries
// come from any thread. One non-recursive read-write lock guards the sections and the record index.
// Every change is announced to the listener on the GUI thread, never from inside the change.
class RecordListDataViewModelAbscract : public QObject,
                                        public CoreApi::RecordListDataViewModel,
                                        public CoreApi::RecordListDataListener
{
    Q_OBJECT

public:
    struct Section;

    struct Item
    {
        qint64 recordId = 0;
        const Section *section = nullptr;
    };

    using ItemList = std::list<Item>;

    struct Section
    {
        QString name;
        const RecordListDataViewModelAbscract *owner = nullptr;
        // The set orders sections by name only, so the items may change inside it.
        mutable ItemList items;

        bool operator<(const Section &other) const { return owner->compareSectionIds(name, other.name) == 1; }
        bool operator==(const Section &other) const { return owner->compareSectionIds(name, other.name) == 0; }
    };

    struct Placement
    {
        bool placed = false;
        qint64 row = 0;
        ItemList::iterator place;
    };

    explicit RecordListDataViewModelAbscract(CoreApi::RecordListDataVMType type);
    ~RecordListDataViewModelAbscract() override;

    // Its deletion, through make_shared_delete_later from the last owner's thread, acquires what
    // that owner released.
    bool event(QEvent *event) override;

    // Run inside the caller's write lock.
    virtual Placement addRecordToSection(const Section &section, qint64 recordId);

    // Any thread. Case-insensitive: 0 equal, 1 the first sorts before the second, 2 after.
    virtual int compareSectionIds(const QString &first, const QString &second) const;

    // Runs inside the caller's write lock; announces nothing.
    virtual void addSection(const QString &name, const QList<qint64> &recordIds);

    // Any thread.
    CoreApi::RecordListDataVMType type() const override;
    void setListener(std::shared_ptr<CoreApi::RecordListDataListener> listener) override;
    qint64 getItemCount() const override;
    qint64 getSectionCount() const override;
    utility::optional<CoreApi::ListRecordIndexPath> getRecordArrayIndexById(qint64 recordId) const override;
    utility::optional<qint64> getRecordIdByAbsoluteIndex(qint64 absoluteIndex) const override;
    utility::optional<QString> getSectionNameBySectionIdx(qint64 sectionIndex) const override;
    utility::optional<QString> getSectionNameByRecordPath(CoreApi::ListRecordIndexPath path) const override;

    // Any thread: post the announcement to the listener's thread and return at once.
    void onRecordDataChanged(CoreApi::ListRecordIndexPath path) override;
    void onRecordsInsertedRange(QList<CoreApi::ListRecordIndexPath> paths) override;
    void onRecordInsertedAt(CoreApi::ListRecordIndexPath path) override;
    void onRecordDeleted(CoreApi::ListRecordIndexPath path) override;
    void onNeedReloadAllData() override;

    // Controller's core thread.
    void invalidate(qint64 recordId) override;

    // Any thread.
    QList<qint64> toRecordIdsArray() const override;

    // Controller's core thread.
    void dropModel() override;

public slots:
    // Controller's core thread.
    virtual void onRecordAdded(qlonglong recordId, QString sectionId);
    virtual void onRecordChanged(qlonglong recordId);
    virtual void onRecordRemoved(qlonglong recordId);

protected:
    // Any thread: the name of the section that holds the record, if the record is known.
    utility::optional<QString> sectionNameOfRecord(qint64 recordId) const;
    // Any thread: the last record of the first section, if there is a section.
    utility::optional<qint64> lastRecordOfFirstSection() const;
    // Runs inside the caller's lock.
    qint64 getItemCountLocked() const;

    mutable zorbel::shared_mutex lock_;

private:
    using SectionSet = std::set<Section>;

    // Run inside the lock.
    utility::optional<CoreApi::ListRecordIndexPath> positionOf(qint64 recordId) const;
    SectionSet::const_iterator findSection(const QString &name) const;
    SectionSet::const_iterator findOrInsertSection(const QString &name);

    std::shared_ptr<CoreApi::RecordListDataListener> listener() const;
    void announce(std::function<void(CoreApi::RecordListDataListener &)> &&call);

    // The listener is replaced from the GUI thread while announcements read it on the core thread;
    // its own mutex keeps that apart from the list lock, which announcements never take.
    mutable std::mutex listenerLock_;
    std::shared_ptr<CoreApi::RecordListDataListener> listener_;

    const CoreApi::RecordListDataVMType type_;
    SectionSet sections_;
    QHash<qint64, ItemList::iterator> recordIndex_;
};
