/* Runs a patch in libpd with scrivel~ linked in, on sample-exact streams: the
   patch's [adc~ 1 2] takes the values and the positions as its two input
   channels. The array "target" starts as TABLE and is saved to OUT at the end.
   Files are raw 32-bit floats; Pd's console goes to stdout, a line a line.
   Usage: libpd_streams FOLDER PATCH TABLE VALUES POSITIONS OUT */
#include <stdio.h>
#include <stdlib.h>

#include <scrivel_tilde.h>
#include <z_libpd.h>
#include <z_print_util.h>

static float *load(const char *path, long *count)
{
    FILE *f = fopen(path, "rb");
    float *data = NULL;
    long n = 0;
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    n = ftell(f) / (long)sizeof(float);
    rewind(f);
    data = malloc((size_t)(n + 1) * sizeof(float));
    if (data && fread(data, sizeof(float), (size_t)n, f) != (size_t)n)
        n = -1;
    fclose(f);
    *count = n;
    return n < 0 ? NULL : data;
}

static void print_line(const char *line)
{
    printf("%s\n", line);
}

int main(int argc, char **argv)
{
    long n_table, n_values, n_positions, ticks, i;
    float *table, *values, *positions, *in, out[64];
    FILE *f;
    if (argc != 7)
    {
        fprintf(stderr, "usage: %s FOLDER PATCH TABLE VALUES POSITIONS OUT\n", argv[0]);
        return 2;
    }
    table = load(argv[3], &n_table);
    values = load(argv[4], &n_values);
    positions = load(argv[5], &n_positions);
    if (!table || !values || !positions || n_values != n_positions)
        return 2;

    libpd_set_printhook(libpd_print_concatenator);
    libpd_set_concatenated_printhook(print_line);
    libpd_init();
    scrivel_tilde_setup();
    libpd_init_audio(2, 0, 44100);
    if (!libpd_openfile(argv[2], argv[1]) || libpd_arraysize("target") != n_table ||
        libpd_write_array("target", 0, table, (int)n_table) != 0)
        return 1;
    libpd_start_message(1);
    libpd_add_float(1);
    libpd_finish_message("pd", "dsp");

    /* Interleaved; past the end of the streams the head is lifted. */
    ticks = (n_values + 63) / 64;
    in = malloc((size_t)ticks * 64 * 2 * sizeof(float));
    for (i = 0; i < ticks * 64; i++)
    {
        in[2 * i] = i < n_values ? values[i] : 0.0f;
        in[2 * i + 1] = i < n_values ? positions[i] : -1.0f;
    }
    if (libpd_process_float((int)ticks, in, out) != 0 ||
        libpd_read_array(table, "target", 0, (int)n_table) != 0)
        return 1;
    f = fopen(argv[6], "wb");
    if (!f || fwrite(table, sizeof(float), (size_t)n_table, f) != (size_t)n_table)
        return 1;
    return fclose(f) == 0 ? 0 : 1;
}
