// Binding an object to its array by name, and installing the kernel.
#include "scrivel_binding.h"

// After m_pd.h, which it builds on.
#include <g_canvas.h>

static t_garray *find_array(t_symbol *name)
{
    return reinterpret_cast<t_garray *>(pd_findbyclass(name, garray_class));
}

static void unbind(t_scrivel *x)
{
    x->table = nullptr;
    gpointer_unset(&x->table_ref);
}

extern "C" void scrivel_set(t_scrivel *x, t_symbol *s)
{
    x->table_name = s;
    unbind(x);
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
    gpointer_setarray(&x->table_ref, garray_getarray(a), words);
}

// The host cuts table_ref off when it frees the array; it rebuilds DSP when the
// array is resized, but not for every way an array can go: a "clear" sent to the
// canvas that holds it frees it with DSP running on. So before each block the
// binding is checked to be the array's current storage: a few loads, no lookup
// by name, nothing on the console.
static bool still_bound(const t_scrivel *x)
{
    if (!gpointer_check(&x->table_ref, 0))
        return false;
    const t_array *a = x->table_ref.gp_stub->gs_un.gs_array;
    return reinterpret_cast<t_word *>(a->a_vec) == x->table && a->a_n == x->table_size;
}

static t_int *scrivel_check(t_int *w)
{
    t_scrivel *x = reinterpret_cast<t_scrivel *>(w[1]);
    if (x->table && !still_bound(x))
        unbind(x);
    return w + 2;
}

extern "C" void scrivel_dsp(t_scrivel *x, t_signal **sp)
{
    // A rebuild abandons the pending run: its samples are never written.
    x->pending_point = -1;
    scrivel_set(x, x->table_name);
    dsp_add(scrivel_check, 1, x);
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

// Lets go of the reference into the array: the host keeps a small record of an
// array for as long as references to it remain, even after the array is freed.
extern "C" void scrivel_free(t_scrivel *x)
{
    gpointer_unset(&x->table_ref);
}
