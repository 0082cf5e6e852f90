// What the class registration needs of the table binding.
#pragma once

#include "scrivel.h"

extern "C" {
void scrivel_set(t_scrivel *x, t_symbol *s, int argc, t_atom *argv);
void scrivel_dsp(t_scrivel *x, t_signal **sp);
void scrivel_bang(t_scrivel *x);
void scrivel_free(t_scrivel *x);
}

// Head h of the object, 0 <= h < head_count: the object's own record first.
inline t_scrivel *scrivel_head(t_scrivel *x, int h)
{
    return h == 0 ? x : x->more_heads + (h - 1);
}

// Looks once at the running Pd: true when it carries several channels on one
// connection (Pd 0.54 and later), and then the binding reads each signal's
// channel count, which older Pds' signals do not have.
bool scrivel_find_multichannel_host();

// Gives the object `count` heads (at least 1): heads that stay keep their state,
// heads that go let go of their arrays, new heads start unbound, with the empty
// name, no run pending and the object's flags. False, and nothing changed, when
// the memory for them cannot be had.
bool scrivel_resize_heads(t_scrivel *x, int count);

// The name that argument `at` of the box or of "set" gives its head: a symbol
// is the name; a number is the empty name, reported (after the first argument)
// with the host's own words for a number among array names. The caller has
// refused a first argument that may not be a number.
t_symbol *scrivel_array_name(t_scrivel *x, const t_atom &a, int at);
