/*
 * Wraps one resampler state that lives from constructor to destructor and carries filter history
 * between calls, so consecutive blocks of a stream must pass through the same object in order.
 */
#include "core/rtaudio/speex_resampler.h"

#include <speex/speex_resampler.h>

namespace CoreApi {

SpeexResampler::SpeexResampler(int inputRate, int outputRate)
{
    int error = 0;
    state_ = speex_resampler_init(1, static_cast<spx_uint32_t>(inputRate), static_cast<spx_uint32_t>(outputRate),
                                  kQuality, &error);
    if (error != RESAMPLER_ERR_SUCCESS && state_) {
        speex_resampler_destroy(state_);
        state_ = nullptr;
    }
}

SpeexResampler::~SpeexResampler()
{
    if (state_)
        speex_resampler_destroy(state_);
}

int SpeexResampler::process(const float *in, int inCount, float *out, int outCapacity)
{
    if (!state_ || inCount <= 0 || outCapacity <= 0)
        return 0;
    auto inLength = static_cast<spx_uint32_t>(inCount);
    auto outLength = static_cast<spx_uint32_t>(outCapacity);
    // Both lengths are rewritten: inLength to the samples consumed, outLength to those written,
    // which at 48000 to 16000 is about a third of the input.
    speex_resampler_process_float(state_, 0, in, &inLength, out, &outLength);
    return static_cast<int>(outLength);
}

} // namespace CoreApi
