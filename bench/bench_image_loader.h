#pragma once

// The QML engine's image-loading thread, as the benches stand in for it: asks the asynchronous
// image provider for a picture on a thread of its own, as the engine asks, and times the request to
// the response's finished signal. Made, used and destroyed on the GUI thread, whose events run while
// it waits (the provider's responses fetch their bytes there).

#include "bench_timing.h"
#include "qmlhost/async_image_provider.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QThread>

#include <atomic>

class BenchImageLoader
{
public:
    BenchImageLoader()
    {
        thread_.start();
        context_.moveToThread(&thread_);
    }
    ~BenchImageLoader()
    {
        thread_.quit();
        thread_.wait();
    }
    BenchImageLoader(const BenchImageLoader &) = delete;
    BenchImageLoader &operator=(const BenchImageLoader &) = delete;

    // Milliseconds from the request to finished; -1 when it failed.
    double timeOne(const QString &id, const QSize &size)
    {
        std::atomic<bool> done {false};
        QQuickImageResponse *response = nullptr;
        const auto start = Clock::now();
        double took = -1;
        QMetaObject::invokeMethod(
            &context_,
            [&] {
                response = provider_.requestImageResponse(id, size);
                QObject::connect(
                    response, &QQuickImageResponse::finished, response,
                    [&] {
                        took = millisecondsSince(start);
                        done = true;
                    },
                    Qt::DirectConnection);
            },
            Qt::BlockingQueuedConnection);
        QDeadlineTimer deadline(10000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const bool failed = !done || !response->errorString().isEmpty();
        if (done)
            delete response->textureFactory();
        QMetaObject::invokeMethod(
            &context_, [response] { delete response; }, Qt::BlockingQueuedConnection);
        return failed ? -1 : took;
    }

private:
    QThread thread_;
    QObject context_;
    AsyncImageProvider provider_;
};
