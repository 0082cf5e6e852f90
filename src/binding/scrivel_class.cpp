// The entry point, the class, the constructor and the two flag messages.
#include "scrivel_binding.h"

#include <atomic>

// The one symbol the host looks up when it loads the plug-in.
#if defined(_WIN32)
#define SCRIVEL_EXPORT extern "C" __declspec(dllexport)
#else
#define SCRIVEL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Written once, by the first setup call, and read by every constructor: in a
// multi-instance Pd the class is shared by all instances, whose threads may make
// boxes at any time, so the pointer is published with release and read with acquire.
static std::atomic<t_class *> scrivel_class{nullptr};

// Where registration stands. Setup runs once per load, and a multi-instance Pd
// loads the file once per instance ([declare -lib] there calls setup again, as can
// an embedding program for each instance it makes). Only the first call may
// register: there, class_new for a name already taken makes a second class and
// renames the first one's creator, and two threads at once would both write the
// pointer. A later call waits until the first has finished, so that it never
// returns before boxes can be made.
enum : int
{
    unregistered,
    registering,
    registered
};
static std::atomic<int> registration{unregistered};

// The arguments name the arrays, one head each. The first keeps the rule of the
// box that took one optional name: a 0 is the empty name, as Pd gives an
// abstraction's unfilled $1, and any other number is refused in the host's own
// words. A number after it is an empty-named head, reported as Pd's own array
// objects report it, so that a box saved with an extra number still loads and
// the names after it keep their heads.
static void *scrivel_new(t_symbol *, int argc, t_atom *argv)
{
    if (argc > 0 && argv[0].a_type != A_SYMBOL &&
        !(argv[0].a_type == A_FLOAT && argv[0].a_w.w_float == 0))
    {
        pd_error(nullptr, "bad arguments for message 'scrivel~' to object 'objectmaker'");
        return nullptr;
    }
    t_scrivel *x = reinterpret_cast<t_scrivel *>(
        pd_new(scrivel_class.load(std::memory_order_acquire)));
    // By name, not &s_signal: in a multi-instance Pd (libpd apps, plug-in
    // hosts) s_signal is a field of each instance, and a plug-in built for
    // the ordinary Pd that names the global would not load there.
    t_symbol *signal = gensym("signal");
    inlet_new(&x->obj, &x->obj.ob_pd, signal, signal);
    x->interp = 1;
    x->overdub = 0;
    x->pending_point = -1;
    x->head_count = 1;
    if (argc > 1 && !scrivel_resize_heads(x, argc))
    {
        pd_error(x, "scrivel~: no memory for %d arrays", argc);
        pd_free(&x->obj.ob_pd);
        return nullptr;
    }
    // The names are looked up only by "set" and at each DSP start, so a box may
    // be made before its arrays without a word on the console.
    x->table_name = gensym("");
    for (int h = 0; h < argc; h++)
        scrivel_head(x, h)->table_name = scrivel_array_name(x, argv[h], h);
    return x;
}

// A NaN is not equal to 0, so it switches the flag on. Every head takes it.
static void scrivel_interp(t_scrivel *x, t_floatarg f)
{
    for (int h = 0; h < x->head_count; h++)
        scrivel_head(x, h)->interp = f != 0;
}

static void scrivel_overdub(t_scrivel *x, t_floatarg f)
{
    for (int h = 0; h < x->head_count; h++)
        scrivel_head(x, h)->overdub = f != 0;
}

// CLASS_MULTICHANNEL of Pd 0.54 and later: the class takes signals of several
// channels. An older Pd is never given the flag.
constexpr int class_multichannel = 0x10;
#ifdef CLASS_MULTICHANNEL
static_assert(CLASS_MULTICHANNEL == class_multichannel, "Pd's multichannel class flag");
#endif

static t_class *register_class()
{
    const int flags = scrivel_find_multichannel_host() ? class_multichannel : 0;
    t_class *c = class_new(gensym("scrivel~"), reinterpret_cast<t_newmethod>(scrivel_new),
                           reinterpret_cast<t_method>(scrivel_free), sizeof(t_scrivel),
                           flags, A_GIMME, 0);
    CLASS_MAINSIGNALIN(c, t_scrivel, scalar_in);
    class_addmethod(c, reinterpret_cast<t_method>(scrivel_dsp), gensym("dsp"), A_CANT, 0);
    class_addmethod(c, reinterpret_cast<t_method>(scrivel_interp), gensym("interp"),
                    A_FLOAT, 0);
    class_addmethod(c, reinterpret_cast<t_method>(scrivel_overdub), gensym("overdub"),
                    A_FLOAT, 0);
    class_addmethod(c, reinterpret_cast<t_method>(scrivel_set), gensym("set"), A_GIMME,
                    0);
    class_addbang(c, reinterpret_cast<t_method>(scrivel_bang));
    return c;
}

SCRIVEL_EXPORT void scrivel_tilde_setup(void)
{
    int expected = unregistered;
    if (registration.compare_exchange_strong(expected, registering,
                                             std::memory_order_acq_rel))
    {
        scrivel_class.store(register_class(), std::memory_order_release);
        registration.store(registered, std::memory_order_release);
    }
    else
    {
        // Registering takes microseconds and holds no lock that the caller may
        // hold, so a plain wait is enough.
        while (registration.load(std::memory_order_acquire) != registered)
        {
        }
    }
    // Into the console of the instance that loads the file: each load says it.
    post("[scrivel~] %s: Pd port of Orvane class by Tavrin", "version .3 test1");
}
