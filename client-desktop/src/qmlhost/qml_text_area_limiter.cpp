#include "qmlhost/qml_text_area_limiter.h"

#include <QKeyEvent>
#include <QKeySequence>

Q_LOGGING_CATEGORY(lcTextAreaLimiter, "app.textarealimiter")

namespace {

// What still works at the limit: reading, moving and selecting, never adding.
constexpr QKeySequence::StandardKey kPassingKeys[] = {
    QKeySequence::Copy,
    QKeySequence::Cut,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectStartOfBlock,
    QKeySequence::SelectEndOfBlock,
    QKeySequence::SelectStartOfDocument,
    QKeySequence::SelectEndOfDocument,
    QKeySequence::SelectAll,
};

} // namespace

TextAreaLimiter::TextAreaLimiter(QObject *parent) : QObject(parent)
{
    if (auto *item = qobject_cast<QQuickItem *>(parent))
        setTarget(item);
}

QString TextAreaLimiter::targetText() const
{
    return target_ ? target_->property("text").toString() : QString();
}

bool TextAreaLimiter::checkTarget(QQuickItem *item)
{
    // By class name: the text area's class is in the controls' private headers.
    return item && item->inherits("QQuickTextArea");
}

void TextAreaLimiter::setMaxLength(int n)
{
    if (n == maxLength_)
        return;
    maxLength_ = n;
    emit maxLengthChanged(n);
}

void TextAreaLimiter::setTarget(QQuickItem *newTarget)
{
    if (newTarget == target_.data() || !newTarget)
        return;
    if (!checkTarget(newTarget)) {
        qCWarning(lcTextAreaLimiter) << "TextAreaLimiter target should be a QQuickTextArea, but target class is:"
                                     << newTarget->metaObject()->className();
        return;
    }
    if (target_)
        target_->removeEventFilter(this);
    target_ = newTarget;
    target_->installEventFilter(this);
    emit targetChanged();
}

bool TextAreaLimiter::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched)
    if (event->type() != QEvent::KeyPress)
        return false;
    if (targetText().size() < maxLength_)
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    for (QKeySequence::StandardKey key : kPassingKeys) {
        if (keyEvent->matches(key))
            return false;
    }
    // A command key of the editor's own (bold, italic, a link) types nothing; only paste adds text.
    // With Alt as well it may be AltGr, which does type.
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier)
        && !keyEvent->matches(QKeySequence::Paste))
        return false;
    return keyEvent->key() < Qt::Key_Escape;
}

#include "moc_qml_text_area_limiter.cpp"
