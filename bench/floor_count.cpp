// The floor of speed 1, for callgrind: a head at one point a sample on a table
// of 1024 points, blocks of 64, through (lean) the least an exact pass of this
// kernel's shape does, the consecutive check on bounds (position.h) and the
// copy of the values into the words, with none of the record, the mode table
// or the hint; (tabwrite) tabwrite~'s own loop at -O2 and at -O3, the same
// source (floor_tabwrite.cpp). Usage: floor_count lean|tabwrite_O2|tabwrite_O3;
// count with valgrind --tool=callgrind --toggle-collect=floor_* (see
// bench/README.md). Prints the samples run.
#include <cstdio>
#include <cstring>
#include <vector>

#include "position.h"

extern "C" void floor_tabwrite_O2(t_word *wp, const t_sample *in, int n);
extern "C" void floor_tabwrite_O3(t_word *wp, const t_sample *in, int n);

// One block of 64 that runs on upwards from the point after `pending` (round
// the end too), checked and copied; the new pending point, or -1 when the block
// does not run on.
extern "C" [[gnu::noinline]] long floor_lean(t_word *table, long size, long pending,
                                             const t_sample *in, const t_sample *pos)
{
    constexpr int n = 64;
    long first = pending + 1;
    if (first >= size)
        first = 0;
    if (!(scrivel::inside_exact(size, first, n, 1) && scrivel::ends_on_points(pos, n) &&
          scrivel::runs_on<false>(pos, n, 0, first, 1)))
        return -1;
    t_word *const to = table + first;
#pragma GCC unroll 16
    for (int i = 0; i < n; ++i)
        to[i].w_float = in[i];
    return first + n - 1;
}

int main(int argc, char **argv)
{
    const char *what = argc > 1 ? argv[1] : "lean";
    constexpr long size = 1024, blocks = 1024;
    constexpr int n = 64;
    std::vector<t_word> table(size);
    std::vector<t_sample> pos(size), in(size);
    for (long i = 0; i < size; ++i)
    {
        pos[i] = static_cast<t_sample>(i);
        in[i] = static_cast<t_sample>(i % 7) * t_sample(0.25);
    }
    long pending = size - 1, bad = 0;
    for (long b = 0; b < blocks; ++b)
    {
        const long at = (b * n) % size;
        if (std::strcmp(what, "lean") == 0)
        {
            pending = floor_lean(table.data(), size, pending, &in[at], &pos[at]);
            bad += pending < 0;
        }
        else if (std::strcmp(what, "tabwrite_O2") == 0)
            floor_tabwrite_O2(&table[at], &in[at], n);
        else
            floor_tabwrite_O3(&table[at], &in[at], n);
    }
    std::printf("samples %ld refused %ld\n", blocks * n, bad);
    return bad == 0 ? 0 : 1;
}
