/* A qemu-user plugin that counts the guest instructions executed at addresses
 * inside given ranges: for a statically linked program, the kernel's functions,
 * so the count is what callgrind's collection inside scrivel_perform gives on
 * x86-64 (under qemu-x86_64 the two agree). Arguments:
 *   ranges=FILE  lines "LOW HIGH" in hex, each range [LOW, HIGH), sorted
 *   out=FILE     receives the count (default: standard error)
 * Built against qemu-plugin.h from Debian's qemu source (qemu-plugin-header.sh);
 * count_kernel.py builds and runs it. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum
{
    max_ranges = 1 << 16
};
static uint64_t low[max_ranges], high[max_ranges];
static int ranges;
static uint64_t count; /* one guest thread: a plain inline add is exact */
static const char *out_path;

static int inside(uint64_t address)
{
    int lo = 0, hi = ranges;
    while (lo < hi)
    {
        int mid = (lo + hi) / 2;
        if (address < low[mid])
            hi = mid;
        else if (address >= high[mid])
            lo = mid + 1;
        else
            return 1;
    }
    return 0;
}

static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    size_t n = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < n; i++)
    {
        struct qemu_plugin_insn *insn = qemu_plugin_tb_get_insn(tb, i);
        if (inside(qemu_plugin_insn_vaddr(insn)))
            qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64,
                                                       &count, 1);
    }
}

static void finished(qemu_plugin_id_t id, void *unused)
{
    (void)id;
    (void)unused;
    FILE *f = out_path ? fopen(out_path, "w") : stderr;
    if (f)
    {
        fprintf(f, "%" PRIu64 "\n", count);
        if (f != stderr)
            fclose(f);
    }
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info,
                                           int argc, char **argv)
{
    (void)info;
    for (int i = 0; i < argc; i++)
    {
        if (strncmp(argv[i], "ranges=", 7) == 0)
        {
            FILE *f = fopen(argv[i] + 7, "r");
            if (!f)
                return -1;
            while (ranges < max_ranges &&
                   fscanf(f, "%" SCNx64 " %" SCNx64, &low[ranges], &high[ranges]) == 2)
                ranges++;
            fclose(f);
        }
        else if (strncmp(argv[i], "out=", 4) == 0)
            out_path = strdup(argv[i] + 4);
        else
            return -1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_atexit_cb(id, finished, NULL);
    return 0;
}
