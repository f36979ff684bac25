#pragma once

#include <QAbstractListModel>

// The vocabulary of a list of container files: its roles, what it selects and how it is sorted.
// It sits below the file list models so that their providers, which sit between them and the file
// repository, can speak it too; QML reaches the enums through the derived model's name. GUI thread.
class AbstractFileListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role : int {
        Invalid = Qt::UserRole + 1,
        FileIdRole,
        TypeRole,
        NameRole,
        SizeRole,
        SuffixRole,
        ThumbnailUrlRole,
        LastModifiedRole,
        InitiatorIdRole,
        MessageId,
        RoleCount
    };
    Q_ENUM(Role)

    // The same numbers as the core's select and sort types. Fixed underlying types: values from QML
    // and the core are checked by the mappers, so any int must be a valid value.
    enum SelectType : int { All = 0, Images, Voice, Media, Links, Phones };
    Q_ENUM(SelectType)

    enum SortType : int { Name = 0, Type, Size, DateTime };
    Q_ENUM(SortType)

    explicit AbstractFileListModel(QObject *parent = nullptr) : QAbstractListModel(parent)
    {
        setObjectName(QStringLiteral("AbstractFileListModel"));
    }
};
