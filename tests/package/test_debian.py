"""pd-scrivel, the Debian package, as Debian ships Pd objects.

Build: dpkg-buildpackage in copies of the source tree, natively and cross-built
for arm64 and armhf, then lintian; the packages are kept in SCRIVEL_DEB_DIR.
Install (as root, while nothing else runs: it changes /usr/lib/pd/extra): apt
installs the native package, a Pd with no -path writes with it and opens its
help patch, and apt removes it again without a trace."""

import os
import random
import shutil
import subprocess
import tempfile
import unittest

from pdharness.model import head, model
from pdharness.patch import creating, opening_help
from pdharness.pd import BANNER, default_command, run_patch, scratch
from pdharness.rig import Host, Rig, write_case
from pdharness.samples import assert_same_bits, f32

SOURCE = os.environ["SCRIVEL_SOURCE_DIR"]
VERSION = os.environ["SCRIVEL_VERSION"]
DEB_DIR = os.environ["SCRIVEL_DEB_DIR"]
NATIVE = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE,
                        check=True).stdout.decode().strip()
# ELF class, machine and (for armhf) the float ABI of each package's plug-in.
ARCHES = {NATIVE: None,
          "arm64": ("ELF64", "AArch64", ""),
          "armhf": ("ELF32", "ARM", "hard-float ABI")}
EXTRA = "/usr/lib/pd/extra/scrivel~"
DOC = "/usr/share/doc/pd-scrivel"
FILES = [EXTRA + "/scrivel~-help.pd", EXTRA + "/scrivel~-multichannel.pd",
         EXTRA + "/scrivel~.pd_linux",
         DOC + "/changelog.gz", DOC + "/copyright"]


def deb_path(arch):
    return os.path.join(DEB_DIR, "pd-scrivel_%s_%s.deb" % (VERSION, arch))


def output(argv, cwd=None, env=None):
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          cwd=cwd, env=env)
    text = proc.stdout.decode("utf-8", "replace")
    if proc.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s" % (" ".join(argv), proc.returncode, text))
    return text


def copy_source(dest):
    """The source tree without build folders or git's, as a clean checkout."""
    def skip(folder, names):
        top = os.path.samefile(folder, SOURCE)
        return [n for n in names if n == "__pycache__"
                or (top and (n.startswith("build") or n.startswith("obj-") or n == ".git"))]
    shutil.copytree(SOURCE, dest, ignore=skip, symlinks=True)
    return dest


def build_env():
    # Debian's own flags only, and no make of ours around dpkg-buildpackage.
    env = {k: v for k, v in os.environ.items()
           if k not in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "MAKEFLAGS", "MFLAGS",
                        "MAKELEVEL", "DEB_BUILD_OPTIONS")}
    env["DEB_BUILD_OPTIONS"] = "nocheck"
    return env


def package_files(deb):
    lines = output(["dpkg-deb", "-c", deb]).splitlines()
    return sorted(line.split()[-1][1:] for line in lines if not line.startswith("d"))


def unpacked_plugin(test, deb):
    folder = scratch(test, "scrivel-deb-")
    output(["dpkg-deb", "-x", deb, folder])
    return folder + EXTRA + "/scrivel~.pd_linux"


class Build(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="scrivel-debian-")
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        # The three builds at once, each in its own copy (dpkg-buildpackage puts
        # its results next to the tree it builds).
        runs = {}
        for arch in ARCHES:
            tree = copy_source(os.path.join(cls.work, arch, "src"))
            argv = ["dpkg-buildpackage", "-us", "-uc", "-b"]
            if arch != NATIVE:
                argv[1:1] = ["-a", arch]
            log = open(os.path.join(cls.work, arch, "build.log"), "w+b")
            runs[arch] = (subprocess.Popen(argv, cwd=tree, stdout=log, stderr=subprocess.STDOUT,
                                           env=build_env()), log)
        failed = []
        for arch, (proc, log) in runs.items():
            if proc.wait() != 0:
                log.seek(0)
                failed.append("%s:\n%s" % (arch, log.read().decode("utf-8", "replace")[-4000:]))
            log.close()
        if failed:
            raise AssertionError("dpkg-buildpackage failed for " + "\n".join(failed))
        os.makedirs(DEB_DIR, exist_ok=True)
        for name in os.listdir(DEB_DIR):
            os.remove(os.path.join(DEB_DIR, name))
        for arch in ARCHES:
            shutil.copy(os.path.join(cls.work, arch, os.path.basename(deb_path(arch))), DEB_DIR)

    def test_lintian_finds_no_error(self):
        changes = [os.path.join(self.work, arch, "pd-scrivel_%s_%s.changes" % (VERSION, arch))
                   for arch in ARCHES]
        output(["lintian", "--fail-on", "error"] + changes)

    def test_each_package_holds_the_plugin_and_help_in_pds_extra_folder_and_nothing_else(self):
        for arch in ARCHES:
            with self.subTest(arch=arch):
                deb = deb_path(arch)
                self.assertEqual(package_files(deb), FILES)
                fields = output(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture",
                                 "Depends"])
                self.assertIn("Package: pd-scrivel\n", fields)
                self.assertIn("Version: %s\n" % VERSION, fields)
                self.assertIn("Architecture: %s\n" % arch, fields)
                self.assertIn("Depends: puredata | pd", fields)

    def test_each_plugin_is_of_its_architecture_and_exports_only_its_entry_point(self):
        for arch, format_ in ARCHES.items():
            with self.subTest(arch=arch):
                plugin = unpacked_plugin(self, deb_path(arch))
                header = output(["readelf", "-h", plugin])
                if format_:
                    elf_class, machine, flag = format_
                    self.assertRegex(header, r"Class:\s+%s\n" % elf_class)
                    self.assertRegex(header, r"Machine:\s+%s\n" % machine)
                    self.assertIn(flag, header)
                self.assertRegex(header, r"Type:\s+DYN ")
                symbols = [l.split() for l in output(["readelf", "--dyn-syms", "-W", plugin])
                           .splitlines()]
                defined = [s[7] for s in symbols if len(s) >= 8 and s[4] in ("GLOBAL", "WEAK")
                           and s[6] != "UND"]
                self.assertEqual(defined, ["scrivel_tilde_setup"])

    def test_a_changelog_at_another_version_stops_the_build(self):
        tree = os.path.join(self.work, "mismatch")
        os.makedirs(tree)
        shutil.copytree(os.path.join(SOURCE, "debian"), os.path.join(tree, "debian"))
        shutil.copy(os.path.join(SOURCE, "CMakeLists.txt"), tree)
        path = os.path.join(tree, "debian", "changelog")
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace("(%s)" % VERSION, "(9.9.9)", 1))
        proc = subprocess.run(["make", "-f", "debian/rules", "override_dh_auto_configure"],
                              cwd=tree, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              env=build_env())
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn("debian/changelog is at 9.9.9, CMakeLists.txt at %s" % VERSION,
                      proc.stdout.decode())


def installed(package):
    proc = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return proc.returncode == 0 and b"install ok installed" in proc.stdout


def apt(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return output(["apt-get", "-o", "DPkg::Lock::Timeout=900", "-y"] + list(args),
                  cwd=DEB_DIR, env=env)


class Install(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root")
        if installed("pd-scrivel"):
            self.skipTest("pd-scrivel is installed already; remove it to run this test")
        if not os.path.isfile(deb_path(NATIVE)):
            self.fail("no %s: the build test makes it" % deb_path(NATIVE))
        self.home = scratch(self, "scrivel-home-")
        self.env = dict(os.environ, HOME=self.home)

    def creates_scrivel(self):
        """Whether a Pd with no -path (and an empty HOME) can create the object."""
        folder = scratch(self, "scrivel-patch-")
        patch = creating(["scrivel~ t", "array define t 8"]).write(
            os.path.join(folder, "create.pd"))
        console = run_patch(patch, env=self.env)
        if console == [BANNER]:
            return True
        self.assertIn("couldn't create", "\n".join(console))
        return False

    def test_installed_it_writes_and_opens_its_help_with_no_path_then_leaves_nothing(self):
        self.assertFalse(self.creates_scrivel(), "scrivel~ is found before installing")
        # Pd's extra folder is there when some package already put an object in it.
        had_extra = os.path.isdir(os.path.dirname(EXTRA))
        self.addCleanup(subprocess.run, ["apt-get", "-o", "DPkg::Lock::Timeout=900", "-y",
                                         "purge", "pd-scrivel"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        apt("install", "./" + os.path.basename(deb_path(NATIVE)))
        self.assertTrue(installed("pd-scrivel"))
        self.assertEqual(sorted(os.listdir(EXTRA)),
                         ["scrivel~-help.pd", "scrivel~-multichannel.pd", "scrivel~.pd_linux"])

        # A random head in overdub with ramps, against the plain model.
        rig = Rig(Host(default_command(), None, env=self.env))
        rng = random.Random(7)
        size, n = 64, 2000
        values = [f32(rng.gauss(0, 1)) for _ in range(n + 1)]
        positions = head(rng, size, n)
        initial = [f32(rng.gauss(0, 1)) for _ in range(size)]
        result, got = write_case(rig, size, values, positions, initial, interp=1, overdub=1)
        self.assertEqual(result.errors(), [])
        self.assertIn(BANNER, result.console)
        assert_same_bits(self, got, model(size, 1, 1, initial, values, positions))

        # The help patch, opened from where it is installed, with DSP on a moment.
        folder = scratch(self, "scrivel-help-")
        patch = opening_help(EXTRA, 500).write(os.path.join(folder, "open-help.pd"))
        self.assertEqual(run_patch(patch, env=self.env), [BANNER])

        apt("purge", "pd-scrivel")
        self.assertFalse(installed("pd-scrivel"))
        self.assertEqual([f for f in FILES if os.path.lexists(f)], [])
        self.assertFalse(os.path.lexists(EXTRA))
        self.assertFalse(os.path.lexists(DOC))
        self.assertEqual(os.path.isdir(os.path.dirname(EXTRA)), had_extra)
        self.assertFalse(self.creates_scrivel(), "scrivel~ is still found after removing")


if __name__ == "__main__":
    unittest.main()
