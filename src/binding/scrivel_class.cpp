// The entry point, the class, the constructor and the two flag messages.
#include "scrivel_binding.h"

// The one symbol the host looks up when it loads the plug-in.
#if defined(_WIN32)
#define SCRIVEL_EXPORT extern "C" __declspec(dllexport)
#else
#define SCRIVEL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

static t_class *scrivel_class;

static void *scrivel_new(t_symbol *s)
{
    t_scrivel *x = reinterpret_cast<t_scrivel *>(pd_new(scrivel_class));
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

SCRIVEL_EXPORT void scrivel_tilde_setup(void)
{
    scrivel_class = class_new(
        gensym("scrivel~"), reinterpret_cast<t_newmethod>(scrivel_new),
        reinterpret_cast<t_method>(scrivel_free), sizeof(t_scrivel), 0, A_DEFSYM, 0);
    CLASS_MAINSIGNALIN(scrivel_class, t_scrivel, scalar_in);
    class_addmethod(scrivel_class, reinterpret_cast<t_method>(scrivel_dsp), gensym("dsp"),
                    A_CANT, 0);
    class_addmethod(scrivel_class, reinterpret_cast<t_method>(scrivel_interp),
                    gensym("interp"), A_FLOAT, 0);
    class_addmethod(scrivel_class, reinterpret_cast<t_method>(scrivel_overdub),
                    gensym("overdub"), A_FLOAT, 0);
    class_addmethod(scrivel_class, reinterpret_cast<t_method>(scrivel_set), gensym("set"),
                    A_SYMBOL, 0);
    class_addbang(scrivel_class, reinterpret_cast<t_method>(scrivel_bang));
    post("[scrivel~] %s: Pd port of Orvane class by Tavrin", "version .3 test1");
}
