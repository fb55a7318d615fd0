#pragma once

namespace DSP
{
/** Common base of the per-sample blocks. `reset()` returns a block to its
    starting state where that means something (the filters); the dynamics
    blocks keep their state and are retuned by `setup` instead. */
class IDSP
{
public:
    IDSP() = default;
    IDSP (const IDSP&) = default;
    IDSP& operator= (const IDSP&) = default;
    virtual ~IDSP() = default;
    virtual void reset() = 0;
};
} // namespace DSP
