/* Pd inside a program, through libpd, with scrivel~ linked in. head.pd has
   [scrivel~ head] write a 2 Hz cosine into the 100-point array "head" at a head
   that sweeps the array once a second; this runs it for a second of audio and
   prints every tenth point. Usage: scrivel_libpd_example [FOLDER_OF_HEAD.PD] */
#include <stdio.h>

#include <scrivel_tilde.h>
#include <z_libpd.h>
#include <z_print_util.h>

static void print_line(const char *line)
{
    printf("pd: %s\n", line);
}

int main(int argc, char **argv)
{
    const char *folder = argc > 1 ? argv[1] : PATCH_FOLDER;
    static float out[64]; /* one block of the one output channel, unused */
    float head[100];
    int tick, i;

    libpd_set_printhook(libpd_print_concatenator);
    libpd_set_concatenated_printhook(print_line);
    libpd_init();
    scrivel_tilde_setup(); /* after libpd_init(), before any patch uses it */
    libpd_init_audio(0, 1, 44100);
    if (!libpd_openfile("head.pd", folder))
    {
        fprintf(stderr, "could not open %s/head.pd\n", folder);
        return 1;
    }
    libpd_start_message(1); /* [; pd dsp 1( */
    libpd_add_float(1);
    libpd_finish_message("pd", "dsp");
    for (tick = 0; tick < 44100 / 64; tick++)
        libpd_process_float(1, NULL, out);

    if (libpd_read_array(head, "head", 0, 100) != 0)
        return 1;
    for (i = 0; i < 100; i += 10)
        printf("head[%2d] = %9.6f\n", i, head[i]);
    return 0;
}
