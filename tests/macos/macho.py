"""Reads the Mach-O files the macOS build makes, with no Apple tool: the slices of
a universal file, each slice's load commands, its imports (the bind and lazy
bind opcodes), its exports (the export trie), its minimum macOS, and its code
signature, whose page hashes are checked against the slice itself."""

import hashlib
import struct

FAT_MAGIC = 0xCAFEBABE
MH_MAGIC_64 = 0xFEEDFACF
CPU = {0x01000007: "x86_64", 0x0100000C: "arm64"}
LC_SEGMENT_64 = 0x19
LC_SYMTAB = 0x02
LC_LOAD_DYLIB = 0x0C
LC_DYLD_INFO = 0x22
LC_DYLD_INFO_ONLY = 0x80000022
LC_CODE_SIGNATURE = 0x1D
LC_VERSION_MIN_MACOSX = 0x24
LC_BUILD_VERSION = 0x32
MH_BUNDLE = 8
# Ordinals that name no library: the image itself, the main program, any image.
SPECIAL_ORDINALS = {0: "self", -1: "main program", -2: "flat lookup"}


class Malformed(Exception):
    pass


def slices(data):
    """{architecture: slice bytes} of a universal file (or of a thin one)."""
    if len(data) >= 8 and struct.unpack(">I", data[:4])[0] == FAT_MAGIC:
        (n,) = struct.unpack(">I", data[4:8])
        out = {}
        for i in range(n):
            cpu, _, off, size, _ = struct.unpack(">iiIII", data[8 + 20 * i:28 + 20 * i])
            if off + size > len(data):
                raise Malformed("slice past the end of the file")
            out[CPU.get(cpu & 0xFFFFFFFF, "cpu 0x%x" % cpu)] = data[off:off + size]
        return out
    header = Header(data)
    return {header.arch: data}


class Header:
    """A thin 64-bit Mach-O file: its architecture, type and load commands."""

    def __init__(self, data):
        if len(data) < 32 or struct.unpack("<I", data[:4])[0] != MH_MAGIC_64:
            raise Malformed("not a 64-bit Mach-O file")
        self.data = data
        cpu, _, self.filetype, ncmds, sizeofcmds = struct.unpack("<IIIII", data[4:24])
        self.arch = CPU.get(cpu, "cpu 0x%x" % cpu)
        self.commands = []
        at = 32
        for _ in range(ncmds):
            cmd, size = struct.unpack("<II", data[at:at + 8])
            if size < 8 or at + size > 32 + sizeofcmds:
                raise Malformed("a load command past the end of the commands")
            self.commands.append((cmd, data[at:at + size]))
            at += size

    def command(self, *kinds):
        found = [c for kind, c in self.commands if kind in kinds]
        return found[0] if found else None

    def segments(self):
        """{name: (vmaddr, vmsize, fileoff, filesize, [(section, offset, size)])}"""
        out = {}
        for kind, c in self.commands:
            if kind != LC_SEGMENT_64:
                continue
            name = c[8:24].rstrip(b"\0").decode()
            vmaddr, vmsize, fileoff, filesize = struct.unpack("<QQQQ", c[24:56])
            (nsects,) = struct.unpack("<I", c[64:68])
            sections = []
            for k in range(nsects):
                s = c[72 + 80 * k:152 + 80 * k]
                size, offset = struct.unpack("<QI", s[40:52])
                sections.append((s[:16].rstrip(b"\0").decode(), offset, size))
            out[name] = (vmaddr, vmsize, fileoff, filesize, sections)
        return out

    def minimum_macos(self):
        """The minimum macOS as 'X.Y', from whichever version command is there."""
        c = self.command(LC_BUILD_VERSION)
        if c is not None:
            (version,) = struct.unpack("<I", c[12:16])
        else:
            c = self.command(LC_VERSION_MIN_MACOSX)
            if c is None:
                return None
            (version,) = struct.unpack("<I", c[8:12])
        return "%d.%d" % (version >> 16, (version >> 8) & 0xFF)

    def dylibs(self):
        return [c[struct.unpack("<I", c[8:12])[0]:].split(b"\0")[0].decode()
                for kind, c in self.commands if kind == LC_LOAD_DYLIB]

    def dyld_info(self):
        c = self.command(LC_DYLD_INFO, LC_DYLD_INFO_ONLY)
        if c is None:
            raise Malformed("no dyld info")
        return struct.unpack("<10I", c[8:48])

    def imports(self):
        """[(name, library)] of every bind, lazy or not, the library by its path
        or its special ordinal's meaning."""
        info = self.dyld_info()
        libs = self.dylibs()
        out = []
        for off, size, lazy in ((info[2], info[3], False), (info[6], info[7], True)):
            for name, ordinal in bound_names(self.data[off:off + size], lazy):
                if ordinal in SPECIAL_ORDINALS:
                    lib = SPECIAL_ORDINALS[ordinal]
                elif 1 <= ordinal <= len(libs):
                    lib = libs[ordinal - 1]
                else:
                    raise Malformed("bind of %s to library %d, which is not named" % (name, ordinal))
                out.append((name, lib))
        return sorted(set(out))

    def weak_binds(self):
        info = self.dyld_info()
        return info[5]

    def exports(self):
        """The names in the export trie."""
        info = self.dyld_info()
        trie = self.data[info[8]:info[8] + info[9]]
        names = []

        def walk(node, prefix, depth):
            if depth > 128 or node >= len(trie):
                raise Malformed("export trie out of bounds")
            terminal, at = uleb(trie, node)
            if terminal:
                names.append(prefix)
            at += terminal
            children = trie[at]
            at += 1
            for _ in range(children):
                end = trie.index(b"\0", at)
                edge = trie[at:end].decode()
                child, at = uleb(trie, end + 1)
                walk(child, prefix + edge, depth + 1)

        if trie:
            walk(0, "", 0)
        return sorted(names)


def uleb(data, at):
    value, shift = 0, 0
    while True:
        if at >= len(data):
            raise Malformed("a number runs past its end")
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


def bound_names(ops, lazy):
    """[(symbol, ordinal)] that the bind opcodes `ops` bind."""
    out = []
    at, name, ordinal = 0, None, 0
    while at < len(ops):
        op, imm = ops[at] & 0xF0, ops[at] & 0x0F
        at += 1
        if op == 0x00:
            if not lazy:
                break
        elif op == 0x10:
            ordinal = imm
        elif op == 0x20:
            ordinal, at = uleb(ops, at)
        elif op == 0x30:
            ordinal = imm - 16 if imm else 0
        elif op == 0x40:
            end = ops.index(b"\0", at)
            name = ops[at:end].decode()
            at = end + 1
        elif op in (0x60,):
            _, at = uleb(ops, at)  # the addend: its bits alone matter not here
        elif op in (0x70, 0x80, 0xA0):
            _, at = uleb(ops, at)
        elif op == 0xC0:
            _, at = uleb(ops, at)
            _, at = uleb(ops, at)
        elif op in (0x50, 0xB0, 0x90):
            pass
        else:
            raise Malformed("bind opcode 0x%02x" % op)
        if op in (0x90, 0xA0, 0xB0, 0xC0):
            out.append((name, ordinal))
    return out


# The code signature: a SuperBlob of blobs, big-endian, at LC_CODE_SIGNATURE's
# offset into the slice; its CodeDirectory holds one hash per page of the slice
# up to the signature's start (codeLimit).
SUPERBLOB = 0xFADE0CC0
CODEDIRECTORY = 0xFADE0C02
HASHES = {1: ("sha1", 20), 2: ("sha256", 32)}
CD_ADHOC = 0x2
CD_LINKER_SIGNED = 0x20000


def signature_problems(data):
    """What is wrong with a slice's code signature (empty: it matches the slice)."""
    header = Header(data)
    c = header.command(LC_CODE_SIGNATURE)
    if c is None:
        return ["no code signature"]
    dataoff, datasize = struct.unpack("<II", c[8:16])
    if dataoff + datasize > len(data):
        return ["the signature lies past the end of the slice"]
    blob = data[dataoff:dataoff + datasize]
    magic, length, count = struct.unpack(">III", blob[:12])
    if magic != SUPERBLOB or length > datasize:
        return ["no SuperBlob where the signature should be"]
    directories = []
    for i in range(count):
        kind, off = struct.unpack(">II", blob[12 + 8 * i:20 + 8 * i])
        if off + 8 > length:
            return ["a blob index past the SuperBlob"]
        if struct.unpack(">I", blob[off:off + 4])[0] == CODEDIRECTORY:
            directories.append(off)
    if not directories:
        return ["no CodeDirectory"]
    problems = []
    for off in directories:
        problems += code_directory_problems(data, blob[off:length], dataoff)
    return problems


def code_directory_problems(data, cd, signature_start):
    (magic, length, version, flags, hash_offset, ident_offset, special, ncode, limit,
     hash_size, hash_type, _, page_log2) = struct.unpack(">IIIIIIIIIBBBB", cd[:40])
    if length > len(cd):
        return ["the CodeDirectory runs past the SuperBlob"]
    problems = []
    if hash_type not in HASHES or HASHES[hash_type][1] != hash_size:
        return ["hash type %d of size %d" % (hash_type, hash_size)]
    if not flags & CD_ADHOC:
        problems.append("not an ad-hoc signature (flags 0x%x)" % flags)
    if limit != signature_start:
        problems.append("code limit %d, but the signature starts at %d" % (limit, signature_start))
    page = 1 << page_log2 if page_log2 else limit
    if ncode != (limit + page - 1) // page:
        problems.append("%d page hashes for %d bytes in pages of %d" % (ncode, limit, page))
    if hash_offset + ncode * hash_size > length or hash_offset < special * hash_size:
        return problems + ["page hashes past the CodeDirectory"]
    if ident_offset >= length or b"\0" not in cd[ident_offset:length]:
        problems.append("no identifier")
    name = HASHES[hash_type][0]
    bad = []
    for i in range(ncode):
        want = cd[hash_offset + i * hash_size:hash_offset + (i + 1) * hash_size]
        got = hashlib.new(name, data[i * page:min((i + 1) * page, limit)]).digest()
        if got != want:
            bad.append(i)
    if bad:
        problems.append("page hashes that do not match the slice: pages %s"
                        % ", ".join(str(i) for i in bad))
    return problems
