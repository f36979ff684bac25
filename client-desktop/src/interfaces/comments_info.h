#pragma once

#include <QList>
#include <QMetaType>

// The comments of a post's comments chat as the core counts them: how many, and who wrote the
// latest (contact ids in the core's order). It travels beside the chat's reference URL. A value;
// any thread.
struct CommentsInfo
{
    int commentsCount = 0;
    QList<qint64> commentatorsIds;
};

Q_DECLARE_METATYPE(CommentsInfo)
