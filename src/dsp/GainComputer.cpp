/*
 * Applies the compressor's gain law to a block of samples. A sample whose envelope is below the
 * linear threshold passes unchanged. Any other sample is multiplied by exp(ratio × (threshold in
 * nepers − ln envelope)), clamped between e^-87 and unity. The logarithm and exponential are
 * polynomial approximations, written once for one float and once for eight AVX2 lanes, with the
 * same operation order. `setup` must run before `process`, which picks the AVX2 kernel when the
 * processor reports it; that kernel hands any tail of fewer than eight samples to the plain one.
 */
#include "dsp/GainComputer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVEL_GAIN_AVX2 1
#include <immintrin.h>
#else
#define QUORVEL_GAIN_AVX2 0
#endif

// Every polynomial step is a separate multiply and add, in this order, in
// both kernels: the results then agree to the bit, whichever kernel ran.

namespace
{
// The logarithm: x = 2^e x m with m in [sqrt(1/2), sqrt(2)), and ln m from a
// minimax polynomial in m - 1; ln 2 is split in two so that e x ln 2 adds
// without rounding error.
constexpr float sqrtHalf = 0.707106781186547524f;
constexpr float logP[] = { 7.0376836292e-2f,  -1.1514610310e-1f, 1.1676998740e-1f,  -1.2420140846e-1f, 1.4249322787e-1f,
                           -1.6668057665e-1f, 2.0000714765e-1f,  -2.4999993993e-1f, 3.3333331174e-1f };
constexpr float ln2High = 0.693359375f;
constexpr float ln2Low = -2.12194440e-4f;

// The exponential: x = n ln 2 + r with |r| <= ln 2 / 2, e^r from a
// polynomial, 2^n put straight into the exponent bits.
constexpr float log2e = 1.44269504088896341f;
constexpr float expP[] = { 1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f };
/** Lower limit of the exponent: e^-87 is still a normal float. */
constexpr float lowestExponent = -87.0f;

float fromBits (uint32_t b) noexcept
{
    float f;
    std::memcpy (&f, &b, sizeof f);
    return f;
}

uint32_t toBits (float f) noexcept
{
    uint32_t b;
    std::memcpy (&b, &f, sizeof b);
    return b;
}

float logOf (float x) noexcept
{
    const uint32_t bits = toBits (x);
    // For positive x, the biased exponent minus 126 leaves m in [0.5, 1). For example, x = 1.0 has
    // bits 0x3f800000, so e = 1 and m = 0.5; the fold below then gives m = 0 and e = 0, and ln 1 =
    // 0.
    float e = static_cast<float> (static_cast<int32_t> (bits >> 23) - 126);
    float m = fromBits ((bits & 0x007fffffu) | 0x3f000000u);
    // When m < sqrt(1/2), m − 1 + m = 2m − 1 together with e − 1 doubles the mantissa. This keeps
    // the polynomial argument in [sqrt(1/2) − 1, sqrt(2) − 1).
    const bool below = m < sqrtHalf;
    const float t = below ? m : 0.0f;
    m = m - 1.0f;
    e = e - (below ? 1.0f : 0.0f);
    m = m + t;

    const float z = m * m;
    float y = logP[0];
    for (size_t k = 1; k < 9; ++k)
    {
        y = y * m;
        y = y + logP[k];
    }
    y = y * m;
    y = y * z;
    // The small low part of e × ln 2 goes in with the polynomial terms, and the exact high part is
    // added last.
    y = y + e * ln2Low;
    y = y - z * 0.5f;
    m = m + y;
    return m + e * ln2High;
}

float expOf (float x) noexcept
{
    // floor(x × log2e + 0.5) rounds to the nearest n. At the clamp a = −87 this gives n = −126, so
    // n + 127 is at least 1 and the scale stays a normal power of two.
    float n = x * log2e;
    n = n + 0.5f;
    n = std::floor (n);
    x = x - n * ln2High;
    x = x - n * ln2Low;

    const float z = x * x;
    float y = expP[0];
    for (size_t k = 1; k < 6; ++k)
    {
        y = y * x;
        y = y + expP[k];
    }
    y = y * z;
    y = y + x;
    y = y + 1.0f;
    // Builds 2^n by writing n + 127 into the exponent field; a = 0 gives n = 0, scale 1 and a
    // result of exactly 1.
    const auto scale = fromBits (static_cast<uint32_t> (static_cast<int32_t> (n) + 127) << 23);
    return y * scale;
}
} // namespace

namespace DSP
{
void GainComputer::setup (float thresholdDb, float newThresholdLinear, float newRatio) noexcept
{
    thresholdLinear = newThresholdLinear;
    // Computed in double and rounded once, so −20 dB becomes about −2.302585 nepers.
    thresholdNepers = static_cast<float> (static_cast<double> (thresholdDb) * std::log (10.0) / 20.0);
    ratio = newRatio;
}

void GainComputer::processPlain (const float* envelope, const float* in, float* out, size_t n) const noexcept
{
    for (size_t i = 0; i < n; ++i)
    {
        const float env = envelope[i];
        const float x = in[i];
        if (thresholdLinear > env)
        {
            out[i] = x;
            continue;
        }
        // With threshold −20 dB, envelope 0.5 (ln −0.6931) and ratio 0.5: a = 0.5 × (−2.3026 +
        // 0.6931) = −0.8047, and the gain is about 0.447.
        float a = thresholdNepers - logOf (env);
        a = ratio * a;
        // As in the compressor: never a boost, and a gain that is not a
        // number counts as unity (min and max as the vector instructions
        // define them for NaN).
        a = a < 0.0f ? a : 0.0f;
        a = a > lowestExponent ? a : lowestExponent;
        out[i] = x * expOf (a);
    }
}

#if QUORVEL_GAIN_AVX2
namespace
{
__attribute__ ((target ("avx2"))) inline __m256 logOf8 (__m256 x) noexcept
{
    const __m256i bits = _mm256_castps_si256 (x);
    // A logical shift and a signed conversion, matching the uint32 shift and int32 cast in logOf.
    __m256 e = _mm256_cvtepi32_ps (_mm256_sub_epi32 (_mm256_srli_epi32 (bits, 23), _mm256_set1_epi32 (126)));
    __m256 m =
        _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi32 (0x007fffff)), _mm256_set1_epi32 (0x3f000000)));
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 below = _mm256_cmp_ps (m, _mm256_set1_ps (sqrtHalf), _CMP_LT_OQ);
    const __m256 t = _mm256_and_ps (m, below);
    m = _mm256_sub_ps (m, one);
    e = _mm256_sub_ps (e, _mm256_and_ps (one, below));
    m = _mm256_add_ps (m, t);

    const __m256 z = _mm256_mul_ps (m, m);
    __m256 y = _mm256_set1_ps (logP[0]);
    for (size_t k = 1; k < 9; ++k)
    {
        y = _mm256_mul_ps (y, m);
        y = _mm256_add_ps (y, _mm256_set1_ps (logP[k]));
    }
    y = _mm256_mul_ps (y, m);
    y = _mm256_mul_ps (y, z);
    y = _mm256_add_ps (y, _mm256_mul_ps (e, _mm256_set1_ps (ln2Low)));
    y = _mm256_sub_ps (y, _mm256_mul_ps (z, _mm256_set1_ps (0.5f)));
    m = _mm256_add_ps (m, y);
    return _mm256_add_ps (m, _mm256_mul_ps (e, _mm256_set1_ps (ln2High)));
}

__attribute__ ((target ("avx2"))) inline __m256 expOf8 (__m256 x) noexcept
{
    __m256 n = _mm256_mul_ps (x, _mm256_set1_ps (log2e));
    n = _mm256_add_ps (n, _mm256_set1_ps (0.5f));
    n = _mm256_floor_ps (n);
    x = _mm256_sub_ps (x, _mm256_mul_ps (n, _mm256_set1_ps (ln2High)));
    x = _mm256_sub_ps (x, _mm256_mul_ps (n, _mm256_set1_ps (ln2Low)));

    const __m256 z = _mm256_mul_ps (x, x);
    __m256 y = _mm256_set1_ps (expP[0]);
    for (size_t k = 1; k < 6; ++k)
    {
        y = _mm256_mul_ps (y, x);
        y = _mm256_add_ps (y, _mm256_set1_ps (expP[k]));
    }
    y = _mm256_mul_ps (y, z);
    y = _mm256_add_ps (y, x);
    y = _mm256_add_ps (y, _mm256_set1_ps (1.0f));
    // The truncating conversion matches the scalar static_cast, because n has already been
    // floored.
    const __m256i exponent = _mm256_slli_epi32 (_mm256_add_epi32 (_mm256_cvttps_epi32 (n), _mm256_set1_epi32 (127)), 23);
    return _mm256_mul_ps (y, _mm256_castsi256_ps (exponent));
}
} // namespace

__attribute__ ((target ("avx2"))) void GainComputer::processAvx2 (const float* envelope, const float* in, float* out,
                                                                  size_t n) const noexcept
{
    const __m256 threshold = _mm256_set1_ps (thresholdLinear);
    const __m256 nepers = _mm256_set1_ps (thresholdNepers);
    const __m256 r = _mm256_set1_ps (ratio);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 lowest = _mm256_set1_ps (lowestExponent);

    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 env = _mm256_loadu_ps (envelope + i);
        const __m256 x = _mm256_loadu_ps (in + i);
        // The same strict ordered comparison as the scalar kernel, so a NaN envelope is not passed
        // through and goes to the gain path.
        const __m256 pass = _mm256_cmp_ps (threshold, env, _CMP_GT_OQ);
        // Quiet passages: nothing to compute.
        if (_mm256_movemask_ps (pass) == 0xff)
        {
            _mm256_storeu_ps (out + i, x);
            continue;
        }
        __m256 a = _mm256_sub_ps (nepers, logOf8 (env));
        a = _mm256_mul_ps (r, a);
        // When a is NaN, min_ps returns its second operand (0), matching the scalar ternary.
        a = _mm256_min_ps (a, zero);
        a = _mm256_max_ps (a, lowest);
        const __m256 y = _mm256_mul_ps (x, expOf8 (a));
        // The blend keeps x in every lane whose envelope is below threshold, so a mixed block
        // matches processPlain lane by lane.
        _mm256_storeu_ps (out + i, _mm256_blendv_ps (y, x, pass));
    }
    // Fewer than eight samples remain; the scalar kernel gives the same bits for them.
    if (i < n)
        processPlain (envelope + i, in + i, out + i, n - i);
}

bool GainComputer::hasAvx2() noexcept
{
    // The processor is queried once per process, and the answer is cached in the local static.
    static const bool supported = __builtin_cpu_supports ("avx2") != 0;
    return supported;
}
#else
void GainComputer::processAvx2 (const float* envelope, const float* in, float* out, size_t n) const noexcept
{
    processPlain (envelope, in, out, n);
}

bool GainComputer::hasAvx2() noexcept { return false; }
#endif

void GainComputer::process (const float* envelope, const float* in, float* out, size_t n) const noexcept
{
    // Both branches produce identical output; only speed differs.
    if (hasAvx2())
        processAvx2 (envelope, in, out, n);
    else
        processPlain (envelope, in, out, n);
}
} // namespace DSP
