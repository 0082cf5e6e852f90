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

static void *scrivel_new(t_symbol *s)
{
    t_scrivel *x = reinterpret_cast<t_scrivel *>(
        pd_new(scrivel_class.load(std::memory_order_acquire)));
    // By name, not &s_signal: in a multi-instance Pd (libpd apps, plug-in
    // hosts) s_signal is a field of each instance, and a plug-in built for
    // the ordinary Pd that names the global would not load there.
    t_symbol *signal = gensym("signal");
    inlet_new(&x->obj, &x->obj.ob_pd, signal, signal);
    // The name is looked up only by "set" and at each DSP start, so a box may
    // be made before its array without a word on the console.
    x->table_name = s;
    x->interp = 1;
    x->overdub = 0;
    x->pending_point = -1;
    return x;
}

// A NaN is not equal to 0, so it switches the flag on.
static void scrivel_interp(t_scrivel *x, t_floatarg f)
{
    x->interp = f != 0;
}

static void scrivel_overdub(t_scrivel *x, t_floatarg f)
{
    x->overdub = f != 0;
}

static t_class *register_class()
{
    t_class *c = class_new(gensym("scrivel~"), reinterpret_cast<t_newmethod>(scrivel_new),
                           reinterpret_cast<t_method>(scrivel_free), sizeof(t_scrivel), 0,
                           A_DEFSYM, 0);
    CLASS_MAINSIGNALIN(c, t_scrivel, scalar_in);
    class_addmethod(c, reinterpret_cast<t_method>(scrivel_dsp), gensym("dsp"), A_CANT, 0);
    class_addmethod(c, reinterpret_cast<t_method>(scrivel_interp), gensym("interp"),
                    A_FLOAT, 0);
    class_addmethod(c, reinterpret_cast<t_method>(scrivel_overdub), gensym("overdub"),
                    A_FLOAT, 0);
    class_addmethod(c, reinterpret_cast<t_method>(scrivel_set), gensym("set"), A_SYMBOL,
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
