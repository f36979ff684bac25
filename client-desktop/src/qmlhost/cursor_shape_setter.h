#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

// Gives a QML item a mouse cursor shape without a mouse area over it. The target is not owned and
// may be destroyed first; a parent that is an item becomes the target. GUI thread.
class CursorShapeSetter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(Qt::CursorShape cursorShape READ cursorShape WRITE setCursorShape NOTIFY cursorShapeChanged)

public:
    explicit CursorShapeSetter(QObject *parent = nullptr);

    QQuickItem *target() const { return target_.data(); }
    Qt::CursorShape cursorShape() const { return cursorShape_; }

public slots:
    // The old target loses the cursor; the new one takes hover events and shows the shape.
    void setTarget(QQuickItem *target);
    void setCursorShape(Qt::CursorShape shape);

signals:
    void targetChanged();
    void cursorShapeChanged();

private:
    QPointer<QQuickItem> target_;
    Qt::CursorShape cursorShape_ = Qt::ArrowCursor;
};
