#include "dsp/PartitionedConvolver.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The transforms and the spectrum products are the convolver's whole cost:
// on x86-64 they are built twice, for AVX2 with FMA and for the baseline, and
// `setup` picks the build the processor supports. (Selected by feature, not
// by processor model: any processor with AVX2 and FMA takes the fast one.)
#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVEL_HAVE_AVX2_BUILD 1
#define QUORVEL_AVX2 __attribute__ ((target ("avx2,fma")))
#else
#define QUORVEL_HAVE_AVX2_BUILD 0
#endif

namespace DSP
{
PartitionedConvolver::Split PartitionedConvolver::at (std::vector<float>& v, size_t index) noexcept
{
    const auto n = static_cast<size_t> (fftSize);
    float* base = v.data() + index * 2 * n;
    return { base, base + n };
}

void PartitionedConvolver::setup (int blockSize, const std::vector<std::vector<double>>& filters, Kernels kernels)
{
    jassert (juce::isPowerOfTwo (blockSize) && !filters.empty() && !filters.front().empty());

    useAvx2 = kernels == Kernels::best && cpuHasAvx2();
    block = blockSize;
    fftSize = 2 * blockSize;
    numFilters = static_cast<int> (filters.size());
    const auto length = static_cast<int> (filters.front().size());
    partitions = std::max (1, (length + block - 1) / block);
    const auto n = static_cast<size_t> (fftSize);

    twiddleRe.assign (n, 0.0f);
    twiddleIm.assign (n, 0.0f);
    for (size_t half = 1; half < n; half *= 2)
        for (size_t k = 0; k < half; ++k)
        {
            const double angle = -juce::MathConstants<double>::pi * static_cast<double> (k) / static_cast<double> (half);
            twiddleRe[half - 1 + k] = static_cast<float> (std::cos (angle));
            twiddleIm[half - 1 + k] = static_cast<float> (std::sin (angle));
        }

    // The lane transform (see forwardLanes): lane l of the vector at
    // position j is turned by W_N^(l x k1), k1 the bit-reversed j.
    laneTwiddleRe.clear();
    laneTwiddleIm.clear();
    if (n >= minLaneSize)
    {
        const size_t vectors = n / lanes;
        size_t bits = 0;
        while ((size_t { 1 } << bits) < vectors)
            ++bits;
        laneTwiddleRe.assign (n, 0.0f);
        laneTwiddleIm.assign (n, 0.0f);
        for (size_t j = 0; j < vectors; ++j)
        {
            size_t k1 = 0;
            for (size_t b = 0; b < bits; ++b)
                k1 |= ((j >> b) & 1u) << (bits - 1 - b);
            for (size_t l = 0; l < lanes; ++l)
            {
                const double angle = -2.0 * juce::MathConstants<double>::pi * static_cast<double> (l * k1) / static_cast<double> (n);
                laneTwiddleRe[j * lanes + l] = static_cast<float> (std::cos (angle));
                laneTwiddleIm[j * lanes + l] = static_cast<float> (std::sin (angle));
            }
        }
    }

    filterSpectra.assign (static_cast<size_t> (numFilters * partitions) * 2 * n, 0.0f);
    for (size_t f = 0; f < filters.size(); ++f)
        for (int p = 0; p < partitions; ++p)
        {
            // Partition p holds taps p x block ... (p + 1) x block - 1,
            // zero-padded to the transform size and scaled by the inverse
            // transform's 1 / size.
            const Split s = at (filterSpectra, f * static_cast<size_t> (partitions) + static_cast<size_t> (p));
            for (int m = 0; m < block; ++m)
            {
                const auto tap = static_cast<size_t> (p * block + m);
                if (tap < filters[f].size())
                    s.re[m] = static_cast<float> (filters[f][tap] / static_cast<double> (fftSize));
            }
            forward (s);
        }

    inputSpectra.assign (static_cast<size_t> (partitions) * 2 * n, 0.0f);
    window.assign (2 * n, 0.0f);
    work.assign (2 * n, 0.0f);
    newest = 0;
}

void PartitionedConvolver::reset() noexcept
{
    std::fill (inputSpectra.begin(), inputSpectra.end(), 0.0f);
    std::fill (window.begin(), window.end(), 0.0f);
    newest = 0;
}

void PartitionedConvolver::forwardRadix2 (Split x) const noexcept
{
    // Decimation in frequency: natural order in, bit-reversed order out.
    const auto n = static_cast<size_t> (fftSize);
    for (size_t half = n / 2; half >= 4; half /= 2)
    {
        const float* wr = twiddleRe.data() + half - 1;
        const float* wi = twiddleIm.data() + half - 1;
        for (size_t start = 0; start < n; start += 2 * half)
        {
            float* ar = x.re + start;
            float* ai = x.im + start;
            float* br = ar + half;
            float* bi = ai + half;
            for (size_t k = 0; k < half; ++k)
            {
                const float dr = ar[k] - br[k], di = ai[k] - bi[k];
                ar[k] += br[k];
                ai[k] += bi[k];
                br[k] = dr * wr[k] - di * wi[k];
                bi[k] = dr * wi[k] + di * wr[k];
            }
        }
    }

    // The last two stages have the twiddles 1 and -i: no multiplications.
    if (n >= 4)
        for (size_t s = 0; s < n; s += 4)
        {
            float* re = x.re + s;
            float* im = x.im + s;
            const float d0r = re[0] - re[2], d0i = im[0] - im[2];
            const float d1r = re[1] - re[3], d1i = im[1] - im[3];
            re[0] += re[2];
            im[0] += im[2];
            re[1] += re[3];
            im[1] += im[3];
            re[2] = d0r;
            im[2] = d0i;
            re[3] = d1i;
            im[3] = -d1r;
        }
    for (size_t s = 0; s < n; s += 2)
    {
        const float dr = x.re[s] - x.re[s + 1], di = x.im[s] - x.im[s + 1];
        x.re[s] += x.re[s + 1];
        x.im[s] += x.im[s + 1];
        x.re[s + 1] = dr;
        x.im[s + 1] = di;
    }
}

void PartitionedConvolver::inverseRadix2 (Split x) const noexcept
{
    // Decimation in time with conjugate twiddles: bit-reversed order in,
    // natural order out, each stage undoing the forward one (times 2).
    const auto n = static_cast<size_t> (fftSize);

    // The first two stages have the twiddles 1 and +i: no multiplications.
    for (size_t s = 0; s < n; s += 2)
    {
        const float dr = x.re[s] - x.re[s + 1], di = x.im[s] - x.im[s + 1];
        x.re[s] += x.re[s + 1];
        x.im[s] += x.im[s + 1];
        x.re[s + 1] = dr;
        x.im[s + 1] = di;
    }
    if (n >= 4)
        for (size_t s = 0; s < n; s += 4)
        {
            float* re = x.re + s;
            float* im = x.im + s;
            const float t0r = re[2], t0i = im[2];
            const float t1r = -im[3], t1i = re[3];
            re[2] = re[0] - t0r;
            im[2] = im[0] - t0i;
            re[3] = re[1] - t1r;
            im[3] = im[1] - t1i;
            re[0] += t0r;
            im[0] += t0i;
            re[1] += t1r;
            im[1] += t1i;
        }

    for (size_t half = 4; half < n; half *= 2)
    {
        const float* wr = twiddleRe.data() + half - 1;
        const float* wi = twiddleIm.data() + half - 1;
        for (size_t start = 0; start < n; start += 2 * half)
        {
            float* ar = x.re + start;
            float* ai = x.im + start;
            float* br = ar + half;
            float* bi = ai + half;
            for (size_t k = 0; k < half; ++k)
            {
                const float tr = br[k] * wr[k] + bi[k] * wi[k];
                const float ti = bi[k] * wr[k] - br[k] * wi[k];
                br[k] = ar[k] - tr;
                bi[k] = ai[k] - ti;
                ar[k] += tr;
                ai[k] += ti;
            }
        }
    }
}

namespace
{
/** Eight lanes of floats: GCC's vector extension, one AVX register in the
    AVX2 build of a function, two SSE registers in the plain one. Moved in
    and out of memory with memcpy (any alignment). */
typedef float V8 __attribute__ ((vector_size (32)));
constexpr size_t L = 8;
constexpr float halfSqrt2 = 0.70710678118654752f;

#define QUORVEL_LANE_INLINE inline __attribute__ ((always_inline))

/** Everything the lane transforms read besides the data. */
struct LaneTables
{
    const float* twiddleRe;
    const float* twiddleIm;
    const float* laneRe;
    const float* laneIm;
    size_t n;
};

/** Eight-point transform across eight rows, all lanes at once: decimation
    in frequency, results in bit-reversed row order. */
QUORVEL_LANE_INLINE void eightPoint (V8 (&re)[L], V8 (&im)[L]) noexcept
{
    static constexpr float wr[4] = { 1.0f, halfSqrt2, 0.0f, -halfSqrt2 };
    static constexpr float wi[4] = { 0.0f, -halfSqrt2, -1.0f, -halfSqrt2 };
    for (size_t p = 0; p < 4; ++p)
    {
        const V8 dr = re[p] - re[p + 4], di = im[p] - im[p + 4];
        re[p] += re[p + 4];
        im[p] += im[p + 4];
        re[p + 4] = dr * wr[p] - di * wi[p];
        im[p + 4] = dr * wi[p] + di * wr[p];
    }
    for (size_t q = 0; q < L; q += 4)
    {
        // Twiddles 1 and -i.
        const V8 d0r = re[q] - re[q + 2], d0i = im[q] - im[q + 2];
        const V8 d1r = re[q + 1] - re[q + 3], d1i = im[q + 1] - im[q + 3];
        re[q] += re[q + 2];
        im[q] += im[q + 2];
        re[q + 1] += re[q + 3];
        im[q + 1] += im[q + 3];
        re[q + 2] = d0r;
        im[q + 2] = d0i;
        re[q + 3] = d1i;
        im[q + 3] = -d1r;
    }
    for (size_t q = 0; q < L; q += 2)
    {
        const V8 dr = re[q] - re[q + 1], di = im[q] - im[q + 1];
        re[q] += re[q + 1];
        im[q] += im[q + 1];
        re[q + 1] = dr;
        im[q + 1] = di;
    }
}

/** The inverse of eightPoint (times 8): bit-reversed rows in, natural out. */
QUORVEL_LANE_INLINE void eightPointInverse (V8 (&re)[L], V8 (&im)[L]) noexcept
{
    for (size_t q = 0; q < L; q += 2)
    {
        const V8 dr = re[q] - re[q + 1], di = im[q] - im[q + 1];
        re[q] += re[q + 1];
        im[q] += im[q + 1];
        re[q + 1] = dr;
        im[q + 1] = di;
    }
    for (size_t q = 0; q < L; q += 4)
    {
        // Twiddles 1 and +i.
        const V8 t0r = re[q + 2], t0i = im[q + 2];
        const V8 t1r = -im[q + 3], t1i = re[q + 3];
        re[q + 2] = re[q] - t0r;
        im[q + 2] = im[q] - t0i;
        re[q + 3] = re[q + 1] - t1r;
        im[q + 3] = im[q + 1] - t1i;
        re[q] += t0r;
        im[q] += t0i;
        re[q + 1] += t1r;
        im[q + 1] += t1i;
    }
    static constexpr float wr[4] = { 1.0f, halfSqrt2, 0.0f, -halfSqrt2 };
    static constexpr float wi[4] = { 0.0f, -halfSqrt2, -1.0f, -halfSqrt2 };
    for (size_t p = 0; p < 4; ++p)
    {
        // Conjugate twiddles.
        const V8 tr = re[p + 4] * wr[p] + im[p + 4] * wi[p];
        const V8 ti = im[p + 4] * wr[p] - re[p + 4] * wi[p];
        re[p + 4] = re[p] - tr;
        im[p + 4] = im[p] - ti;
        re[p] += tr;
        im[p] += ti;
    }
}

/** With n = 8m + l, the eight lanes l of the vectors m are eight interleaved
    sequences of N / 8 samples. Each gets its own radix-2 transform along m
    (all eight at once), lane l is then turned by W_N^(l x k1), and an
    eight-point transform across the lanes of each vector finishes the job,
    after an 8 x 8 transpose so that it too runs on whole vectors. The bins
    come out in a fixed scrambled order, which the products do not mind and
    the inverse undoes. */
QUORVEL_LANE_INLINE void forwardLanesBody (float* re, float* im, const LaneTables& t) noexcept
{
    const size_t vectors = t.n / L;
    for (size_t half = vectors / 2; half >= 1; half /= 2)
        for (size_t start = 0; start < vectors; start += 2 * half)
            for (size_t k = 0; k < half; ++k)
            {
                float* pa = re + (start + k) * L;
                float* qa = im + (start + k) * L;
                float* pb = pa + half * L;
                float* qb = qa + half * L;
                V8 ar, ai, br, bi;
                std::memcpy (&ar, pa, sizeof (V8));
                std::memcpy (&ai, qa, sizeof (V8));
                std::memcpy (&br, pb, sizeof (V8));
                std::memcpy (&bi, qb, sizeof (V8));
                const float cr = t.twiddleRe[half - 1 + k], ci = t.twiddleIm[half - 1 + k];
                const V8 dr = ar - br, di = ai - bi;
                ar += br;
                ai += bi;
                br = dr * cr - di * ci;
                bi = dr * ci + di * cr;
                std::memcpy (pa, &ar, sizeof (V8));
                std::memcpy (qa, &ai, sizeof (V8));
                std::memcpy (pb, &br, sizeof (V8));
                std::memcpy (qb, &bi, sizeof (V8));
            }

    for (size_t g = 0; g < vectors; g += L)
    {
        alignas (32) float tr[L][L], ti[L][L];
        for (size_t s = 0; s < L; ++s)
        {
            const size_t at = (g + s) * L;
            V8 xr {}, xi {}, wr, wi; // filled lane by lane below
            std::memcpy (&xr, re + at, sizeof (V8));
            std::memcpy (&xi, im + at, sizeof (V8));
            std::memcpy (&wr, t.laneRe + at, sizeof (V8));
            std::memcpy (&wi, t.laneIm + at, sizeof (V8));
            const V8 yr = xr * wr - xi * wi;
            const V8 yi = xr * wi + xi * wr;
            for (size_t l = 0; l < L; ++l)
            {
                tr[l][s] = yr[l];
                ti[l][s] = yi[l];
            }
        }
        V8 rows[L], rowsIm[L];
        std::memcpy (rows, tr, sizeof rows);
        std::memcpy (rowsIm, ti, sizeof rowsIm);
        eightPoint (rows, rowsIm);
        std::memcpy (re + g * L, rows, sizeof rows);
        std::memcpy (im + g * L, rowsIm, sizeof rowsIm);
    }
}

/** forwardLanesBody backwards, with conjugate twiddles (times N). */
QUORVEL_LANE_INLINE void inverseLanesBody (float* re, float* im, const LaneTables& t) noexcept
{
    const size_t vectors = t.n / L;
    for (size_t g = 0; g < vectors; g += L)
    {
        V8 rows[L], rowsIm[L];
        std::memcpy (rows, re + g * L, sizeof rows);
        std::memcpy (rowsIm, im + g * L, sizeof rowsIm);
        eightPointInverse (rows, rowsIm);
        alignas (32) float tr[L][L], ti[L][L];
        std::memcpy (tr, rows, sizeof rows);
        std::memcpy (ti, rowsIm, sizeof rowsIm);
        for (size_t s = 0; s < L; ++s)
        {
            const size_t at = (g + s) * L;
            V8 xr {}, xi {}, wr, wi; // filled lane by lane below
            for (size_t l = 0; l < L; ++l)
            {
                xr[l] = tr[l][s];
                xi[l] = ti[l][s];
            }
            std::memcpy (&wr, t.laneRe + at, sizeof (V8));
            std::memcpy (&wi, t.laneIm + at, sizeof (V8));
            const V8 yr = xr * wr + xi * wi;
            const V8 yi = xi * wr - xr * wi;
            std::memcpy (re + at, &yr, sizeof (V8));
            std::memcpy (im + at, &yi, sizeof (V8));
        }
    }

    for (size_t half = 1; half < vectors; half *= 2)
        for (size_t start = 0; start < vectors; start += 2 * half)
            for (size_t k = 0; k < half; ++k)
            {
                float* pa = re + (start + k) * L;
                float* qa = im + (start + k) * L;
                float* pb = pa + half * L;
                float* qb = qa + half * L;
                V8 ar, ai, br, bi;
                std::memcpy (&ar, pa, sizeof (V8));
                std::memcpy (&ai, qa, sizeof (V8));
                std::memcpy (&br, pb, sizeof (V8));
                std::memcpy (&bi, qb, sizeof (V8));
                const float cr = t.twiddleRe[half - 1 + k], ci = t.twiddleIm[half - 1 + k];
                const V8 tr = br * cr + bi * ci;
                const V8 ti = bi * cr - br * ci;
                br = ar - tr;
                bi = ai - ti;
                ar += tr;
                ai += ti;
                std::memcpy (pa, &ar, sizeof (V8));
                std::memcpy (qa, &ai, sizeof (V8));
                std::memcpy (pb, &br, sizeof (V8));
                std::memcpy (qb, &bi, sizeof (V8));
            }
}

/** sum += x times h, bin by bin. */
QUORVEL_LANE_INLINE void multiplyAddBody (float* __restrict sumRe, float* __restrict sumIm, const float* __restrict xRe,
                                          const float* __restrict xIm, const float* __restrict hRe, const float* __restrict hIm,
                                          size_t n) noexcept
{
    for (size_t k = 0; k < n; ++k)
    {
        sumRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
        sumIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}

void forwardLanesPlain (float* re, float* im, const LaneTables& t) noexcept { forwardLanesBody (re, im, t); }
void inverseLanesPlain (float* re, float* im, const LaneTables& t) noexcept { inverseLanesBody (re, im, t); }
void multiplyAddPlain (float* sumRe, float* sumIm, const float* xRe, const float* xIm, const float* hRe, const float* hIm,
                       size_t n) noexcept
{
    multiplyAddBody (sumRe, sumIm, xRe, xIm, hRe, hIm, n);
}

#if QUORVEL_HAVE_AVX2_BUILD
QUORVEL_AVX2 void forwardLanesAvx2 (float* re, float* im, const LaneTables& t) noexcept { forwardLanesBody (re, im, t); }
QUORVEL_AVX2 void inverseLanesAvx2 (float* re, float* im, const LaneTables& t) noexcept { inverseLanesBody (re, im, t); }
QUORVEL_AVX2 void multiplyAddAvx2 (float* sumRe, float* sumIm, const float* xRe, const float* xIm, const float* hRe, const float* hIm,
                                   size_t n) noexcept
{
    multiplyAddBody (sumRe, sumIm, xRe, xIm, hRe, hIm, n);
}
#endif
} // namespace

bool PartitionedConvolver::cpuHasAvx2() noexcept
{
#if QUORVEL_HAVE_AVX2_BUILD
    static const bool supported = __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
    return supported;
#else
    return false;
#endif
}

void PartitionedConvolver::forward (Split x) const noexcept
{
    if (static_cast<size_t> (fftSize) < minLaneSize)
        return forwardRadix2 (x);
    const LaneTables t { twiddleRe.data(), twiddleIm.data(), laneTwiddleRe.data(), laneTwiddleIm.data(), static_cast<size_t> (fftSize) };
#if QUORVEL_HAVE_AVX2_BUILD
    if (useAvx2)
        return forwardLanesAvx2 (x.re, x.im, t);
#endif
    forwardLanesPlain (x.re, x.im, t);
}

void PartitionedConvolver::inverse (Split x) const noexcept
{
    if (static_cast<size_t> (fftSize) < minLaneSize)
        return inverseRadix2 (x);
    const LaneTables t { twiddleRe.data(), twiddleIm.data(), laneTwiddleRe.data(), laneTwiddleIm.data(), static_cast<size_t> (fftSize) };
#if QUORVEL_HAVE_AVX2_BUILD
    if (useAvx2)
        return inverseLanesAvx2 (x.re, x.im, t);
#endif
    inverseLanesPlain (x.re, x.im, t);
}

void PartitionedConvolver::multiplyAdd (Split sum, Split x, Split h) const noexcept
{
    const auto n = static_cast<size_t> (fftSize);
#if QUORVEL_HAVE_AVX2_BUILD
    if (useAvx2)
        return multiplyAddAvx2 (sum.re, sum.im, x.re, x.im, h.re, h.im, n);
#endif
    multiplyAddPlain (sum.re, sum.im, x.re, x.im, h.re, h.im, n);
}

void PartitionedConvolver::process (const float* left, const float* right, float* const* outLeft, float* const* outRight) noexcept
{
    const auto n = static_cast<size_t> (fftSize);
    const auto half = static_cast<size_t> (block);

    const Split w = at (window, 0);
    std::copy (w.re + half, w.re + n, w.re);
    std::copy (w.im + half, w.im + n, w.im);
    std::copy (left, left + half, w.re + half);
    std::copy (right, right + half, w.im + half);

    newest = newest == 0 ? partitions - 1 : newest - 1;
    const Split x0 = at (inputSpectra, static_cast<size_t> (newest));
    std::copy (window.begin(), window.end(), x0.re);
    forward (x0);

    const Split sum = at (work, 0);
    for (int f = 0; f < numFilters; ++f)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        for (int p = 0; p < partitions; ++p)
        {
            // Partition p meets the input window of p blocks ago.
            const Split x = at (inputSpectra, static_cast<size_t> ((newest + p) % partitions));
            const Split h = at (filterSpectra, static_cast<size_t> (f * partitions + p));
            multiplyAdd (sum, x, h);
        }
        inverse (sum);

        // The second half of the circular result is the linear convolution.
        std::copy (sum.re + half, sum.re + n, outLeft[f]);
        std::copy (sum.im + half, sum.im + n, outRight[f]);
    }
}
} // namespace DSP
