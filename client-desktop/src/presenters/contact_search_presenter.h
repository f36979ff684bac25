#pragma once

#include "models/providers/delay_timer.h"

#include "core/types/contact_types.h"

#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>

class Contact;
class ContactSearchModel;

// Looks a user up on the server by the credential typed into the contacts dialog's field (a
// login, phone number or e-mail address), 1250 ms after the first change of a burst of typing and
// with the text of that moment, and shows the outcome as a status text and a result model of at
// most one contact. Every search answer of the application reaches every presenter, and the core
// names no searched text, so an answer that finds a contact is taken only when the contact's
// credentials hold the newest credential this presenter asked for; the others only take their
// request off the pending ones. QML creates it (com.desktop.project). GUI thread.
class ContactSearchPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString credentials READ credentials WRITE setCredentials)
    Q_PROPERTY(QAbstractItemModel *searchResultModel READ searchResultModel CONSTANT)
    Q_PROPERTY(QString searchResult READ searchResult NOTIFY searchResultChanged)

public:
    explicit ContactSearchPresenter(QObject *parent = nullptr);
    ~ContactSearchPresenter() override;

    QString credentials() const { return credentials_; }
    QAbstractItemModel *searchResultModel() const;
    QString searchResult() const { return searchResult_; }
    // The requests sent and not answered yet, oldest first.
    const QStringList &pendingSearches() const { return pendingSearches_; }

    // The status text of a result; empty for a value outside the table.
    static QString resultText(CoreApi::SearchContactResult result);
    // What the debug line says of a credential: its kind and length, never the text.
    static QString describeCredential(const QString &credential);
    // Whether the contact is known by that credential: a login or e-mail address in any case, a
    // phone number by its digits.
    static bool knownBy(const Contact &contact, const QString &credential);

    // Tests step time through their own timer; the presenter owns it.
    void setTimer(std::unique_ptr<IDelayTimer> timer);

    // Runs the wait for the current text again: stops it for an empty text, else starts it unless
    // it runs.
    Q_INVOKABLE void forceSearch();

public slots:
    // Also an unchanged text empties the result and starts the wait.
    void setCredentials(const QString &credentials);
    void onContactSearchResult(qlonglong contactId, CoreApi::SearchContactResult result);
    void setSearchResult(CoreApi::SearchContactResult result);

signals:
    void searchResultChanged();

private:
    // An answer that names a contact, held until the contact's record has loaded.
    struct FoundAnswer
    {
        QSharedPointer<Contact> contact;
        CoreApi::SearchContactResult result;
    };

    void search();
    void onContactDataChanged(const QSharedPointer<Contact> &contact);
    void takeFoundAnswer(const FoundAnswer &answer);
    void takeOtherAnswer(CoreApi::SearchContactResult result);
    // The answer to the newest request: its status, and the found contact, if any, as the one row.
    void show(CoreApi::SearchContactResult result, const QString &credential, qint64 contactId);

    QString credentials_;
    QStringList pendingSearches_;
    QString searchResult_;
    ContactSearchModel *const searchResultModel_;
    std::unique_ptr<IDelayTimer> searchTimer_;
    // Whether the newest request has had its answer; until the next one, no answer is shown.
    bool newestAnswered_ = true;
    QList<FoundAnswer> awaitingRecords_;
};
