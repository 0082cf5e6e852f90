/* A Pd loader for Linux that loads the code of a macOS plug-in for the same CPU:
   on x86-64 its x86_64 slice, on arm64 its arm64 slice (see the bridges below).

   x86-64 macOS and x86-64 Linux share the System V calling convention, and the
   records of m_pd.h lay out the same on both, so the machine code of a Mach-O
   bundle built for Pd on an Intel Mac runs inside a Linux Pd once something
   does what dyld would: this file, started with `pd -lib PATH/macho_loader`,
   registers a loader (sys_register_loader) which, for a class NAME that Pd's
   own loader did not find, looks on Pd's path for NAME.d_fat, NAME.pd_darwin or
   NAME.darwin-fat-32.so (Pd64: NAME.darwin-fat-64.so), takes the file's own
   slice, maps its segments, applies its rebase and bind information (lazy binds
   at once), runs its initialisers and calls the setup function by Pd's naming
   rule. An imported `_name` is the running Pd's (or its C library's) `name`,
   but for the few libSystem names in `renamed` below.

   The file is a test fixture: it is read whole, every offset and count in it
   is checked against the file (or the mapping) before use, and anything it
   does not know or cannot resolve is a console error, not a crash. A loaded
   file is never unloaded, as Pd never closes a plug-in. With -verbose it says
   what it tried and what it loaded. */
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <m_pd.h>
#include <s_stuff.h>

void class_set_extern_dir(t_symbol *s);

#if PD_FLOATSIZE == 64
static const char *const extensions[] = {".darwin-fat-64.so", 0};
#else
static const char *const extensions[] = {".darwin-fat-32.so", ".d_fat", ".pd_darwin", 0};
#endif

#define FAT_MAGIC 0xcafebabeu
#define FAT_MAGIC_64 0xcafebabfu
#define MH_MAGIC_64 0xfeedfacfu
#if defined(__aarch64__)
#define CPU_TYPE_OWN 0x0100000cu
#define OWN_ARCH "arm64"
#else
#define CPU_TYPE_OWN 0x01000007u
#define OWN_ARCH "x86_64"
#endif
#define MH_BUNDLE 8u
#define LC_REQ_DYLD 0x80000000u
#define LC_SEGMENT_64 0x19u
#define LC_LOAD_DYLIB 0x0cu
#define LC_DYLD_INFO 0x22u
#define LC_DYLD_CHAINED_FIXUPS (0x34u | LC_REQ_DYLD)
#define S_MOD_INIT_FUNC_POINTERS 0x09u
#define S_INIT_FUNC_OFFSETS 0x16u
#define S_THREAD_LOCAL_REGULAR 0x11u
#define S_THREAD_LOCAL_INIT_FUNCTION_POINTERS 0x15u
#define MAX_SEGMENTS 16
#define MAX_FILE (64u << 20)
#define PAGE 4096u

typedef struct _segment
{
    uint64_t vmaddr, vmsize, fileoff, filesize;
    uint32_t initprot;
} t_segment;

/* What the loading of one file found and did; `why` is set at the first fault. */
typedef struct _image
{
    const char *path;
    const uint8_t *data; /* the slice for this CPU */
    uint64_t size;
    t_segment seg[MAX_SEGMENTS];
    int nseg, ndylib;
    uint64_t low, span; /* the segments' lowest address, and their extent */
    uint8_t *base;
    uint64_t info[10]; /* dyld info: rebase, bind, weak bind, lazy bind, export (offset,
                          size) */
    int have_info, rebases, binds, inits;
    char why[MAXPDSTRING + 64];
} t_image;

static int fail(t_image *im, const char *fmt, const char *what)
{
    if (!im->why[0])
        snprintf(im->why, sizeof(im->why), fmt, what);
    return 0;
}

/* Does [off, off + len) lie within a region of `size` bytes? (No overflow.) */
static int within(uint64_t off, uint64_t len, uint64_t size)
{
    return off <= size && len <= size - off;
}

static uint32_t rd32(const uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t rd32be(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

static uint64_t rd64(const uint8_t *p)
{
    return rd32(p) | (uint64_t)rd32(p + 4) << 32;
}

/* A run of dyld's opcodes, with its own end: reading past it is a fault. */
typedef struct _stream
{
    const uint8_t *p, *end;
    int bad;
} t_stream;

static uint64_t uleb(t_stream *s)
{
    uint64_t v = 0;
    int shift = 0;
    while (1)
    {
        if (s->p >= s->end || shift > 63)
        {
            s->bad = 1;
            return 0;
        }
        uint8_t b = *s->p++;
        v |= (uint64_t)(b & 0x7f) << shift;
        shift += 7;
        if (!(b & 0x80))
            return v;
    }
}

static int64_t sleb(t_stream *s)
{
    uint64_t v = 0;
    int shift = 0;
    uint8_t b;
    do
    {
        if (s->p >= s->end || shift > 63)
        {
            s->bad = 1;
            return 0;
        }
        b = *s->p++;
        v |= (uint64_t)(b & 0x7f) << shift;
        shift += 7;
    } while (b & 0x80);
    if (shift < 64 && (b & 0x40))
        v |= ~(uint64_t)0 << shift;
    return (int64_t)v;
}

/* The slice for this machine: the whole file when thin, else the fat file's entry. */
static int pick_slice(t_image *im, const uint8_t *file, uint64_t size)
{
    if (size < 8)
        return fail(im, "%s", "too short for a Mach-O file");
    if (rd32be(file) == FAT_MAGIC_64)
        return fail(im, "%s", "a 64-bit fat header, which this loader does not read");
    if (rd32be(file) == FAT_MAGIC)
    {
        uint32_t n = rd32be(file + 4);
        if (n > 32 || !within(8, (uint64_t)n * 20, size))
            return fail(im, "%s", "fat header past the end of the file");
        for (uint32_t i = 0; i < n; i++)
        {
            const uint8_t *a = file + 8 + 20 * i;
            uint64_t off = rd32be(a + 8), len = rd32be(a + 12);
            if (rd32be(a) != CPU_TYPE_OWN)
                continue;
            if (!within(off, len, size))
                return fail(im, "%s", OWN_ARCH " slice past the end of the file");
            im->data = file + off;
            im->size = len;
            return 1;
        }
        return fail(im, "%s", "no " OWN_ARCH " slice");
    }
    im->data = file;
    im->size = size;
    return 1;
}

/* The header and load commands: segments, dyld info, the dylibs' count. */
static int read_commands(t_image *im)
{
    const uint8_t *d = im->data;
    if (!within(0, 32, im->size) || rd32(d) != MH_MAGIC_64)
        return fail(im, "%s", "not a 64-bit Mach-O file");
    if (rd32(d + 4) != CPU_TYPE_OWN)
        return fail(im, "%s", "not " OWN_ARCH " code");
    if (rd32(d + 12) != MH_BUNDLE)
        return fail(im, "%s", "not a bundle");
    uint32_t ncmds = rd32(d + 16), sizeofcmds = rd32(d + 20);
    if (!within(32, sizeofcmds, im->size))
        return fail(im, "%s", "load commands past the end of the file");
    uint64_t at = 32, end = 32 + (uint64_t)sizeofcmds;
    for (uint32_t i = 0; i < ncmds; i++)
    {
        if (!within(at, 8, end))
            return fail(im, "%s", "load command past the end of the commands");
        uint32_t cmd = rd32(d + at), cmdsize = rd32(d + at + 4);
        if (cmdsize < 8 || cmdsize % 8 || !within(at, cmdsize, end))
            return fail(im, "%s", "load command of a bad size");
        const uint8_t *c = d + at;
        if (cmd == LC_SEGMENT_64)
        {
            if (cmdsize < 72 || im->nseg == MAX_SEGMENTS)
                return fail(im, "%s", "bad or too many segments");
            uint32_t nsects = rd32(c + 64);
            if ((uint64_t)nsects * 80 > cmdsize - 72)
                return fail(im, "%s", "sections past the end of their segment command");
            t_segment *s = &im->seg[im->nseg++];
            s->vmaddr = rd64(c + 24);
            s->vmsize = rd64(c + 32);
            s->fileoff = rd64(c + 40);
            s->filesize = rd64(c + 48);
            s->initprot = rd32(c + 60);
            if (!within(s->fileoff, s->filesize, im->size) || s->filesize > s->vmsize ||
                s->vmaddr % PAGE || s->vmsize > MAX_FILE * 4 ||
                s->vmaddr > UINT64_MAX / 2)
                return fail(im, "%s", "segment out of bounds");
            for (uint32_t k = 0; k < nsects; k++)
            {
                uint32_t type = rd32(c + 72 + 80 * k + 64) & 0xff;
                if (type == S_INIT_FUNC_OFFSETS || type == S_THREAD_LOCAL_REGULAR ||
                    (type > S_THREAD_LOCAL_REGULAR &&
                     type <= S_THREAD_LOCAL_INIT_FUNCTION_POINTERS))
                    return fail(im, "%s",
                                "thread-local data or initialiser offsets, which this "
                                "loader does not handle");
            }
        }
        else if (cmd == LC_DYLD_INFO || cmd == (LC_DYLD_INFO | LC_REQ_DYLD))
        {
            if (cmdsize < 48)
                return fail(im, "%s", "short dyld info command");
            for (int k = 0; k < 10; k++)
                im->info[k] = rd32(c + 8 + 4 * k);
            for (int k = 0; k < 10; k += 2)
                if (!within(im->info[k], im->info[k + 1], im->size))
                    return fail(im, "%s", "dyld info past the end of the file");
            im->have_info = 1;
        }
        else if (cmd == LC_DYLD_CHAINED_FIXUPS)
        {
            return fail(im, "%s", "chained fixups, which this loader does not read");
        }
        else if (cmd == LC_LOAD_DYLIB)
        {
            im->ndylib++;
        }
        at += cmdsize;
    }
    if (!im->nseg || !im->have_info)
        return fail(im, "%s", "no segments or no dyld info");
    return 1;
}

/* One anonymous mapping holding every segment at its offset from the lowest. */
static int map_segments(t_image *im)
{
    uint64_t low = UINT64_MAX, high = 0;
    for (int i = 0; i < im->nseg; i++)
    {
        t_segment *s = &im->seg[i];
        if (s->vmsize == 0)
            continue;
        if (s->vmaddr < low)
            low = s->vmaddr;
        if (s->vmaddr + s->vmsize > high)
            high = s->vmaddr + s->vmsize;
    }
    if (low >= high || high - low > MAX_FILE * 4)
        return fail(im, "%s", "segments of no or too great extent");
    for (int i = 0; i < im->nseg; i++)
        for (int j = i + 1; j < im->nseg; j++)
        {
            t_segment *a = &im->seg[i], *b = &im->seg[j];
            if (a->vmsize && b->vmsize && a->vmaddr < b->vmaddr + b->vmsize &&
                b->vmaddr < a->vmaddr + a->vmsize)
                return fail(im, "%s", "overlapping segments");
        }
    im->low = low;
    im->span = (high - low + PAGE - 1) / PAGE * PAGE;
    void *m =
        mmap(0, im->span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return fail(im, "%s", "no memory for the segments");
    im->base = m;
    for (int i = 0; i < im->nseg; i++)
    {
        t_segment *s = &im->seg[i];
        if (s->filesize)
            memcpy(im->base + (s->vmaddr - low), im->data + s->fileoff, s->filesize);
    }
    return 1;
}

/* The mapped pointer slot at `off` into segment `seg`, or 0 when it is not inside. */
static uint8_t *slot(t_image *im, uint64_t seg, uint64_t off)
{
    if (seg >= (uint64_t)im->nseg || !within(off, 8, im->seg[seg].vmsize))
        return 0;
    return im->base + (im->seg[seg].vmaddr - im->low) + off;
}

static int apply_rebases(t_image *im)
{
    t_stream s = {im->data + im->info[0], im->data + im->info[0] + im->info[1], 0};
    uint64_t seg = 0, off = 0, slide = (uint64_t)(uintptr_t)im->base - im->low;
    int type = 0;
    while (s.p < s.end && !s.bad)
    {
        uint8_t op = *s.p & 0xf0, imm = *s.p & 0x0f;
        s.p++;
        uint64_t count = 1, skip = 0;
        switch (op)
        {
        case 0x00: /* done */
            return 1;
        case 0x10: /* type */
            type = imm;
            continue;
        case 0x20: /* segment and offset */
            seg = imm;
            off = uleb(&s);
            continue;
        case 0x30: /* add address */
            off += uleb(&s);
            continue;
        case 0x40: /* add address, scaled */
            off += imm * 8u;
            continue;
        case 0x50: /* rebase, times */
            count = imm;
            break;
        case 0x60:
            count = uleb(&s);
            break;
        case 0x70: /* rebase, add address */
            skip = uleb(&s);
            break;
        case 0x80: /* rebase, times, skipping */
            count = uleb(&s);
            skip = uleb(&s);
            break;
        default:
            return fail(im, "%s", "unknown rebase opcode");
        }
        if (type != 1)
            return fail(im, "%s", "rebase of a kind other than a pointer");
        for (uint64_t i = 0; i < count && !s.bad; i++)
        {
            uint8_t *p = slot(im, seg, off);
            if (!p)
                return fail(im, "%s", "rebase outside its segment");
            uint64_t v;
            memcpy(&v, p, 8);
            v += slide;
            memcpy(p, &v, 8);
            im->rebases++;
            off += skip + 8;
        }
    }
    return s.bad ? fail(im, "%s", "rebase information runs past its end") : 1;
}

/* Never called: every lazy pointer is bound before the code runs. */
static void stub_binder(void)
{
    bug("macho loader: a lazy bind was left unbound");
    abort();
}

static uintptr_t stack_guard;

#if defined(__aarch64__)
/* Apple's arm64 convention passes every variadic argument on the stack, in
   8-byte slots from the caller's stack pointer; Linux's passes them in
   registers as if named. So the arm64 code's calls of Pd's variadic functions
   go through bridges: class_new's and class_addmethod's argument types (whole
   numbers, 0 ending them) move from the slots into the registers Linux reads
   them from, dsp_add's words go to dsp_addv as the array they are, and a
   format is printed here, slot by slot, and handed to Pd whole. Pd's other
   variadic functions have no bridge and would read garbage: importing one is
   an error (`unbridged`). The conventions differ in char too (signed on
   Apple's arm64, unsigned on Linux's), which no argument of Pd's API passes
   by value. */
void macho_post_slots(const char *fmt, const uint64_t *slots);
void macho_pd_error_slots(const void *object, const char *fmt, const uint64_t *slots);
void macho_bridge_post(void);
void macho_bridge_pd_error(void);
void macho_bridge_class_new(void);
void macho_bridge_class_addmethod(void);
void macho_bridge_dsp_add(void);
#if PD_FLOATSIZE == 64
#define CLASS_NEW_NAME "class_new64"
#else
#define CLASS_NEW_NAME "class_new"
#endif
__asm__(".text\n"
        ".p2align 2\n"
        ".hidden macho_bridge_post\n"
        "macho_bridge_post:\n"
        "    mov x1, sp\n"
        "    b macho_post_slots\n"
        ".hidden macho_bridge_pd_error\n"
        "macho_bridge_pd_error:\n"
        "    mov x2, sp\n"
        "    b macho_pd_error_slots\n"
        /* name, new, free, size, flags and the first type named (x0-x5); up to
           one more type and the 0 */
        ".hidden macho_bridge_class_new\n"
        "macho_bridge_class_new:\n"
        "    ldr x6, [sp]\n"
        "    ldr x7, [sp, #8]\n"
        "    b " CLASS_NEW_NAME "\n"
        /* the routine and the count named: the count's words are the slots,
           which dsp_addv takes as they lie */
        ".hidden macho_bridge_dsp_add\n"
        "macho_bridge_dsp_add:\n"
        "    mov x2, sp\n"
        "    b dsp_addv\n"
        /* class, method, selector and the first type named (x0-x3); up to
           three more types and the 0 */
        ".hidden macho_bridge_class_addmethod\n"
        "macho_bridge_class_addmethod:\n"
        "    ldr x4, [sp]\n"
        "    ldr x5, [sp, #8]\n"
        "    ldr x6, [sp, #16]\n"
        "    ldr x7, [sp, #24]\n"
        "    b class_addmethod\n");

/* printf's conversions, each argument taken from the next slot. */
static void format_slots(char *out, size_t size, const char *fmt, const uint64_t *slots)
{
    size_t n = 0;
    while (*fmt && n + 1 < size)
    {
        if (*fmt != '%' || fmt[1] == '%')
        {
            out[n++] = *fmt;
            fmt += *fmt == '%' ? 2 : 1;
            continue;
        }
        const char *start = fmt++;
        while (*fmt && strchr("-+ #0123456789.", *fmt))
            fmt++;
        int longer = 0;
        while (*fmt && strchr("hlLqjzt", *fmt))
            longer |= *fmt++ != 'h';
        char conv = *fmt;
        if (!conv)
            break;
        fmt++;
        char one_format[32];
        size_t len = (size_t)(fmt - start - 1);
        if (len > 20)
            len = 20;
        memcpy(one_format, start, len); /* the flags, width and precision */
        uint64_t v = *slots++;
        int w = 0;
        if (strchr("di", conv))
        {
            snprintf(one_format + len, sizeof(one_format) - len, "ll%c", conv);
            w = snprintf(out + n, size - n, one_format,
                         longer ? (long long)v : (long long)(int)v);
        }
        else if (strchr("uxXoc", conv))
        {
            snprintf(one_format + len, sizeof(one_format) - len, "%s%c",
                     conv == 'c' ? "" : "ll", conv);
            if (conv == 'c')
                w = snprintf(out + n, size - n, one_format, (int)v);
            else
                w = snprintf(out + n, size - n, one_format,
                             longer ? (unsigned long long)v
                                    : (unsigned long long)(unsigned)v);
        }
        else if (strchr("fFeEgGaA", conv))
        {
            double d;
            memcpy(&d, &v, sizeof(d));
            snprintf(one_format + len, sizeof(one_format) - len, "%c", conv);
            w = snprintf(out + n, size - n, one_format, d);
        }
        else if (conv == 's' || conv == 'p')
        {
            snprintf(one_format + len, sizeof(one_format) - len, "%c", conv);
            w = conv == 's'
                    ? snprintf(out + n, size - n, one_format,
                               v ? (const char *)(uintptr_t)v : "(null)")
                    : snprintf(out + n, size - n, one_format, (void *)(uintptr_t)v);
        }
        if (w > 0)
            n += (size_t)w < size - n ? (size_t)w : size - n - 1;
    }
    out[n] = 0;
}

__attribute__((visibility("hidden"))) void macho_post_slots(const char *fmt,
                                                            const uint64_t *slots)
{
    char text[MAXPDSTRING];
    format_slots(text, sizeof(text), fmt, slots);
    post("%s", text);
}

__attribute__((visibility("hidden"))) void
macho_pd_error_slots(const void *object, const char *fmt, const uint64_t *slots)
{
    char text[MAXPDSTRING];
    format_slots(text, sizeof(text), fmt, slots);
    pd_error(object, "%s", text);
}
#endif

/* The libSystem names whose Linux counterpart is not the name less its
   underscore: the stack protector's canary (glibc keeps its own where the
   code cannot name it), and dyld's lazy binder. */
static const struct
{
    const char *name;
    void *address;
} renamed[] = {
    {"___stack_chk_guard", &stack_guard},
    {"dyld_stub_binder", (void *)stub_binder},
#if defined(__aarch64__)
    {"_post", (void *)macho_bridge_post},
    {"_pd_error", (void *)macho_bridge_pd_error},
    {"_" CLASS_NEW_NAME, (void *)macho_bridge_class_new},
    {"_class_addmethod", (void *)macho_bridge_class_addmethod},
    {"_dsp_add", (void *)macho_bridge_dsp_add},
#endif
};

#if defined(__aarch64__)
static const char *const unbridged[] = {"_startpost",
                                        "_error",
                                        "_verbose",
                                        "_bug",
                                        "_logpost",
                                        "_class_addcreator",
                                        "_sys_vgui",
                                        "_pdgui_vmess",
                                        "_pd_vmess",
                                        "_binbuf_addv",
                                        0};
#endif

static void *resolve(t_image *im, const char *name)
{
#if defined(__aarch64__)
    for (const char *const *u = unbridged; *u; u++)
        if (!strcmp(name, *u))
        {
            fail(im, "variadic %s, which the loader does not bridge", name);
            return 0;
        }
#endif
    for (size_t i = 0; i < sizeof(renamed) / sizeof(renamed[0]); i++)
        if (!strcmp(name, renamed[i].name))
            return renamed[i].address;
    void *v = name[0] == '_' ? dlsym(RTLD_DEFAULT, name + 1) : 0;
    if (!v)
        fail(im, "unknown symbol %s", name);
    return v;
}

/* Binds one stream of bind opcodes; `lazy`: the lazy stream, whose entries each
   end with a done opcode. */
static int apply_binds(t_image *im, int which, int lazy)
{
    const uint8_t *start = im->data + im->info[which];
    t_stream s = {start, start + im->info[which + 1], 0};
    uint64_t seg = 0, off = 0;
    int64_t addend = 0, ordinal = 0;
    const char *name = 0;
    int type = lazy ? 1 : 0;
    while (s.p < s.end && !s.bad)
    {
        uint8_t op = *s.p & 0xf0, imm = *s.p & 0x0f;
        s.p++;
        uint64_t count = 1, skip = 0;
        switch (op)
        {
        case 0x00: /* done */
            if (!lazy)
                return 1;
            continue;
        case 0x10: /* dylib ordinal */
            ordinal = imm;
            continue;
        case 0x20:
            ordinal = (int64_t)uleb(&s);
            continue;
        case 0x30: /* special ordinal: 0 self, -1 main program, -2 flat lookup */
            ordinal = imm ? (int8_t)(0xf0 | imm) : 0;
            continue;
        case 0x40:
        { /* symbol name */
            const uint8_t *nul = memchr(s.p, 0, (size_t)(s.end - s.p));
            if (!nul)
                return fail(im, "%s", "symbol name runs past the bind information");
            name = (const char *)s.p;
            s.p = nul + 1;
            continue;
        }
        case 0x50:
            type = imm;
            continue;
        case 0x60:
            addend = sleb(&s);
            continue;
        case 0x70:
            seg = imm;
            off = uleb(&s);
            continue;
        case 0x80:
            off += uleb(&s);
            continue;
        case 0x90: /* bind */
            break;
        case 0xa0: /* bind, add address */
            skip = uleb(&s);
            break;
        case 0xb0: /* bind, add address scaled */
            skip = imm * 8u;
            break;
        case 0xc0: /* bind, times, skipping */
            count = uleb(&s);
            skip = uleb(&s);
            break;
        default:
            return fail(im, "%s", "unknown bind opcode");
        }
        if (type != 1 || !name)
            return fail(im, "%s", "bind of a kind other than a pointer, or of no name");
        if (ordinal < -2 || ordinal > im->ndylib)
            return fail(im, "%s", "bind to a library the file does not name");
        void *v = resolve(im, name);
        if (!v)
            return 0;
        for (uint64_t i = 0; i < count && !s.bad; i++)
        {
            uint8_t *p = slot(im, seg, off);
            if (!p)
                return fail(im, "%s", "bind outside its segment");
            uint64_t u = (uint64_t)(uintptr_t)v + (uint64_t)addend;
            memcpy(p, &u, 8);
            im->binds++;
            off += skip + 8;
        }
    }
    return s.bad ? fail(im, "%s", "bind information runs past its end") : 1;
}

/* Is `p` inside an executable segment? */
static int in_code(t_image *im, uint64_t p)
{
    for (int i = 0; i < im->nseg; i++)
    {
        uint64_t at = (uint64_t)(uintptr_t)(im->base + (im->seg[i].vmaddr - im->low));
        if ((im->seg[i].initprot & 4) && p >= at && p - at < im->seg[i].vmsize)
            return 1;
    }
    return 0;
}

/* The address of an exported name, from the export trie (0: not exported). */
static void *exported(t_image *im, const char *name)
{
    const uint8_t *trie = im->data + im->info[8];
    uint64_t size = im->info[9], node = 0;
    for (int depth = 0; depth < 256 && node < size; depth++)
    {
        t_stream s = {trie + node, trie + size, 0};
        uint64_t terminal = uleb(&s);
        if (s.bad || terminal > (uint64_t)(s.end - s.p))
            return 0;
        if (!*name)
        {
            if (!terminal)
                return 0;
            uint64_t flags = uleb(&s), offset = uleb(&s);
            if (s.bad || flags != 0 || offset >= im->span ||
                !in_code(im, (uint64_t)(uintptr_t)(im->base + offset)))
                return 0; /* a regular definition in the file's code only */
            return im->base + offset;
        }
        s.p += terminal;
        if (s.p >= s.end)
            return 0;
        uint8_t children = *s.p++;
        uint64_t next = UINT64_MAX;
        for (uint8_t c = 0; c < children && next == UINT64_MAX; c++)
        {
            const uint8_t *nul = memchr(s.p, 0, (size_t)(s.end - s.p));
            if (!nul)
                return 0;
            size_t len = (size_t)(nul - s.p);
            int match = !strncmp((const char *)s.p, name, len);
            s.p = nul + 1;
            uint64_t child = uleb(&s);
            if (s.bad)
                return 0;
            if (match && len)
            {
                name += len;
                next = child;
            }
        }
        if (next == UINT64_MAX || next <= node)
            return 0;
        node = next;
    }
    return 0;
}

/* Each segment's own protection, once the pointers in it are written. */
static int protect(t_image *im)
{
    for (int i = 0; i < im->nseg; i++)
    {
        t_segment *s = &im->seg[i];
        uint64_t len = (s->vmsize + PAGE - 1) / PAGE * PAGE;
        int prot = (s->initprot & 1 ? PROT_READ : 0) |
                   (s->initprot & 2 ? PROT_WRITE : 0) | (s->initprot & 4 ? PROT_EXEC : 0);
        if (len && mprotect(im->base + (s->vmaddr - im->low), len, prot))
            return fail(im, "%s", "cannot set a segment's protection");
    }
    return 1;
}

/* The module initialisers, each checked to point into code first. */
static int run_initialisers(t_image *im)
{
    const uint8_t *d = im->data;
    uint64_t at = 32, ncmds = rd32(d + 16);
    typedef void (*t_init)(void);
    for (uint64_t i = 0; i < ncmds; i++, at += rd32(d + at + 4))
    {
        const uint8_t *c = d + at;
        if (rd32(c) != LC_SEGMENT_64)
            continue;
        for (uint32_t k = 0; k < rd32(c + 64); k++)
        {
            const uint8_t *sect = c + 72 + 80 * k;
            uint64_t addr = rd64(sect + 32), size = rd64(sect + 40);
            if ((rd32(sect + 64) & 0xff) != S_MOD_INIT_FUNC_POINTERS)
                continue;
            if (addr < im->low || !within(addr - im->low, size, im->span) || size % 8)
                return fail(im, "%s", "initialisers outside the segments");
            for (uint64_t j = 0; j < size; j += 8)
            {
                uint64_t f;
                memcpy(&f, im->base + (addr - im->low) + j, 8);
                if (!in_code(im, f))
                    return fail(im, "%s", "an initialiser outside the code");
                ((t_init)(uintptr_t)f)();
                im->inits++;
            }
        }
    }
    return 1;
}

/* Pd's name for a class's setup function: NAME_setup, a trailing ~ spelt
   _tilde, and setup_NAME with any other character in hex. */
static void setup_name(const char *classname, char *out, size_t size)
{
    char sym[MAXPDSTRING];
    size_t n = 0;
    int hex = 0;
    for (const char *c = classname; *c && n < sizeof(sym) - 8; c++)
    {
        if ((*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'Z') ||
            (*c >= 'a' && *c <= 'z') || *c == '_')
            sym[n++] = *c;
        else if (*c == '~' && !c[1])
            n += (size_t)snprintf(sym + n, sizeof(sym) - n, "_tilde");
        else
        {
            n += (size_t)snprintf(sym + n, sizeof(sym) - n, "0x%02x", (unsigned char)*c);
            hex = 1;
        }
    }
    sym[n] = 0;
    snprintf(out, size, hex ? "_setup_%s" : "_%s_setup", sym);
}

/* Loads the file at `path` (in folder `dir`) for `classname`; 1 when its setup
   function ran. A file that fails is reported on the console. */
static int load_file(const char *path, const char *dir, const char *classname)
{
    t_image im;
    memset(&im, 0, sizeof(im));
    im.path = path;
    struct stat st;
    int fd = open(path, O_RDONLY);
    uint8_t *file = 0;
    uint64_t size = 0;
    if (fd < 0 || fstat(fd, &st) || st.st_size <= 0 || (uint64_t)st.st_size > MAX_FILE)
        fail(&im, "%s", "cannot read the file, or it is empty or too large");
    else
    {
        size = (uint64_t)st.st_size;
        file = malloc(size);
        if (!file || read(fd, file, size) != (ssize_t)size)
            fail(&im, "%s", "cannot read the file");
    }
    if (fd >= 0)
        close(fd);
    char setup[MAXPDSTRING];
    setup_name(classname, setup, sizeof(setup));
    void *entry = 0;
    if (!im.why[0] && pick_slice(&im, file, size) && read_commands(&im) &&
        map_segments(&im) && apply_rebases(&im) && apply_binds(&im, 2, 0) &&
        apply_binds(&im, 6, 1))
    {
        entry = exported(&im, setup);
        if (!entry)
            fail(&im, "exports no %s", setup);
    }
    if (entry && protect(&im))
    {
        class_set_extern_dir(gensym(dir));
        if (run_initialisers(&im))
        {
            if (sys_verbose)
            {
                post("tried %s and succeeded", path);
                post("macho loader: %s: " OWN_ARCH
                     " Mach-O bundle mapped, %d rebases, %d "
                     "binds, "
                     "%d initialisers, calling %s",
                     path, im.rebases, im.binds, im.inits, setup);
            }
            ((void (*)(void))entry)();
        }
        else
            entry = 0;
        class_set_extern_dir(&s_);
    }
    if (!entry)
    {
        pd_error(0, "macho loader: %s: %s", path, im.why[0] ? im.why : "not loaded");
        if (im.base)
            munmap(im.base, im.span);
    }
    free(file);
    return entry != 0;
}

static int macho_loader(t_canvas *canvas, const char *objectname, const char *path)
{
    (void)canvas;
    if (!path)
        return 0;
    const char *classname = strrchr(objectname, '/');
    classname = classname ? classname + 1 : objectname;
    for (int nested = 0; nested < 2; nested++)
        for (const char *const *ext = extensions; *ext; ext++)
        {
            char file[MAXPDSTRING];
            int n = nested
                        ? snprintf(file, sizeof(file), "%s/%s/%s%s", path, objectname,
                                   classname, *ext)
                        : snprintf(file, sizeof(file), "%s/%s%s", path, objectname, *ext);
            if (n < 0 || (size_t)n >= sizeof(file) || access(file, R_OK))
                continue;
            char dir[MAXPDSTRING];
            snprintf(dir, sizeof(dir), "%s", file);
            *strrchr(dir, '/') = 0;
            return load_file(file, dir, classname);
        }
    return 0;
}

__attribute__((visibility("default"))) void macho_loader_setup(void)
{
    const uint8_t *random = (const uint8_t *)getauxval(AT_RANDOM);
    if (random)
        memcpy(&stack_guard, random + 8, sizeof(stack_guard));
    stack_guard &= ~(uintptr_t)0xff; /* a zero low byte, as the canary has */
    sys_register_loader(macho_loader);
    if (sys_verbose)
        post("macho loader: loads the " OWN_ARCH " code of %s", extensions[0]);
}
