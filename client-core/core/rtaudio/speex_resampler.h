#pragma once

struct SpeexResamplerState_;

namespace CoreApi {

// One channel of speexdsp's float resampler, owned.
class SpeexResampler
{
public:
    static constexpr int kQuality = 3;

    SpeexResampler(int inputRate, int outputRate);
    ~SpeexResampler();
    SpeexResampler(const SpeexResampler &) = delete;
    SpeexResampler &operator=(const SpeexResampler &) = delete;

    bool isValid() const { return state_ != nullptr; }
    // Resamples inCount samples into at most outCapacity; the number of samples written.
    int process(const float *in, int inCount, float *out, int outCapacity);

private:
    SpeexResamplerState_ *state_ = nullptr;
};

} // namespace CoreApi
