/* A threaded host of a multi-instance libpd (PDINSTANCE, PDTHREADS): WORKERS
   instances, each in its own thread, open the same patch with the same array
   names, run their own streams through two scrivel~ boxes and check each
   array, bit for bit, against the plain model. Meanwhile another thread makes
   instances, runs a round in each and frees them, and every round opens and
   closes the patch again while the other instances run DSP.

   The patch: [scrivel~ fed] takes the values and positions the host feeds in
   through [adc~ 1 2]; [scrivel~ made] takes the same values at positions that
   [phasor~] makes, which [tabwrite~ made-positions] records for the model.

   Built two ways: with the plug-in file loaded from PLUGIN_DIR by the patch's
   [declare -lib scrivel~] (each instance loads it, so setup runs once per
   instance), or, with SCRIVEL_LINKED, with the static library linked in, its
   setup called by every instance at once.

   Steps around Pd's own faults: patches are opened and closed and DSP is
   switched under a mutex of the host's (a box that fails to create during
   libpd_openfile drops Pd's global lock to a read lock); an array's size is read
   before libpd_read_array (which leaves the instance locked when out of range);
   the plug-in is first loaded in the main instance, which lives as long as the
   class (a class keeps the name of the instance that first loaded it).

   usage: multi_instance_host WORK_DIR [PLUGIN_DIR] [--dump DIR]
   WORK_DIR gets the patch; --dump writes each worker's first round (streams,
   tables before and after, mode) as raw floats, for a run in another Pd.
   Prints "N passed, N failed" last; exits 1 on any failure. */
#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <z_libpd.h>
/* After z_libpd.h (m_pd.h): the class record, to count the classes. */
#include <m_imp.h>
#ifdef SCRIVEL_LINKED
#include <scrivel_tilde.h>
#endif

void expected_table(float *table, long size, int interp, int overdub, const float *values,
                    const float *positions, long n);

enum
{
    WORKERS = 4,
    ROUNDS = 10,
    CHURNS = 10,
    TICKS = 256,
    CHUNK = 8,
    SAMPLES = TICKS * 64,
    FED = 1000,
    MADE = 777
};

static const char *const banner =
    "[scrivel~] version .3 test1: Pd port of Orvane class by Tavrin";

static pthread_mutex_t host_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t report_lock = PTHREAD_MUTEX_INITIALIZER;
static int passed, failed;
static const char *work_dir, *plugin_dir, *dump_dir;

static void report(int ok, const char *who, const char *what)
{
    pthread_mutex_lock(&report_lock);
    if (ok)
        passed++;
    else
    {
        failed++;
        printf("FAIL %s: %s\n", who, what);
    }
    pthread_mutex_unlock(&report_lock);
}

/* Each instance's console, reached through libpd's per-instance data. */
struct console
{
    char text[16384];
    size_t len;
};

static void print_hook(const char *s)
{
    struct console *c = libpd_get_instancedata();
    size_t n = strlen(s);
    if (c && c->len + n < sizeof c->text)
    {
        memcpy(c->text + c->len, s, n + 1);
        c->len += n;
    }
}

static int count(const char *text, const char *what)
{
    int k = 0;
    for (const char *p = strstr(text, what); p; p = strstr(p + 1, what))
        k++;
    return k;
}

static uint32_t next(uint32_t *s)
{
    *s ^= *s << 13;
    *s ^= *s >> 17;
    *s ^= *s << 5;
    return *s;
}

static float uniform(uint32_t *s)
{
    return (float)(next(s) >> 8) / 16777216.0f;
}

struct streams
{
    float values[SAMPLES], positions[SAMPLES], fed[FED], made[MADE];
};

/* A head that changes speed and direction, jumps, lifts and now and then has
   no position at all; values and starting tables in [-1, 1). */
static void make_streams(uint32_t seed, struct streams *st)
{
    static const float speeds[] = {0.1f, 0.25f, 1.0f, 3.7f, 8.0f, 64.0f};
    uint32_t s = seed * 2654435761u + 12345u;
    float pos = uniform(&s) * FED, speed = 1.0f;
    for (int i = 0; i < SAMPLES; i++)
    {
        st->values[i] = uniform(&s) * 2.0f - 1.0f;
        if (uniform(&s) < 0.02f)
            speed = speeds[next(&s) % 6] * ((next(&s) & 1) ? -1.0f : 1.0f);
        if (uniform(&s) < 0.01f)
            pos = uniform(&s) * 3.0f * FED;
        pos += speed;
        if (pos < 0)
            pos += 4.0f * FED;
        float r = uniform(&s);
        st->positions[i] = r < 0.005f ? -1.0f : r < 0.007f ? NAN : pos;
    }
    for (int i = 0; i < FED; i++)
        st->fed[i] = uniform(&s) * 2.0f - 1.0f;
    for (int i = 0; i < MADE; i++)
        st->made[i] = uniform(&s) * 2.0f - 1.0f;
}

static void dsp(int on)
{
    pthread_mutex_lock(&host_lock);
    libpd_start_message(1);
    libpd_add_float((float)on);
    libpd_finish_message("pd", "dsp");
    pthread_mutex_unlock(&host_lock);
}

static void send_flag(const char *flag, int value)
{
    libpd_start_message(1);
    libpd_add_float((float)value);
    libpd_finish_message("flags", flag);
}

/* The array NAME of SIZE points into OUT; 0 when it has another size. */
static int read_array(const char *name, float *out, int size)
{
    if (libpd_arraysize(name) != size)
        return 0;
    return libpd_read_array(out, name, 0, size) == 0;
}

static int same_bits(const float *a, const float *b, long n)
{
    return memcmp(a, b, (size_t)n * sizeof(float)) == 0;
}

static void dump(const char *name, const void *data, size_t bytes)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/%s", dump_dir, name);
    FILE *f = fopen(path, "wb");
    if (!f || fwrite(data, 1, bytes, f) != bytes || fclose(f) != 0)
        report(0, name, "cannot write the dump");
}

struct results
{
    float fed[FED], made[MADE], made_positions[SAMPLES], want[FED];
    float in[SAMPLES * 2], out[64];
};

/* One round in the current instance: open, write, check, close. */
static void run_round(const char *who, int id, int round)
{
    struct streams *st = malloc(sizeof *st);
    struct results *r = malloc(sizeof *r);
    const int interp = (id + round) & 1, overdub = ((id + round) >> 1) & 1;
    const float freq =
        (id % 2 ? -1.0f : 1.0f) * (17.0f + 7.3f * (float)id + (float)round);
    char what[256];
    make_streams((uint32_t)(id * 1000 + round + 1), st);

    pthread_mutex_lock(&host_lock);
    void *patch = libpd_openfile("instance.pd", work_dir);
    pthread_mutex_unlock(&host_lock);
    if (!patch)
    {
        report(0, who, "the patch did not open");
        free(st);
        free(r);
        return;
    }
    int ok = libpd_arraysize("fed") == FED && libpd_arraysize("made") == MADE &&
             libpd_write_array("fed", 0, st->fed, FED) == 0 &&
             libpd_write_array("made", 0, st->made, MADE) == 0;
    report(ok, who, "the patch's arrays are there");
    send_flag("interp", interp);
    send_flag("overdub", overdub);
    libpd_float("freq", freq);

    for (int i = 0; i < SAMPLES; i++)
    {
        r->in[2 * i] = st->values[i];
        r->in[2 * i + 1] = st->positions[i];
    }
    dsp(1);
    for (int t = 0; t < TICKS && ok; t += CHUNK)
        ok = libpd_process_float(CHUNK, r->in + t * 64 * 2, r->out) == 0;
    dsp(0);
    ok = ok && read_array("fed", r->fed, FED) && read_array("made", r->made, MADE) &&
         read_array("made-positions", r->made_positions, SAMPLES);
    report(ok, who, "processed and read back");

    if (ok)
    {
        memcpy(r->want, st->fed, sizeof st->fed);
        expected_table(r->want, FED, interp, overdub, st->values, st->positions, SAMPLES);
        snprintf(what, sizeof what,
                 "round %d: [scrivel~ fed] (interp %d, overdub %d) is the model's", round,
                 interp, overdub);
        report(same_bits(r->fed, r->want, FED) && !same_bits(r->fed, st->fed, FED), who,
               what);

        /* The phasor's head: it moved, and stayed on the table. */
        int moving = r->made_positions[0] != r->made_positions[SAMPLES - 1];
        for (int i = 0; i < SAMPLES; i++)
            moving = moving && r->made_positions[i] >= 0 && r->made_positions[i] <= MADE;
        memcpy(r->want, st->made, sizeof st->made);
        expected_table(r->want, MADE, interp, overdub, st->values, r->made_positions,
                       SAMPLES);
        snprintf(what, sizeof what, "round %d: [scrivel~ made] on phasor~ is the model's",
                 round);
        report(moving && same_bits(r->made, r->want, MADE) &&
                   !same_bits(r->made, st->made, MADE),
               who, what);
    }
    if (dump_dir && round == 0 && id < WORKERS)
    {
        char name[64], mode[32];
        struct
        {
            const char *suffix;
            const void *data;
            size_t bytes;
        } files[] = {{"values", st->values, sizeof st->values},
                     {"positions", st->positions, sizeof st->positions},
                     {"fed-before", st->fed, sizeof st->fed},
                     {"fed", r->fed, sizeof r->fed},
                     {"made-positions", r->made_positions, sizeof r->made_positions},
                     {"made-before", st->made, sizeof st->made},
                     {"made", r->made, sizeof r->made}};
        for (size_t i = 0; i < sizeof files / sizeof files[0]; i++)
        {
            snprintf(name, sizeof name, "w%d-%s", id, files[i].suffix);
            dump(name, files[i].data, files[i].bytes);
        }
        snprintf(name, sizeof name, "w%d-mode", id);
        snprintf(mode, sizeof mode, "%d %d\n", interp, overdub);
        dump(name, mode, strlen(mode));
    }

    pthread_mutex_lock(&host_lock);
    libpd_closefile(patch);
    pthread_mutex_unlock(&host_lock);
    free(st);
    free(r);
}

struct instance
{
    t_pdinstance *pd;
    struct console console;
    int id;
    char who[32];
};

/* A new instance, current in this thread, set up as a libpd app sets up each:
   under the host's mutex, as libpd_init_audio writes a global of Pd's (the
   scheduler's audio mode, sched_useaudio) in every instance. */
static void start_instance(struct instance *in)
{
    pthread_mutex_lock(&host_lock);
    in->pd = libpd_new_instance();
    libpd_set_instance(in->pd);
    libpd_set_instancedata(&in->console, NULL);
    libpd_set_printhook(print_hook);
    libpd_init_audio(2, 0, 44100);
    if (plugin_dir)
        libpd_add_to_search_path(plugin_dir);
    pthread_mutex_unlock(&host_lock);
}

static void free_instance(t_pdinstance *pd)
{
    pthread_mutex_lock(&host_lock);
    libpd_free_instance(pd);
    pthread_mutex_unlock(&host_lock);
}

/* Its console: the banner once (each instance loads the object once) and no
   error. */
static void check_console(struct instance *in)
{
    const char *text = in->console.text;
    report(count(text, banner) == 1, in->who, "the banner, once");
    report(!strstr(text, "error") && !strstr(text, "couldn't") &&
               !strstr(text, "undefined"),
           in->who, "no error on the console");
    if (strstr(text, "error") || count(text, banner) != 1)
        printf("%s's console:\n%s\n", in->who, text);
}

static pthread_barrier_t ready;

static void *worker(void *arg)
{
    struct instance *in = arg;
    start_instance(in);
    pthread_barrier_wait(&ready);
#ifdef SCRIVEL_LINKED
    /* Every instance calls setup, all at once: one registers, the others wait
       for it. */
    scrivel_tilde_setup();
#endif
    pthread_barrier_wait(&ready);
    for (int round = 0; round < ROUNDS; round++)
        run_round(in->who, in->id, round);
    check_console(in);
    return NULL;
}

/* Instances made, used once and freed while the workers run. */
static void *churn(void *arg)
{
    (void)arg;
    for (int k = 0; k < CHURNS; k++)
    {
        struct instance *in = calloc(1, sizeof *in);
        in->id = 100 + k;
        snprintf(in->who, sizeof in->who, "passing instance %d", k);
        start_instance(in);
#ifdef SCRIVEL_LINKED
        scrivel_tilde_setup();
#endif
        run_round(in->who, in->id, k);
        check_console(in);
        free_instance(in->pd);
        free(in);
    }
    return NULL;
}

static const char *const patch_text = "#N canvas 0 50 450 300 12;\n"
                                      "%s"
                                      "#X obj 10 10 adc~ 1 2;\n"
                                      "#X obj 10 40 scrivel~ fed;\n"
                                      "#X obj 10 70 array define fed 1000;\n"
                                      "#X obj 10 100 r flags;\n"
                                      "#X obj 200 10 r freq;\n"
                                      "#X obj 200 40 phasor~;\n"
                                      "#X obj 200 70 *~ 777;\n"
                                      "#X obj 200 100 scrivel~ made;\n"
                                      "#X obj 200 130 array define made 777;\n"
                                      "#X obj 200 160 tabwrite~ made-positions;\n"
                                      "#X obj 200 190 array define made-positions %d;\n"
                                      "#X obj 200 220 loadbang;\n"
                                      "#X connect 0 0 1 0;\n"
                                      "#X connect 0 1 1 1;\n"
                                      "#X connect 3 0 1 0;\n"
                                      "#X connect 3 0 7 0;\n"
                                      "#X connect 4 0 5 0;\n"
                                      "#X connect 5 0 6 0;\n"
                                      "#X connect 6 0 7 1;\n"
                                      "#X connect 0 0 7 0;\n"
                                      "#X connect 6 0 9 0;\n"
                                      "#X connect 11 0 9 0;\n";

/* The classes named scrivel~, however many setup calls there were. */
static int scrivel_classes(void)
{
    int k = 0;
    for (t_class *c = class_getfirst(); c; c = c->c_next)
        k += strcmp(c->c_name->s_name, "scrivel~") == 0;
    return k;
}

int main(int argc, char **argv)
{
    static struct instance workers[WORKERS];
    static struct console main_console;
    pthread_t threads[WORKERS], churner;
    char path[1024];
    int n = 0;
    for (int i = 1; i < argc; i++)
    {
        if (strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dump_dir = argv[++i];
        else if (n == 0)
            work_dir = argv[i], n++;
        else if (n == 1)
            plugin_dir = argv[i], n++;
        else
            n = 99;
    }
#ifdef SCRIVEL_LINKED
    const int want_args = 1;
#else
    const int want_args = 2;
#endif
    if (n != want_args)
    {
        fprintf(stderr, "usage: %s WORK_DIR%s [--dump DIR]\n", argv[0],
                want_args == 2 ? " PLUGIN_DIR" : "");
        return 2;
    }
    snprintf(path, sizeof path, "%s/instance.pd", work_dir);
    FILE *f = fopen(path, "w");
    if (!f ||
        fprintf(f, patch_text, plugin_dir ? "#X declare -lib scrivel~;\n" : "", SAMPLES) <
            0 ||
        fclose(f) != 0)
        return 2;

    libpd_set_printhook(print_hook);
    libpd_init();
    libpd_set_instancedata(&main_console, NULL);
    libpd_init_audio(2, 0, 44100);
#ifndef SCRIVEL_LINKED
    /* The first load, in the main instance, which is never freed. */
    libpd_add_to_search_path(plugin_dir);
    void *first = libpd_openfile("instance.pd", work_dir);
    report(first != NULL, "main instance", "the patch opened");
    if (first)
        libpd_closefile(first);
    report(count(main_console.text, banner) == 1, "main instance", "the banner, once");
    report(!strstr(main_console.text, "error"), "main instance",
           "no error on the console");
#endif

    pthread_barrier_init(&ready, NULL, WORKERS + 1);
    for (int i = 0; i < WORKERS; i++)
    {
        workers[i].id = i;
        snprintf(workers[i].who, sizeof workers[i].who, "instance %d", i);
        pthread_create(&threads[i], NULL, worker, &workers[i]);
    }
    pthread_barrier_wait(&ready);
    pthread_barrier_wait(&ready);
    pthread_create(&churner, NULL, churn, NULL);
    for (int i = 0; i < WORKERS; i++)
        pthread_join(threads[i], NULL);
    pthread_join(churner, NULL);

    report(scrivel_classes() == 1, "all instances", "one class scrivel~");
    for (int i = 0; i < WORKERS; i++)
        free_instance(workers[i].pd);
    printf("%d instances in threads, %d made and freed meanwhile, %d rounds each\n",
           WORKERS, CHURNS, ROUNDS);
    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
