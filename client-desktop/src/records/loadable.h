#pragma once

#include <QString>
#include <QtGlobal>

// Whether a record (or a loader object) has been filled from the core yet. The marks do not check
// the state they leave: any state may follow any other. GUI thread.
class ILoadable
{
public:
    enum State : int { Ghost = 0, Loading = 1, Loaded = 2, Error = 3 };

    virtual ~ILoadable() = default;

    bool isGhost() const { return state_ == Ghost; }
    bool isLoading() const { return state_ == Loading; }
    bool isLoaded() const { return state_ == Loaded; }
    bool isError() const { return state_ == Error; }
    int state() const { return state_; }
    // Null unless the last mark was markError.
    const QString &errorText() const { return errorText_; }

    void markGhost() { mark(Ghost); }
    void markLoading() { mark(Loading); }
    void markLoaded() { mark(Loaded); }
    void markError(const QString &text)
    {
        state_ = Error;
        errorText_ = text;
    }

private:
    void mark(State state)
    {
        state_ = state;
        errorText_ = QString();
    }

    int state_ = Ghost;
    QString errorText_;
};

// A record the repositories cache under an id that never changes. GUI thread.
class ILoadableObject : public ILoadable
{
public:
    explicit ILoadableObject(qint64 id) : id_(id) { }

    qint64 getId() const { return id_; }

private:
    const qint64 id_;
};
