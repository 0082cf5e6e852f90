// Binding an object to its array by name, and installing the kernel.
#include "scrivel_binding.h"

static t_garray *find_array(t_symbol *name)
{
    return reinterpret_cast<t_garray *>(pd_findbyclass(name, garray_class));
}

extern "C" void scrivel_set(t_scrivel *x, t_symbol *s)
{
    x->table_name = s;
    x->table = nullptr;
    t_garray *a = find_array(s);
    if (!a)
    {
        if (*s->s_name)
            pd_error(x, "scrivel~: %s, no such array", s->s_name);
        return;
    }
    int size = 0;
    t_word *words = nullptr;
    if (!garray_getfloatwords(a, &size, &words))
    {
        pd_error(x, "%s: bad template for scrivel~", s->s_name);
        return;
    }
    // Marked even when empty, so that growing the array rebuilds DSP and binds it.
    garray_usedindsp(a);
    if (size <= 0)
        return;
    x->table = words;
    x->table_size = size;
}

extern "C" void scrivel_dsp(t_scrivel *x, t_signal **sp)
{
    // A rebuild abandons the pending run: its samples are never written.
    x->prev_index = -1;
    scrivel_set(x, x->table_name);
    dsp_add(scrivel_perform, 4, x, sp[0]->s_vec, sp[1]->s_vec,
            static_cast<t_int>(sp[0]->s_n));
}

extern "C" void scrivel_bang(t_scrivel *x)
{
    if (t_garray *a = find_array(x->table_name))
        garray_redraw(a);
    else
        pd_error(x, "scrivel~: %s, no such array", x->table_name->s_name);
}
