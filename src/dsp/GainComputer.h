#pragma once

#include <cstddef>

namespace DSP
{
/** The compressor's gain law over a whole block, once the detector has run:
    where the envelope is at or above the threshold a sample is scaled by
    10^((thresholdDb - 20 log10 envelope) x ratio / 20), never above unity;
    elsewhere it passes unchanged. This is the law of `Compressor::process`,
    evaluated as exp (ratio x (threshold in nepers - ln envelope)) with a
    polynomial logarithm and exponential that stay within a few float ulps.

    Two kernels: eight samples at a time with AVX2, and a plain one for any
    x86-64 (or other) processor. Both make the same float operations in the
    same order, without fused multiply-adds, so their results are identical;
    `process` picks the AVX2 one at run time when the processor has it.

    Real-time contract: nothing here allocates; everything is noexcept. */
class GainComputer
{
public:
    /** Takes the compressor's threshold in dB and as the linear value its
        `setup` computed (the comparison uses exactly that value), and its
        ratio. */
    void setup (float thresholdDb, float thresholdLinear, float ratio) noexcept;

    /** out[i] = in[i] x gain (envelope[i]) for i < n; `out` may be `in`. */
    void process (const float* envelope, const float* in, float* out, size_t n) const noexcept;

    /** The two kernels, for tests and benchmarks; `processAvx2` only where
        `hasAvx2()`. */
    void processPlain (const float* envelope, const float* in, float* out, size_t n) const noexcept;
    void processAvx2 (const float* envelope, const float* in, float* out, size_t n) const noexcept;
    static bool hasAvx2() noexcept;

private:
    float thresholdLinear = 1.0f;
    /** The threshold in nepers: thresholdDb x ln 10 / 20. */
    float thresholdNepers = 0.0f;
    float ratio = 1.0f;
};
} // namespace DSP
