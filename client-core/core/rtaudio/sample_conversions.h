#pragma once

// The scale conversions between float samples (-1..1), the S16 scale (a float holding a 16-bit
// sample value) and 16-bit samples, as the pre-processing library defines them: positive values
// scale by 32767, the others by 32768, and conversions to 16-bit round half away from zero and
// saturate.
namespace CoreApi::samples {

inline float s16ToFloat(short v)
{
    return v > 0 ? static_cast<float>(v) / 32767.0f : static_cast<float>(v) / 32768.0f;
}

inline float floatToS16Scale(float v)
{
    return v > 0 ? v * 32767.0f : v * 32768.0f;
}

inline float s16ScaleToFloat(float v)
{
    return v > 0 ? v / 32767.0f : v / 32768.0f;
}

inline short s16ScaleToS16(float v)
{
    if (v > 0)
        return v >= 32766.5f ? short(32767) : static_cast<short>(v + 0.5f);
    return v <= -32767.5f ? short(-32768) : static_cast<short>(v - 0.5f);
}

inline short floatToS16(float v)
{
    if (v > 0)
        return v >= 1.0f ? short(32767) : static_cast<short>(v * 32767.0f + 0.5f);
    return v <= -1.0f ? short(-32768) : static_cast<short>(v * 32768.0f - 0.5f);
}

} // namespace CoreApi::samples
