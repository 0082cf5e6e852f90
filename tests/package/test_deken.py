"""The deken package: its name (as the deken client reads it), its one scrivel~/
folder with a plug-in per platform, its checksum and objects files, and the
Linux plug-in loading from it in a fresh Pd."""

import glob
import hashlib
import os
import shutil
import subprocess
import unittest
import zipfile

from pdharness.patch import creating
from pdharness.pd import BANNER, run_patch, scratch

CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
BUILD = os.environ["SCRIVEL_BUILD_DIR"]
CONFIGURED = [p for p in os.environ.get("SCRIVEL_CONFIGURED_PLUGINS", "").split(":") if p]
VERSION = os.environ["SCRIVEL_VERSION"]
DEKEN_PLUGIN = "/usr/lib/pd/extra/deken-plugin/deken-plugin.tcl"
PARSER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "deken_parse.tcl")
# The native plug-ins: the single-precision one and, when built, Pd64's.
NATIVE = ["scrivel~.pd_linux"] + [
    n for n in ["scrivel~.linux-amd64-64.so"] if os.path.isfile(os.path.join(BUILD, "plugin-64", n))]
FILES = {"scrivel~-help.pd", "scrivel~-multichannel.pd", "README.md", "LICENSE"} | set(NATIVE)
ARCH = {"pd_linux": "Linux-amd64-32", "dll": "Windows-i386-32", "m_amd64": "Windows-amd64-32",
        "l_arm64": "Linux-arm64-32", "l_arm": "Linux-armv7-32",
        "linux-amd64-64.so": "Linux-amd64-64", "windows-amd64-64.dll": "Windows-amd64-64",
        "linux-arm64-64.so": "Linux-arm64-64",
        # a universal macOS file: both Mac architectures
        "d_fat": ("Darwin-amd64-32", "Darwin-arm64-32"),
        "darwin-fat-64.so": ("Darwin-amd64-64", "Darwin-arm64-64")}
# Every other platform's, single and double precision.
ALL_OTHERS = ["scrivel~.dll", "scrivel~.m_amd64", "scrivel~.l_arm64", "scrivel~.l_arm",
              "scrivel~.windows-amd64-64.dll", "scrivel~.linux-arm64-64.so",
              "scrivel~.d_fat", "scrivel~.darwin-fat-64.so"]


def package_name(plugin_names):
    """scrivel~[vVERSION](ARCH)... for the native plug-ins and the named others."""
    archs = set()
    for n in NATIVE + plugin_names:
        arch = ARCH[n.split(".", 1)[1]]
        archs.update([arch] if isinstance(arch, str) else arch)
    archs = sorted(archs)
    return "scrivel~[v%s]" % VERSION + "".join("(%s)" % a for a in archs)


def cross_plugins():
    """The plug-ins that packaging takes when nothing overrides it."""
    if CONFIGURED:
        return [p for p in CONFIGURED if os.path.isfile(p)]
    return sorted(glob.glob(os.path.join(glob.escape(BUILD), "cross", "*", "plugin", "scrivel~.*"))
                  + glob.glob(os.path.join(glob.escape(BUILD), "cross", "*", "plugin-64",
                                           "scrivel~.*")))


def make_package(test, plugins):
    """Runs the packaging into a fresh folder with `plugins` as the other
    platforms' plug-ins (None: the default ones); returns (exit status,
    output, the folder, the files made)."""
    out = scratch(test, "scrivel-dek-")
    env = dict(os.environ)
    env.pop("SCRIVEL_PLUGINS", None)
    if plugins is not None:
        env["SCRIVEL_PLUGINS"] = ";".join(plugins)
    proc = subprocess.run([CMAKE, "-DOUT=" + out, "-P", os.path.join(BUILD, "deken.cmake")],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    return proc.returncode, proc.stdout.decode(), out, sorted(os.listdir(out))


def fakes(test, *names):
    """Files that stand in for other platforms' plug-ins, one per name."""
    folder = scratch(test, "scrivel-plugins-")
    paths = []
    for i, name in enumerate(names):
        os.makedirs(os.path.join(folder, str(i)))
        paths.append(os.path.join(folder, str(i), name))
        with open(paths[-1], "wb") as f:
            f.write(b"stands in for " + name.encode())
    return paths


def deken_reads(filename):
    """(name, version, architectures) as the deken client's parser reads a file name."""
    proc = subprocess.run(["tclsh", PARSER, DEKEN_PLUGIN, filename], check=True,
                          capture_output=True, text=True)
    lines = proc.stdout.splitlines()
    return lines[0], lines[1], lines[2:]


class DekenPackage(unittest.TestCase):
    def test_name_contents_checksum_and_objects_follow_the_plug_ins_inside(self):
        cases = [
            # (other platforms' plug-ins, named as)
            (["/nonexistent/scrivel~.dll"], []),
            (fakes(self, "scrivel~.dll"), ["scrivel~.dll"]),
            (fakes(self, "scrivel~.m_amd64", "scrivel~.l_arm"), ["scrivel~.m_amd64", "scrivel~.l_arm"]),
            (fakes(self, *ALL_OTHERS), ALL_OTHERS),
            # The cross builds' own, taken with nothing given.
            (None, [os.path.basename(p) for p in cross_plugins()]),
        ]
        for plugins, names in cases:
            name = package_name(names)
            with self.subTest(plugins=plugins):
                status, output, out, made = make_package(self, plugins)
                self.assertEqual(status, 0, output)
                self.assertEqual(made, [name + ".dek", name + ".dek.sha256", name + ".dek.txt"],
                                 output)
                dek = os.path.join(out, name + ".dek")
                sources = dict(zip(names, plugins if plugins else cross_plugins()))
                with zipfile.ZipFile(dek) as z:
                    entries = z.namelist()
                    self.assertIn("BSD 3-Clause License", z.read("scrivel~/LICENSE").decode())
                    for plugin, path in sources.items():
                        with open(path, "rb") as f:
                            self.assertEqual(z.read("scrivel~/" + plugin), f.read(), plugin)
                self.assertEqual({e for e in entries if not e.endswith("/")},
                                 {"scrivel~/" + f for f in FILES | set(names)})
                self.assertTrue(all(e.startswith("scrivel~/") for e in entries), entries)
                # Pd's deken compares the trimmed file with the digest: nothing else may be in it.
                with open(dek, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                with open(dek + ".sha256") as f:
                    self.assertEqual(f.read().strip(), digest)
                # One line per object: its name, a tab, and a description without tabs.
                with open(dek + ".txt") as f:
                    lines = f.read().splitlines()
                self.assertEqual([line.split("\t")[0] for line in lines], ["scrivel~"])
                self.assertEqual(len(lines[0].split("\t")), 2)
                self.assertIn("array", lines[0].split("\t")[1])

    def test_a_plug_in_named_for_no_platform_or_twice_is_refused(self):
        cases = [
            # (other plug-ins, what the packaging says)
            (fakes(self, "scrivel.dll"), "must be named scrivel~.EXTENSION"),
            (fakes(self, "scrivel~.so"), "must be named scrivel~.EXTENSION"),
            (fakes(self, "scrivel~.pd_linux"), "two plug-ins named scrivel~.pd_linux"),
            (fakes(self, "scrivel~.linux-amd64-32.so"), "must be named scrivel~.EXTENSION"),
            (fakes(self, "scrivel~.dll", "scrivel~.dll"), "two plug-ins named scrivel~.dll"),
        ]
        for plugins, said in cases:
            with self.subTest(plugins=[os.path.basename(p) for p in plugins]):
                status, output, _, made = make_package(self, plugins)
                self.assertNotEqual(status, 0)
                self.assertIn(said, output)
                self.assertEqual([m for m in made if m.endswith(".dek")], [])

    @unittest.skipUnless(shutil.which("tclsh") and os.path.isfile(DEKEN_PLUGIN),
                         "the deken client is not installed (apt-get install pd-deken tcl)")
    def test_the_deken_client_reads_the_name_version_and_platforms(self):
        status, output, out, made = make_package(self, fakes(self, *ALL_OTHERS))
        self.assertEqual(status, 0, output)
        dek = [m for m in made if m.endswith(".dek")]
        self.assertEqual(dek, [package_name(ALL_OTHERS) + ".dek"])
        self.assertEqual(deken_reads(dek[0]),
                         ("scrivel~", VERSION,
                          ["Darwin-amd64-32", "Darwin-amd64-64", "Darwin-arm64-32",
                           "Darwin-arm64-64", "Linux-amd64-32"] + (["Linux-amd64-64"] if len(NATIVE) > 1 else [])
                          + ["Linux-arm64-32", "Linux-arm64-64", "Linux-armv7-32",
                             "Windows-amd64-32", "Windows-amd64-64", "Windows-i386-32"]))

    def test_the_unpacked_package_loads_in_a_fresh_pd(self):
        status, output, out, _ = make_package(self, ["/nonexistent/scrivel~.dll"])
        self.assertEqual(status, 0, output)
        cases = [
            # (where it is unpacked, relative to HOME; whether that folder is given with -path)
            (".local/lib/pd/extra", False),   # Pd's own per-user folder
            ("Documents/Pd/externals", True),  # deken's folder, which deken adds to the path
        ]
        for folder, with_path in cases:
            with self.subTest(folder=folder):
                home = scratch(self, "scrivel-home-")
                target = os.path.join(home, folder)
                os.makedirs(target)
                with zipfile.ZipFile(os.path.join(out, package_name([]) + ".dek")) as z:
                    z.extractall(target)
                patch_dir = scratch(self, "scrivel-patch-")
                patch = creating(["scrivel~ t", "array define t 8"]).write(
                    os.path.join(patch_dir, "create.pd"))
                console = run_patch(patch, paths=[target] if with_path else [],
                                    env=dict(os.environ, HOME=home))
                self.assertEqual(console, [BANNER])


if __name__ == "__main__":
    unittest.main()
