// The sorted contact list's first build, over a contacts model one of whose display names cannot be
// read: a state the real model never reaches on its own, so the model here is the real one with that
// single getter overridden.
#include "contacts_model_fixture.h"
#include "contacts_view_model_catcher.h"
#include "test_registry.h"

#include "core/controllers/contacts_controller.h"
#include "core/utils/corethread.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

namespace {

class UnreadableNameModel : public ContactsModel
{
public:
    using ContactsModel::ContactsModel;

    LookupResult getContactDisplayName(qint64 id, QString &name) override
    {
        if (id == unreadable)
            return LookupResult::Unknown;
        return ContactsModel::getContactDisplayName(id, name);
    }

    qint64 unreadable = -1;
};

} // namespace

class TstContactsViewModelBuild : public QObject
{
    Q_OBJECT

private slots:
    void eachContactGoesUnderTheFirstUnitOfItsDisplayName()
    {
        ContactsModelFixture f;
        QVERIFY(f.isReady());
        const qint64 bob = f.store({{QStringLiteral("bob"), Login}}, QStringLiteral("Bob"));
        // Known by its hash alone and shown: no name and no credential text to display.
        const qint64 nameless = f.storeByHash(hashOf(QStringLiteral("nameless")), QString());
        QVERIFY(f.contacts->updateContactHidden(nameless, false));
        const qint64 unreadable = f.store({{QStringLiteral("carl"), Login}}, QStringLiteral("Carl"));
        const QString smileName = QString::fromUtf8("\xF0\x9F\x98\x80 Smile");
        const qint64 smile = f.store({{QStringLiteral("smile"), Login}}, smileName);
        auto model = std::make_shared<UnreadableNameModel>(nullptr, f.dispatcher, f.api, f.contacts, f.hashes,
                                                           f.account, f.settings, f.reports, f.platform);
        model->unreadable = unreadable;
        QVERIFY(model->initialize());

        CoreThreadPool pool;
        const auto interchange = pool.thread(CoreThreadPool::UIInterchangeThread);
        QVERIFY(interchange);
        const auto controller = std::make_shared<CoreApi::ContactsController>(nullptr, interchange, f.account, model);
        QVERIFY(controller->initialize());

        const auto catcher = std::make_shared<ViewModelCatcher>();
        controller->requestSortedByNameContactsRecordsDataVM(catcher);
        QVERIFY(catcher->handed.tryAcquire(1, 10000));
        QCOMPARE(catcher->thread, static_cast<QThread *>(interchange.get()));
        const auto &viewModel = *catcher->viewModel;
        QCOMPARE(sectionOf(viewModel, bob), QStringLiteral("B"));
        QCOMPARE(sectionOf(viewModel, nameless), QString(QChar(0)));
        // The high surrogate alone: the section is one code unit.
        QCOMPARE(sectionOf(viewModel, smile), QString(smileName.at(0)));
        QCOMPARE(sectionOf(viewModel, unreadable), QStringLiteral("<absent>"));
        QCOMPARE(viewModel.getItemCount(), 3);
        QCOMPARE(viewModel.getSectionCount(), 3);

        // A second request gets the same view model, built once.
        const auto second = std::make_shared<ViewModelCatcher>();
        controller->requestSortedByNameContactsRecordsDataVM(second);
        QVERIFY(second->handed.tryAcquire(1, 10000));
        QCOMPARE(second->viewModel.get(), catcher->viewModel.get());

        controller->deinitialize();
        model->deinitialize();
    }
};

ZORBEL_TEST(TstContactsViewModelBuild)
#include "tst_contacts_view_model_build.moc"
