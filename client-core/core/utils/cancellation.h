#pragma once

#include <atomic>
#include <memory>

namespace CoreApi {

// Checked by a request that delivers its results piecewise; true once its caller cancelled it.
class CancellationToken
{
public:
    virtual ~CancellationToken() = default;
    virtual bool isCancelled() const = 0;
};

// Handed to the caller of such a request: dispose cancels it.
class Disposer
{
public:
    virtual ~Disposer() = default;
    virtual void dispose() = 0;
};

} // namespace CoreApi

class CancellationTokenImpl final : public CoreApi::CancellationToken
{
public:
    // Any thread.
    bool isCancelled() const override { return cancelled_.load(); }
    void notifyCancel() { cancelled_.store(true); }

private:
    std::atomic<bool> cancelled_ {false};
};

class DisposerImpl final : public CoreApi::Disposer
{
public:
    // Any thread; cancels the token if one was handed out.
    void dispose() override
    {
        if (token_)
            token_->notifyCancel();
    }

    // The request asks for its token before it hands the disposer out, so this takes no lock.
    std::shared_ptr<CancellationTokenImpl> cancelToken()
    {
        if (!token_)
            token_ = std::make_shared<CancellationTokenImpl>();
        return token_;
    }

private:
    std::shared_ptr<CancellationTokenImpl> token_;
};
