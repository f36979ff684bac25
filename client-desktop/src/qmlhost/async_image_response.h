#pragma once

#include "core/utils/delegate.h"

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QQuickImageResponse>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

class QQuickTextureFactory;

// One picture the asynchronous image provider loads for the engine: the bytes come from a service
// or repository, are decoded, cut to the requested size, rounded by the radius and handed to the
// engine as a texture factory. A response lives on the engine's image-loading thread. start() has
// makeRequest run on the GUI thread, where the services and repositories live, for as long as the
// response exists; the answer comes back to the response's own thread, whose handleResult has it
// decoded on a pool of a few threads, so no picture is ever decoded on the GUI thread. Each response
// finishes exactly once; every error text begins with the object name
// ("AsyncImageResponse_<kind>_<id>").
class AsyncImageResponse : public QQuickImageResponse
{
    Q_OBJECT

public:
    // Bytes whose header declares more pixels than this are not decoded, nor is a larger size
    // asked for: a picture someone else sent must not exhaust the memory.
    static constexpr qint64 kMaxPixels = 100'000'000;

    AsyncImageResponse(const QString &kind, qint64 id, const QSize &requestedSize = QSize(-1, -1));
    ~AsyncImageResponse() override;

    // The response of the kind the engine's id names (the text after "image://zorbel/"), with its
    // size and radius set; an unknown kind gets a response that fails at once. Any thread.
    static AsyncImageResponse *createResponse(const QString &id, const QSize &requestedSize);

    // The engine takes the factory; null after an error.
    QQuickTextureFactory *textureFactory() const override;
    QString errorString() const override;
    // Any thread: the response still finishes, canceled, at its next step.
    void cancel() override;

    // The response's thread: queues makeRequest to the GUI thread, where it runs unless the
    // response has gone by then.
    void start();

    qint64 id() const { return id_; }
    QSize requestedSize() const { return requestedSize_; }
    double radius() const { return radius_; }
    bool isCanceled() const { return canceled_.load(); }
    void setRequestedSize(const QSize &size) { requestedSize_ = size; }
    // Held between 0 and half the requested width (below 0, so no rounding, without a width).
    void setRadius(double radius);

    // The response's thread: has the bytes decoded, cut and rounded on the decoding pool, then
    // finishes on this thread.
    void handleResult(qint64 id, const QByteArray &data);
    // Stores the text, writes it to the log and finishes.
    void setFinishedWithError(const QString &text);

    // "<object name>: <what>".
    QString errorText(const QString &what) const;

protected:
    // GUI thread. Checks what the kind needs and asks for the bytes; every outcome ends in
    // postResult, postError or a delegate from resultDelegate.
    virtual void makeRequest() = 0;

    // GUI thread, inside makeRequest: hand bytes or a failure to the response's thread.
    void postResult(const QByteArray &data);
    void postError(const QString &what);
    // GUI thread, inside makeRequest: an answer that reaches handleResult on the response's thread
    // while the response lives, and is dropped after.
    template<typename Id, typename Bytes> Delegate<Id, Bytes> resultDelegate()
    {
        return Delegate<Id, Bytes>(this, [this](Id id, Bytes data) { handleResult(id, data); });
    }

    // First thing in the destructor of every kind: from then on makeRequest is not called, and a
    // makeRequest in progress has ended.
    void retire();

private:
    // A decoded picture, cut and rounded; null when the bytes were none or no picture.
    struct Decoded
    {
        QImage image;
        bool tooLarge = false;
    };

    // Any thread.
    static Decoded decode(const QByteArray &data, const QSize &size, double radius);
    void completeDecoding(const Decoded &decoded);

    // What the GUI thread holds of the response: cleared under the lock when it goes.
    struct Link
    {
        QMutex mutex;
        AsyncImageResponse *response = nullptr;
    };

    void finish();

    const qint64 id_;
    const QString name_;
    QSize requestedSize_;
    double radius_ = 0;
    mutable QQuickTextureFactory *textureFactory_ = nullptr;
    QString errorString_;
    std::atomic<bool> canceled_ {false};
    std::atomic<bool> finished_ {false};
    std::shared_ptr<Link> link_;
};
