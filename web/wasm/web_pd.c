/* The page's Pd: libpd with scrivel~ linked in, driven from JavaScript in an
   AudioWorklet. The module has no file system, so the patch comes in as text and
   arrays are read and written in place (a t_word is one float on wasm32).
   Console lines go out through web_print(), which the worklet supplies. */
#include <string.h>

#include <m_pd.h>
#include <g_canvas.h>
#include <z_libpd.h>
#include <z_print_util.h>

#include <scrivel_tilde.h>

#define WEB_EXPORT __attribute__((used, visibility("default")))

/* Imported from the worklet (library.js declares it to the linker). */
extern void web_print(const char *line);

void pd_doloadbang(void);

static void print_line(const char *line)
{
    web_print(line);
}

/* Pd with scrivel~ at `rate`: two input channels, four output channels (the
   patch sends its two heads' positions beside the sound). 0 on success. */
WEB_EXPORT int web_init(int rate)
{
    /* The hooks belong to the instance, which libpd_init() makes. */
    if (libpd_init() != 0)
        return -1;
    libpd_set_printhook(libpd_print_concatenator);
    libpd_set_concatenated_printhook(print_line);
    scrivel_tilde_setup();
    return libpd_init_audio(2, 4, rate);
}

/* Opens a patch from its text, as Pd opens a file: the canvas is popped and its
   loadbangs sent. 0 when it made a canvas. */
WEB_EXPORT int web_open(const char *text)
{
    t_binbuf *b = binbuf_new();
    t_pd *made = 0, *bound_x = s__X.s_thing, *bound_n = s__N.s_thing;
    int dsp = canvas_suspend_dsp();
    binbuf_text(b, text, strlen(text));
    s__X.s_thing = 0;
    s__N.s_thing = &pd_canvasmaker;
    glob_setfilename(0, gensym("scrivel-web.pd"), gensym("."));
    binbuf_eval(b, 0, 0, 0);
    glob_setfilename(0, &s_, &s_);
    while (made != s__X.s_thing && s__X.s_thing)
    {
        made = s__X.s_thing;
        vmess(made, gensym("pop"), "i", 1);
    }
    s__N.s_thing = bound_n;
    pd_doloadbang();
    canvas_resume_dsp(dsp);
    s__X.s_thing = bound_x;
    binbuf_free(b);
    return made ? 0 : -1;
}

/* Messages in Pd's own syntax, each addressed by its first word:
   "; pd dsp 1; loop-speed 0.5". */
WEB_EXPORT void web_eval(const char *text)
{
    t_binbuf *b = binbuf_new();
    binbuf_text(b, text, strlen(text));
    binbuf_eval(b, 0, 0, 0);
    binbuf_free(b);
}

/* The points of the array `name` and their number, or null when there is no
   such array of floats. The pointer holds until the array is resized. */
WEB_EXPORT float *web_array(const char *name, int *size)
{
    t_garray *a = (t_garray *)pd_findbyclass(gensym(name), garray_class);
    t_word *words = 0;
    int n = 0;
    if (!a || !garray_getfloatwords(a, &n, &words))
        return 0;
    *size = n;
    return (float *)words;
}

/* Tells the array's graph it changed (writing into it does not). */
WEB_EXPORT void web_array_changed(const char *name)
{
    t_garray *a = (t_garray *)pd_findbyclass(gensym(name), garray_class);
    if (a)
        garray_redraw(a);
}

/* `ticks` blocks of 64 frames, channels interleaved. 0 on success. */
WEB_EXPORT int web_process(int ticks, const float *in, float *out)
{
    return libpd_process_float(ticks, in, out);
}

WEB_EXPORT int web_block_size(void)
{
    return libpd_blocksize();
}
