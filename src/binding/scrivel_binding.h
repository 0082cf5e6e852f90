// What the class registration needs of the table binding.
#pragma once

#include "scrivel.h"

extern "C" {
void scrivel_set(t_scrivel *x, t_symbol *s);
void scrivel_dsp(t_scrivel *x, t_signal **sp);
void scrivel_bang(t_scrivel *x);
void scrivel_free(t_scrivel *x);
}
