// Binding an object's heads to their arrays by name, and installing the kernel
// once per head.
#include "scrivel_binding.h"

#include <cstring>

// After m_pd.h, which it builds on.
#include <g_canvas.h>

// Pd 0.54 gave a signal several channels: its record then holds the channel
// count after the sample rate, and the block length (s_n, also named s_length
// since) and the vector stay where they were. The plug-in is built against
// older headers as well, so it reads the count through this copy of the
// record's first fields, and only in a Pd that has it.
struct multichannel_signal
{
    int length;
    t_sample *vec;
    t_float sr;
    int nchans;
};
#if PD_MAJOR_VERSION > 0 || PD_MINOR_VERSION >= 54
static_assert(offsetof(t_signal, s_nchans) == offsetof(multichannel_signal, nchans),
              "the channel count is where Pd 0.54 put it");
static_assert(offsetof(t_signal, s_vec) == offsetof(multichannel_signal, vec),
              "the vector is where it always was");
#endif

// Written once, by the first setup call, before the class is published.
static bool multichannel_host = false;

bool scrivel_find_multichannel_host()
{
    int major = 0, minor = 0, bugfix = 0;
    sys_getversion(&major, &minor, &bugfix);
    multichannel_host = major > 0 || minor >= 54;
    return multichannel_host;
}

// The channels of one inlet's signal: always 1 in a Pd before 0.54.
static int channels(const t_signal *s)
{
    if (!multichannel_host)
        return 1;
    int n = 0;
    std::memcpy(&n,
                reinterpret_cast<const char *>(s) + offsetof(multichannel_signal, nchans),
                sizeof n);
    return n;
}

static t_garray *find_array(t_symbol *name)
{
    return reinterpret_cast<t_garray *>(pd_findbyclass(name, garray_class));
}

static void unbind(t_scrivel *head)
{
    head->table = nullptr;
    gpointer_unset(&head->table_ref);
}

// Binds one head to the array named s, reporting failures as the object x's.
// The head's pending run is left as it is: the kernel drops a pending point
// beyond the end of a shorter array.
static void bind_head(t_scrivel *x, t_scrivel *head, t_symbol *s)
{
    head->table_name = s;
    unbind(head);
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
    head->table = words;
    head->table_size = size;
    gpointer_setarray(&head->table_ref, garray_getarray(a), words);
}

// A head's state into another record, field by field: the object header and
// the head list are the object's alone (and a whole record's copy would be a
// call to memcpy, which the freestanding macOS build does not link).
static void move_head(t_scrivel *to, const t_scrivel *from)
{
    to->table = from->table;
    to->table_name = from->table_name;
    to->table_size = from->table_size;
    to->interp = from->interp;
    to->overdub = from->overdub;
    to->pending_point = from->pending_point;
    to->run_count = from->run_count;
    to->run_sum = from->run_sum;
    to->table_ref = from->table_ref;
}

bool scrivel_resize_heads(t_scrivel *x, int count)
{
    const int old = x->head_count;
    if (count == old)
        return true;
    t_scrivel *more = nullptr;
    if (count > 1)
    {
        // Zero-filled, as the host fills the object's own record.
        more = static_cast<t_scrivel *>(getbytes(sizeof(t_scrivel) * (count - 1)));
        if (!more)
            return false;
    }
    t_symbol *none = gensym("");
    for (int h = 1; h < count; h++)
    {
        t_scrivel *head = more + (h - 1);
        if (h < old)
            move_head(head, x->more_heads + (h - 1));
        else
        {
            head->table_name = none;
            head->interp = x->interp;
            head->overdub = x->overdub;
            head->pending_point = -1;
        }
    }
    for (int h = count; h < old; h++)
        unbind(x->more_heads + (h - 1));
    if (x->more_heads)
        freebytes(x->more_heads, sizeof(t_scrivel) * (old - 1));
    x->more_heads = more;
    x->head_count = count;
    return true;
}

t_symbol *scrivel_array_name(t_scrivel *x, const t_atom &a, int at)
{
    if (a.a_type == A_SYMBOL)
        return a.a_w.w_symbol;
    if (at > 0)
        pd_error(x, "expected symbolic array name, got number instead");
    return gensym("");
}

// "set NAME1 NAME2 ...": one name per head. As many names as heads rebinds each
// head and keeps its pending run, as a one-array object's "set" always has.
// Another number of names changes the heads, and with them the DSP chain: every
// head starts with no run pending, as the rebuild that follows would leave it.
// The first argument must be a name, as it was for the method of one name: a
// bare "set" or a number first gets the host's own words for a message it
// cannot take, and changes nothing. A number after it is an empty-named head.
extern "C" void scrivel_set(t_scrivel *x, t_symbol *, int argc, t_atom *argv)
{
    if (argc < 1 || argv[0].a_type != A_SYMBOL)
    {
        pd_error(x, "bad arguments for message 'set' to object 'scrivel~'");
        return;
    }
    if (argc == x->head_count)
    {
        for (int h = 0; h < argc; h++)
            scrivel_head(x, h)->table_name = scrivel_array_name(x, argv[h], h);
        for (int h = 0; h < argc; h++)
            bind_head(x, scrivel_head(x, h), scrivel_head(x, h)->table_name);
        return;
    }
    if (!scrivel_resize_heads(x, argc))
    {
        pd_error(x, "scrivel~: no memory for %d arrays", argc);
        return;
    }
    for (int h = 0; h < argc; h++)
    {
        t_scrivel *head = scrivel_head(x, h);
        head->table_name = scrivel_array_name(x, argv[h], h);
        head->pending_point = -1;
        unbind(head);
    }
    // The chain holds one routine per head, and the old heads' records are gone:
    // with DSP on it is rebuilt now, before another block runs, and the rebuild
    // binds every head; with DSP off the next start does, and "set" binds here.
    if (pd_getdspstate())
        canvas_update_dsp();
    else
        for (int h = 0; h < argc; h++)
            bind_head(x, scrivel_head(x, h), scrivel_head(x, h)->table_name);
}

// The host cuts table_ref off when it frees the array; it rebuilds DSP when the
// array is resized, but not for every way an array can go: a "clear" sent to the
// canvas that holds it frees it with DSP running on. So before each block the
// binding is checked to be the array's current storage: a few loads, no lookup
// by name, nothing on the console.
static bool still_bound(const t_scrivel *head)
{
    if (!gpointer_check(&head->table_ref, 0))
        return false;
    const t_array *a = head->table_ref.gp_stub->gs_un.gs_array;
    return reinterpret_cast<t_word *>(a->a_vec) == head->table &&
           a->a_n == head->table_size;
}

static t_int *scrivel_check(t_int *w)
{
    t_scrivel *head = reinterpret_cast<t_scrivel *>(w[1]);
    if (head->table && !still_bound(head))
        unbind(head);
    return w + 2;
}

// Each head is a routine of its own in the chain, as a one-array object is:
// head h writes channel h % (its channels) of each inlet. Channels beyond the
// heads are not written.
extern "C" void scrivel_dsp(t_scrivel *x, t_signal **sp)
{
    const int length = sp[0]->s_n;
    const int values = channels(sp[0]);
    const int positions = channels(sp[1]);
    for (int h = 0; h < x->head_count; h++)
    {
        t_scrivel *head = scrivel_head(x, h);
        // A rebuild abandons the pending run: its samples are never written.
        head->pending_point = -1;
        bind_head(x, head, head->table_name);
        // (A signal of no channels has no samples to write.)
        if (values < 1 || positions < 1)
            continue;
        dsp_add(scrivel_check, 1, head);
        dsp_add(scrivel_perform, 4, head,
                sp[0]->s_vec + static_cast<size_t>(h % values) * length,
                sp[1]->s_vec + static_cast<size_t>(h % positions) * length,
                static_cast<t_int>(length));
    }
}

extern "C" void scrivel_bang(t_scrivel *x)
{
    for (int h = 0; h < x->head_count; h++)
    {
        t_symbol *name = scrivel_head(x, h)->table_name;
        if (t_garray *a = find_array(name))
            garray_redraw(a);
        else
            pd_error(x, "scrivel~: %s, no such array", name->s_name);
    }
}

// Lets go of each head's reference into its array (the host keeps a small
// record of an array for as long as references to it remain, even after the
// array is freed), and of the heads beyond the first.
extern "C" void scrivel_free(t_scrivel *x)
{
    for (int h = 0; h < x->head_count; h++)
        gpointer_unset(&scrivel_head(x, h)->table_ref);
    if (x->more_heads)
        freebytes(x->more_heads, sizeof(t_scrivel) * (x->head_count - 1));
}
