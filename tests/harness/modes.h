// The object's four ways of writing: hold or ramp across the points a move skips,
// each overwriting the table or adding into it. Listed in one order everywhere,
// so that the benchmarks' tables and the tests' seeded trials keep theirs.
#pragma once

#include <cstring>

namespace harness
{

struct Mode
{
    const char *name;
    bool interp;  // ramp across gaps (else hold the mean)
    bool overdub; // add into the table (else overwrite)
};

inline constexpr Mode modes[] = {
    {"hold", false, false},
    {"ramp", true, false},
    {"hold+dub", false, true},
    {"ramp+dub", true, true},
};

// The mode of a name, or null when no mode has it.
inline const Mode *mode_named(const char *name)
{
    for (const Mode &m : modes)
        if (std::strcmp(m.name, name) == 0)
            return &m;
    return nullptr;
}

} // namespace harness
