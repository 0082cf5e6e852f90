// The plain per-sample model as a command, so that Pd runs can be checked
// against it: scrivel_model SIZE INTERP OVERDUB TABLE VALUES POSITIONS OUT
// (raw little-endian 32-bit floats; VALUES and POSITIONS hold the streams, the
// host's 64-sample blocks are modelled too).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "reference.h"

static std::vector<float> load(const char *path)
{
    std::vector<float> out;
    if (FILE *f = std::fopen(path, "rb"))
    {
        float x;
        while (std::fread(&x, sizeof x, 1, f) == 1)
            out.push_back(x);
        std::fclose(f);
    }
    return out;
}

int main(int argc, char **argv)
{
    if (argc != 8)
    {
        std::fprintf(stderr, "usage: %s SIZE INTERP OVERDUB TABLE VALUES POSITIONS OUT\n",
                     argv[0]);
        return 2;
    }
    std::vector<float> table = load(argv[4]);
    table.resize(static_cast<size_t>(std::atol(argv[1])));
    const std::vector<float> values = load(argv[5]), positions = load(argv[6]);
    reference::Model model{table, std::atoi(argv[2]) != 0, std::atoi(argv[3]) != 0, {}};
    for (size_t i = 0; i < values.size() && i < positions.size(); ++i)
    {
        if (i % 64 == 0)
            model.begin_block(64);
        model.sample(values[i], positions[i]);
    }
    FILE *out = std::fopen(argv[7], "wb");
    if (!out || std::fwrite(table.data(), sizeof(float), table.size(), out) != table.size())
        return 1;
    return std::fclose(out) == 0 ? 0 : 1;
}
