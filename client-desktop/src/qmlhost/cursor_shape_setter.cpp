#include "qmlhost/cursor_shape_setter.h"

#include <QCursor>

CursorShapeSetter::CursorShapeSetter(QObject *parent) : QObject(parent)
{
    if (auto *item = qobject_cast<QQuickItem *>(parent))
        setTarget(item);
}

void CursorShapeSetter::setTarget(QQuickItem *target)
{
    if (target_ == target)
        return;
    if (target_)
        target_->unsetCursor();
    target_ = target;
    if (target_) {
        target_->setAcceptHoverEvents(true);
        target_->setCursor(QCursor(cursorShape_));
    }
    emit targetChanged();
}

void CursorShapeSetter::setCursorShape(Qt::CursorShape shape)
{
    if (cursorShape_ == shape)
        return;
    cursorShape_ = shape;
    if (target_)
        target_->setCursor(QCursor(shape));
    emit cursorShapeChanged();
}

#include "moc_cursor_shape_setter.cpp"
