#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcTextAreaLimiter)

// Stops a QML text area from growing by typing once its text has reached maxLength UTF-16 units:
// character keys and paste are swallowed there; editing, navigation, the copy, cut and selection
// shortcuts and other Control commands pass. Text that is longer already, or that comes without a
// key press, is never shortened. The target is not owned; it is watched, so a destroyed target is
// simply gone. GUI thread.
class TextAreaLimiter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY maxLengthChanged)
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)

public:
    // A parent that is a QQuickItem is offered as the target at once.
    explicit TextAreaLimiter(QObject *parent = nullptr);

    int maxLength() const { return maxLength_; }
    QQuickItem *target() const { return target_.data(); }

    // The target's "text"; empty without a target.
    QString targetText() const;
    static bool checkTarget(QQuickItem *item);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void setMaxLength(int n);
    // The same item, a null item and an item that is no text area (with a warning) change nothing.
    void setTarget(QQuickItem *newTarget);

signals:
    void maxLengthChanged(int n);
    void targetChanged();

private:
    int maxLength_ = 0;
    QPointer<QQuickItem> target_;
};
