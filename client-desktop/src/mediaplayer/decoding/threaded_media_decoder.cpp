/*
 * Puts a MultimediaDecoder on a thread of its own behind the IMediaDecoder interface. The decoder
 * is moved to the thread before the thread starts, its signals reach the player through the
 * callbacks handed to connectTo, and its state is translated value by value into the interface's
 * own.
 */
#include "mediaplayer/decoding/threaded_media_decoder.h"

#include "mediaplayer/decoding/moved_object_hand_over.h"

ThreadedMediaDecoder::ThreadedMediaDecoder()
{
    thread_.setObjectName(QStringLiteral("MultimediaDecoderThread"));
    decoder_.moveToThread(&thread_);
    releaseAtItsEnd(&thread_);
    thread_.start(QThread::InheritPriority);
}

ThreadedMediaDecoder::~ThreadedMediaDecoder()
{
    // Stopping belongs in the body: the members are destroyed after it, decoder_ first, and by
    // then no event may still be running on the decoder.
    stopAndWait(&thread_);
}

void ThreadedMediaDecoder::connectTo(QObject *context, MediaDecoderCallbacks callbacks)
{
    // With a context on another thread each call is queued to it, as a queued signal would be.
    QObject::connect(&decoder_, &MultimediaDecoder::stateChanged, context, callbacks.stateChanged);
    QObject::connect(&decoder_, &MultimediaDecoder::audioFramesReady, context, callbacks.audioFramesReady);
    QObject::connect(&decoder_, &MultimediaDecoder::videoFramesReady, context, callbacks.videoFramesReady);
    QObject::connect(&decoder_, &MultimediaDecoder::seekSuccess, context, callbacks.seekSuccess);
}

IMediaDecoder::State ThreadedMediaDecoder::state() const
{
    switch (decoder_.state()) {
    case MultimediaDecoder::Idle:
        return State::Idle;
    case MultimediaDecoder::Ready:
        return State::Ready;
    case MultimediaDecoder::Decoding:
        return State::Decoding;
    case MultimediaDecoder::Finished:
        return State::Finished;
    case MultimediaDecoder::Error:
        return State::Error;
    }
    // Reached for a value outside the enumeration; without a default label a compiler can still
    // warn about a forgotten enumerator.
    return State::Error;
}

void ThreadedMediaDecoder::setSurfaceFormats(const QList<QVideoFrame::PixelFormat> &formats)
{
    decoder_.setSurfaceFormats(formats);
}
