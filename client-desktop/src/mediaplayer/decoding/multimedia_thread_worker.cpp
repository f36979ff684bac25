#include "mediaplayer/decoding/multimedia_thread_worker.h"

MultimediaThreadWorker::MultimediaThreadWorker(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<AVStream *>("AVStream*");
    connect(this, &MultimediaThreadWorker::stateChanged, this, &MultimediaThreadWorker::onStateChanged);
}

void MultimediaThreadWorker::setState(State state)
{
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
