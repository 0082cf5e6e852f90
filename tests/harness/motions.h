// Head motions as patches make them: a head gliding at a steady speed (a line~,
// an rpole~ counter, a phasor~ scaled up), then lifted for a while (a negative
// position). The differential tests build their streams from these, and the
// fuzzer decodes its input into them, so that both reach what a moving head does
// at every offset of a slice rather than what random positions happen to.
#pragma once

#include <vector>

namespace motions
{

// A glide through the position `at` at sample `anchor` (which may lie beyond
// the glide, before or after it), `speed` points a sample either way, for
// `length` samples; then `lift` samples at -1. Anchoring the glide at the
// sample that matters (the one that crosses 0, the one a tie falls on) puts that
// position there exactly, whatever the speed.
struct Motion
{
    double at;
    long anchor;
    double speed;
    long length;
    long lift;
};

// Each position is computed in double from the anchor and rounded once to T, as
// a line~ or a phasor~ computes each sample anew (nothing accumulates).
template <typename T> void append(std::vector<T> &p, const Motion &m)
{
    for (long i = 0; i < m.length; ++i)
        p.push_back(static_cast<T>(m.at + m.speed * static_cast<double>(i - m.anchor)));
    p.insert(p.end(), static_cast<size_t>(m.lift > 0 ? m.lift : 0), T(-1));
}

} // namespace motions
