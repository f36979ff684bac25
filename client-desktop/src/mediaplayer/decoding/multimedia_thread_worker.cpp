/*
 * Holds the state handling the stream workers share: initFor passes a stream on through the init
 * signal, setState announces real changes only, and mayProcess tells a worker whether its state
 * allows a pass.
 */
#include "mediaplayer/decoding/multimedia_thread_worker.h"

#include "mediaplayer/decoding/moved_object_hand_over.h"

MultimediaThreadWorker::MultimediaThreadWorker(QObject *parent) : QObject(parent)
{
    // Queued signals carry only registered types, and init takes its stream to another thread.
    qRegisterMetaType<AVStream *>("AVStream*");
    connect(this, &MultimediaThreadWorker::stateChanged, this, &MultimediaThreadWorker::onStateChanged);
}

bool MultimediaThreadWorker::event(QEvent *event)
{
    zorbel::seeMovedObjectHandOver(this, event);
    return QObject::event(event);
}

void MultimediaThreadWorker::initFor(AVStream *stream)
{
    // Acquired by event() on the worker's thread.
    zorbel::tsanRelease(this);
    emit init(stream);
}

void MultimediaThreadWorker::setState(State state)
{
    // Exchange and comparison are one atomic step, so setting the current state again emits
    // nothing.
    if (state_.fetchAndStoreOrdered(state) == state)
        return;
    emit stateChanged();
}

bool MultimediaThreadWorker::mayProcess(const QLoggingCategory &category)
{
    if (state() == Error)
        return false;
    if (state() == Uninitialized) {
        qCCritical(category) << "onProcess"
                             << "Calling in insufficient state.";
        setState(Error);
        return false;
    }
    return true;
}

void MultimediaThreadWorker::onStateChanged()
{
    if (state() == Error)
        emit error();
}

#include "moc_multimedia_thread_worker.cpp"
