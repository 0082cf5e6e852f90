// The perform routine called as the host's DSP chain calls it. The binding's dsp
// method adds it with dsp_add(scrivel_perform, 4, x, values, positions, n): the
// chain then holds the routine's address followed by its four arguments, calls
// the routine with a pointer to that address, and goes on from the slot the
// routine returns, which must be the one just past its arguments.
#pragma once

#include "scrivel.h"

namespace harness
{

// One block of n samples through the object x; false when the routine returned
// any other slot than the chain's next.
inline bool perform(t_scrivel &x, const t_sample *values, const t_sample *positions,
                    int n)
{
    t_int w[5] = {reinterpret_cast<t_int>(&scrivel_perform), reinterpret_cast<t_int>(&x),
                  reinterpret_cast<t_int>(values), reinterpret_cast<t_int>(positions),
                  static_cast<t_int>(n)};
    return scrivel_perform(w) == w + 5;
}

} // namespace harness
