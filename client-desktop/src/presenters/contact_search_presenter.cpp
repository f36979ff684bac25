#include "presenters/contact_search_presenter.h"

#include "base/gui_affinity.h"
#include "models/contact_search_model.h"
#include "records/contact.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include "core/utils/dcheck.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

namespace {

using Search = CoreApi::SearchContactResult;

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

bool looksLikePhone(const QString &text)
{
    static const QRegularExpression kPhone(QStringLiteral(R"(^\+?[0-9 ()\-.]+$)"));
    return kPhone.match(text).hasMatch() && !digitsOf(text).isEmpty();
}

// The answers that name the contact a search found; the others carry no contact to show.
bool namesAContact(qlonglong contactId, Search result)
{
    return contactId > 0 && result != Search::NotFound && result != Search::Pending && result != Search::UnknownError;
}

} // namespace

ContactSearchPresenter::ContactSearchPresenter(QObject *parent)
    : QObject(parent), searchResultModel_(new ContactSearchModel(this))
{
    setObjectName(QStringLiteral("ContactSearchPresenter"));
    setTimer(std::make_unique<QtDelayTimer>());
    auto *contacts = Registry::object<ContactRepository>();
    if (contacts == nullptr) {
        qWarning() << objectName() << "ContactSearchPresenter"
                   << "Contact repository is not available!";
        return;
    }
    connect(contacts, &ContactRepository::contactSearchResult, this, &ContactSearchPresenter::onContactSearchResult);
    connect(contacts, &ContactRepository::contactDataChanged, this, &ContactSearchPresenter::onContactDataChanged);
    // Loaded by the first answer, so that the answer can be told from the user's own contact.
    contacts->getSelfContact();
}

ContactSearchPresenter::~ContactSearchPresenter() = default;

QAbstractItemModel *ContactSearchPresenter::searchResultModel() const
{
    return searchResultModel_;
}

void ContactSearchPresenter::setTimer(std::unique_ptr<IDelayTimer> timer)
{
    searchTimer_ = std::move(timer);
    connect(searchTimer_.get(), &IDelayTimer::timeout, this, &ContactSearchPresenter::search);
}

QString ContactSearchPresenter::resultText(CoreApi::SearchContactResult result)
{
    static const QHash<int, QString> texts {
        {int(Search::Exist), tr("Contact has already been added to contact list")},
        {int(Search::Found), tr("Contact has been found")},
        {int(Search::NotFound), tr("Contact hasn't been found")},
        {int(Search::Pending), tr("Contact search is being in progress")},
        {int(Search::UnknownError), tr("An error occured")},
    };
    return texts.value(int(result));
}

QString ContactSearchPresenter::describeCredential(const QString &credential)
{
    const QString kind = credential.contains(QLatin1Char('@')) ? QStringLiteral("e-mail address")
        : looksLikePhone(credential)                           ? QStringLiteral("phone number")
                                                               : QStringLiteral("login");
    return QStringLiteral("%1 of %2 characters").arg(kind).arg(credential.size());
}

bool ContactSearchPresenter::knownBy(const Contact &contact, const QString &credential)
{
    const QString wanted = credential.trimmed();
    if (wanted.isEmpty())
        return false;
    for (const QString &own : {contact.username(), contact.email()}) {
        if (!own.isEmpty() && own.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    const QString phone = digitsOf(contact.phoneNumber());
    return !phone.isEmpty() && looksLikePhone(wanted) && phone == digitsOf(wanted);
}

void ContactSearchPresenter::setCredentials(const QString &credentials)
{
    GUI_THREAD_ONLY();
    credentials_ = credentials;
    searchResultModel_->setSearchResult({});
    setSearchResult(Search::Pending);
    forceSearch();
}

void ContactSearchPresenter::forceSearch()
{
    searchTimer_->throttle(credentials_);
}

void ContactSearchPresenter::search()
{
    GUI_THREAD_ONLY();
    auto *contacts = Registry::object<ContactRepository>();
    if (contacts == nullptr) {
        qWarning() << objectName() << "search"
                   << "Contact repository is not available!";
        return;
    }
    if (credentials_.isEmpty()) {
        DCHECK(false) << "Must has value";
        return;
    }
    pendingSearches_.append(credentials_);
    newestAnswered_ = false;
    contacts->requestContactSearch(credentials_);
}

void ContactSearchPresenter::onContactSearchResult(qlonglong contactId, CoreApi::SearchContactResult result)
{
    GUI_THREAD_ONLY();
    if (pendingSearches_.isEmpty())
        return;
    if (!namesAContact(contactId, result)) {
        takeOtherAnswer(result);
        return;
    }
    // Whose answer it is shows only in the found contact's credentials, which its record holds.
    auto *contacts = Registry::object<ContactRepository>();
    const QSharedPointer<Contact> contact = contacts ? contacts->getContactById(contactId) : QSharedPointer<Contact>();
    if (!contact)
        return;
    const FoundAnswer answer {contact, result};
    if (contact->isLoaded() || contact->isError()) {
        takeFoundAnswer(answer);
        return;
    }
    awaitingRecords_.append(answer);
    contacts->load(contact);
}

void ContactSearchPresenter::onContactDataChanged(const QSharedPointer<Contact> &contact)
{
    if (!contact || awaitingRecords_.isEmpty())
        return;
    for (int i = 0; i < awaitingRecords_.size();) {
        const FoundAnswer answer = awaitingRecords_.at(i);
        if (answer.contact->getId() != contact->getId()) {
            ++i;
            continue;
        }
        awaitingRecords_.removeAt(i);
        takeFoundAnswer({contact->isLoaded() ? contact : answer.contact, answer.result});
    }
}

void ContactSearchPresenter::takeFoundAnswer(const FoundAnswer &answer)
{
    // The newest request that the contact answers; an answer to none of this presenter's requests
    // is another one's and leaves the pending ones alone.
    int answered = -1;
    for (int i = pendingSearches_.size() - 1; i >= 0 && answered == -1; --i) {
        if (knownBy(*answer.contact, pendingSearches_.at(i)))
            answered = i;
    }
    if (answered == -1)
        return;
    const bool newest = answered == pendingSearches_.size() - 1 && !newestAnswered_;
    const QString credential = pendingSearches_.takeAt(answered);
    if (!newest)
        return;
    newestAnswered_ = true;
    show(answer.result, credential, answer.contact->getId());
}

void ContactSearchPresenter::takeOtherAnswer(CoreApi::SearchContactResult result)
{
    // Nothing tells which request it answers: it takes the oldest off, and counts only as the
    // answer to the newest when no other is pending.
    const QString credential = pendingSearches_.takeFirst();
    if (!pendingSearches_.isEmpty() || newestAnswered_)
        return;
    newestAnswered_ = true;
    show(result, credential, 0);
}

void ContactSearchPresenter::show(CoreApi::SearchContactResult result, const QString &credential, qint64 contactId)
{
    // The core finds the user by his own login or number too; he is nobody to add or write to.
    auto *contacts = Registry::object<ContactRepository>();
    if (contactId > 0 && contacts && contactId == contacts->getSelfContact()->getId()) {
        result = Search::NotFound;
        contactId = 0;
    }
    setSearchResult(result);
    if (result == Search::Pending)
        return;
    qDebug() << "Waiting result for" << describeCredential(credential) << "result is" << searchResult_;
    const bool found = result != Search::NotFound && result != Search::UnknownError && contactId > 0;
    searchResultModel_->setSearchResult(found ? QList<qint64> {contactId} : QList<qint64> {});
}

void ContactSearchPresenter::setSearchResult(CoreApi::SearchContactResult result)
{
    const QString text = resultText(result);
    if (text == searchResult_)
        return;
    searchResult_ = text;
    emit searchResultChanged();
}

#include "moc_contact_search_presenter.cpp"
