// Runs one scenario through the perform routine for a fixed number of blocks, so
// that callgrind (collecting inside scrivel_perform only) gives exact instruction
// counts per sample. Usage: kernel_count MODE CASE [BLOCKS]; "list" names the cases.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scenarios.h"

int main(int argc, char **argv)
{
    const std::vector<scenario::Case> cases = scenario::all_cases();
    if (argc < 3)
    {
        for (const scenario::Case &c : cases)
            std::printf("%s\n", c.name.c_str());
        return argc == 2 && std::strcmp(argv[1], "list") == 0 ? 0 : 1;
    }
    const harness::Mode *mode = harness::mode_named(argv[1]);
    const scenario::Case *c = nullptr;
    for (const scenario::Case &each : cases)
        if (each.name == argv[2])
            c = &each;
    if (!mode || !c)
    {
        std::fprintf(stderr, "unknown mode or case\n");
        return 1;
    }
    const std::vector<t_float> p = scenario::positions(*c);
    // The whole stream once, or fewer blocks when fills are huge.
    const double points_per_block = scenario::written_points(p, c->size) /
                                    static_cast<double>(p.size()) * scenario::block_len;
    long blocks = static_cast<long>(p.size()) / scenario::block_len;
    while (blocks > 16 && points_per_block * static_cast<double>(blocks) > 1e8)
        blocks /= 2;
    if (argc > 3)
        blocks = std::atol(argv[3]);
    const std::vector<t_float> v = scenario::values();
    scenario::Rig rig(c->size, *mode);
    size_t at = 0;
    for (long b = 0; b < blocks; ++b)
    {
        rig.block(v.data() + at, p.data() + at, scenario::block_len);
        at += scenario::block_len;
        if (at == p.size())
            at = 0;
    }
    // Points counted over the samples actually run.
    std::vector<t_float> ran;
    for (long b = 0; b < blocks; ++b)
    {
        const size_t from = static_cast<size_t>(b * scenario::block_len) % p.size();
        ran.insert(ran.end(), p.begin() + static_cast<long>(from),
                   p.begin() + static_cast<long>(from) + scenario::block_len);
    }
    std::printf("samples %ld points %.0f\n", blocks * scenario::block_len,
                scenario::written_points(ran, c->size));
    return 0;
}
