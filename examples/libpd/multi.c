/* Several Pds in one program, each in a thread of its own, as a plug-in host
   runs one Pd per slot: this needs a multi-instance libpd (compiled with
   PDINSTANCE, as Pd's own libpd/Makefile does). Every instance opens the same
   head.pd, whose array "head" is its own, and runs it for a different time:
   instance K for (K + 1) quarters of a second, so its head sweeps the first
   (K + 1) * 25 points. scrivel~ is registered once, by the first call of
   scrivel_tilde_setup(); each instance may call it again, which only posts the
   banner there.
   Usage: scrivel_libpd_multi [FOLDER_OF_HEAD.PD] */
#include <pthread.h>
#include <stdio.h>

#include <scrivel_tilde.h>
#include <z_libpd.h>

enum
{
    INSTANCES = 4
};

/* Pd itself is not safe for patches opened, closed or switched on in several
   instances at once, nor for instances made or freed meanwhile: a program
   does those under a lock of its own. Processing needs none. */
static pthread_mutex_t pd_lock = PTHREAD_MUTEX_INITIALIZER;
static const char *folder;

struct slot
{
    int index, written;
    float head[100];
};

static void *run(void *arg)
{
    struct slot *slot = arg;
    static float out[64]; /* the one output channel, unused */
    pthread_mutex_lock(&pd_lock);
    t_pdinstance *pd = libpd_new_instance();
    libpd_set_instance(pd); /* this thread's instance from here on */
    libpd_init_audio(0, 1, 44100);
    scrivel_tilde_setup();
    void *patch = libpd_openfile("head.pd", folder);
    libpd_start_message(1);
    libpd_add_float(1);
    libpd_finish_message("pd", "dsp");
    pthread_mutex_unlock(&pd_lock);

    for (int tick = 0; patch && tick < (slot->index + 1) * 44100 / 4 / 64; tick++)
        libpd_process_float(1, NULL, out);
    /* The size first: out of range, libpd_read_array leaves the instance locked. */
    if (patch && libpd_arraysize("head") == 100)
        libpd_read_array(slot->head, "head", 0, 100);
    for (int i = 0; i < 100; i++)
        slot->written += slot->head[i] != 0.0f;

    pthread_mutex_lock(&pd_lock);
    if (patch)
        libpd_closefile(patch);
    libpd_free_instance(pd);
    pthread_mutex_unlock(&pd_lock);
    return NULL;
}

int main(int argc, char **argv)
{
    struct slot slots[INSTANCES] = {{0}};
    pthread_t threads[INSTANCES];
    folder = argc > 1 ? argv[1] : PATCH_FOLDER;
    libpd_init();
    scrivel_tilde_setup(); /* in the main instance, which lives as long as the class */
    for (int i = 0; i < INSTANCES; i++)
    {
        slots[i].index = i;
        pthread_create(&threads[i], NULL, run, &slots[i]);
    }
    for (int i = 0; i < INSTANCES; i++)
        pthread_join(threads[i], NULL);
    for (int i = 0; i < INSTANCES; i++)
        printf("instance %d: %d points written, head[10] = %9.6f\n", i, slots[i].written,
               slots[i].head[10]);
    return 0;
}
