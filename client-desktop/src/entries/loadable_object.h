#pragma once

#include <QtGlobal>

// The loading state of a message entry: not loaded (a ghost) 0, loading 1, loaded 2. An entry is
// built whole from its gathered data; some kinds need a second step (a file's data, a captcha's
// image) that the first use asks for. Unrelated to the records' ILoadable. GUI thread.
class Loadable
{
public:
    enum State : int { NotLoaded = 0, Loading = 1, Loaded = 2 };

    virtual ~Loadable() = default;

    virtual void markGhost() { state_ = NotLoaded; }
    // Asks for the second loading step; what a state-0 entry's first use calls.
    virtual void load() = 0;

    int state() const { return state_; }
    bool isLoaded() const { return state_ == Loaded; }
    void markLoading() { state_ = Loading; }
    void markLoaded() { state_ = Loaded; }

private:
    int state_ = NotLoaded;
};

// A loadable thing with an id that never changes: for a message entry, the message's id.
class LoadableObject : public Loadable
{
public:
    explicit LoadableObject(qint64 id) : id_(id) { }

    qint64 id() const { return id_; }

private:
    const qint64 id_;
};
