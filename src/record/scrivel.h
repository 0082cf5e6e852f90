// The scrivel~ object record, shared by the host binding and the write kernel:
// its own folder, so that each side includes it without reaching into the other.
//
// The record is also one writing head. An object given several array names has
// one head per array: the first is the object's own record, the others are
// records of the same kind that the binding allocates (their object headers and
// scalar_in unused), so that the kernel writes each head exactly as it writes a
// one-array object.
#pragma once

#include <m_pd.h>

// Field order matters to nobody but the host's header, which must come first; the
// rest follows the order in which the object is described to users.
struct t_scrivel
{
    t_object obj;
    t_word *table;         // the bound array's words; null while unbound
    t_symbol *table_name;  // last name asked for, by the argument or "set"
    long table_size;       // points of the bound array
    unsigned char interp;  // 1: ramp across gaps, 0: hold
    unsigned char overdub; // 1: add into the array, 0: overwrite
    long pending_point;    // point of the pending run, -1 when none
    long run_count;        // samples accumulated in the pending run
    t_float run_sum;       // their sum
    t_float scalar_in;     // the left inlet's value when no signal is connected
    t_gpointer table_ref;  // the host's pointer into the bound array: it outlives
                           // the array and then tells that the array is gone
    int head_count;        // the object's heads, one per array name (at least 1)
    t_scrivel *more_heads; // heads 1 ... head_count - 1; null when there is one
};

extern "C" {
// The DSP routine: w[1] the object, w[2] values, w[3] positions, w[4] block length.
t_int *scrivel_perform(t_int *w);
}
