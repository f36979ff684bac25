#pragma once

#include "mediaplayer/decoding/ffmpeg.h"

#include <QAtomicInt>
#include <QLoggingCategory>
#include <QMetaType>
#include <QObject>

Q_DECLARE_METATYPE(AVStream *)

// The base of the media pipeline's stream workers (audio decoder, video decoder, scaler, frame
// adapter). A worker lives on a worker thread and works on one stream of the current media item:
// `init` readies it for a stream, each `process` runs one pass over its input queue, and `ready`
// says output can be fetched. Its slots run on the worker's thread; `state` and `setState` may be
// called from any thread (the video decoder's rebuild on a seek runs on the demuxer's).
class MultimediaThreadWorker : public QObject
{
    Q_OBJECT

public:
    enum State : int {
        Uninitialized = 0, // no stream, or initialisation under way
        Ready = 1, // initialised for a stream, able to process
        Error = 2, // failed; stays so until the next initialisation
    };
    Q_ENUM(State)

    explicit MultimediaThreadWorker(QObject *parent = nullptr);

    bool event(QEvent *event) override;

    // Emits init on the calling thread (the demuxer's): what that thread wrote of the stream before
    // goes over to the worker's thread with the queued call.
    void initFor(AVStream *stream);

    State state() const { return static_cast<State>(state_.loadAcquire()); }
    // Stores the state and emits stateChanged when it differs from the current one.
    void setState(State state);

signals:
    // Emitted by the demuxer to (re)initialise the worker for a stream it owns.
    void init(AVStream *stream);
    // Schedules one pass of work on the worker's thread.
    void process();
    // Output was appended to the output queue.
    void ready();
    void stateChanged();
    // The state has become Error.
    void error();

private slots:
    void onStateChanged();

protected:
    // The start of every pass: false in Error, and in Uninitialized (a pass before init is a fault,
    // logged in the worker's category) after entering Error.
    bool mayProcess(const QLoggingCategory &category);

    // The stream being worked on; it belongs to the demuxer's format context.
    AVStream *stream_ = nullptr;

private:
    QAtomicInt state_ {Uninitialized};
};
