#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

// The rows of the technical information screen, each a label and its value: the versions of the
// application, the core library and Qt, filled when the model is made, then "Server" with the
// server's text mark once the core service has read it (no row for an empty mark). An answer that
// comes after the model is gone is dropped. GUI thread.
class TechnicalInfoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { Key = Qt::UserRole + 20, Value };

    explicit TechnicalInfoModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Adds a row at the end -> true; refuses an empty label or value with false.
    bool appendValue(const QString &label, const QString &value);

    // The Qt row's value: the version built against, or the one running with it in brackets when
    // they differ.
    static QString qtVersionText(const QString &running, const QString &builtAgainst);

private:
    QVector<QPair<QString, QString>> rows_;
};
