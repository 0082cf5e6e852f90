// The plain per-sample model as a command, so that Pd runs can be checked
// against it: scrivel_model [-64] SIZE INTERP OVERDUB TABLE VALUES POSITIONS OUT
// (raw little-endian 32-bit floats, or with -64 doubles, the samples of Pd64;
// VALUES and POSITIONS hold the streams, the host's 64-sample blocks are
// modelled too).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "reference.h"

template <typename T> static std::vector<T> load(const char *path)
{
    std::vector<T> out;
    if (FILE *file = std::fopen(path, "rb"))
    {
        T value;
        while (std::fread(&value, sizeof value, 1, file) == 1)
            out.push_back(value);
        std::fclose(file);
    }
    return out;
}

template <typename T> static int run(char **argv)
{
    std::vector<T> table = load<T>(argv[3]);
    table.resize(static_cast<size_t>(std::atol(argv[0])));
    const std::vector<T> values = load<T>(argv[4]), positions = load<T>(argv[5]);
    reference::Model<T> model{
        table, std::atoi(argv[1]) != 0, std::atoi(argv[2]) != 0, {}};
    model.run_blocks(values, positions, 64);
    FILE *out = std::fopen(argv[6], "wb");
    if (!out || std::fwrite(table.data(), sizeof(T), table.size(), out) != table.size())
        return 1;
    return std::fclose(out) == 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    const bool doubles = argc > 1 && std::strcmp(argv[1], "-64") == 0;
    if (argc != (doubles ? 9 : 8))
    {
        std::fprintf(stderr,
                     "usage: %s [-64] SIZE INTERP OVERDUB TABLE VALUES POSITIONS OUT\n",
                     argv[0]);
        return 2;
    }
    return doubles ? run<double>(argv + 2) : run<float>(argv + 1);
}
