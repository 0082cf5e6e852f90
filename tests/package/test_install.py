"""`cmake --install`: one scrivel~/ folder in the user's Pd externals folder,
found by a fresh Pd with no -path."""

import glob
import os
import subprocess
import unittest

from pdharness.patch import creating
from pdharness.pd import BANNER, run_patch, scratch

CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
BUILD = os.environ["SCRIVEL_BUILD_DIR"]
SOURCE = os.environ["SCRIVEL_SOURCE_DIR"]
CONFIGURED = [p for p in os.environ.get("SCRIVEL_CONFIGURED_PLUGINS", "").split(":") if p]

# The native plug-ins (Pd64's too, when built) and, beside them, the other
# platforms' (by default the cross builds').
FOLDER = {"scrivel~.pd_linux", "scrivel~-help.pd", "scrivel~-multichannel.pd", "README.md",
          "LICENSE"}
FOLDER |= {os.path.basename(p)
           for p in glob.glob(os.path.join(glob.escape(BUILD), "plugin-64", "scrivel~.*"))}
FOLDER |= {os.path.basename(p) for p in CONFIGURED if os.path.isfile(p)} if CONFIGURED else {
    os.path.basename(p)
    for pattern in ("plugin", "plugin-64")
    for p in glob.glob(os.path.join(glob.escape(BUILD), "cross", "*", pattern, "scrivel~.*"))}


def user_extra(home):
    return os.path.join(home, ".local", "lib", "pd", "extra")


def run(argv, env=None):
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    if proc.returncode != 0:
        raise AssertionError("%s failed:\n%s" % (" ".join(argv), proc.stdout.decode()))


def fresh_pd_creates_scrivel(test, home):
    """The console of a Pd whose HOME is `home`, started with no -path, on a
    patch (in a folder of its own) that creates a scrivel~ box."""
    folder = scratch(test, "scrivel-patch-")
    patch = creating(["scrivel~ t", "array define t 8"]).write(
        os.path.join(folder, "create.pd"))
    return run_patch(patch, env=dict(os.environ, HOME=home))


class Install(unittest.TestCase):
    def test_a_fresh_pd_creates_the_object_only_once_it_is_installed(self):
        home = scratch(self, "scrivel-home-")
        # First without it: proves the object is not found some other way.
        self.assertIn("couldn't create", "\n".join(fresh_pd_creates_scrivel(self, home)))

        run([CMAKE, "--install", BUILD, "--prefix", user_extra(home)])
        self.assertEqual(os.listdir(user_extra(home)), ["scrivel~"])
        self.assertEqual(set(os.listdir(os.path.join(user_extra(home), "scrivel~"))), FOLDER)
        self.assertEqual(fresh_pd_creates_scrivel(self, home), [BANNER])

    def test_the_default_prefix_is_the_users_pd_externals_folder(self):
        # The default is taken from HOME when a build folder is first configured.
        home = scratch(self, "scrivel-home-")
        build = scratch(self, "scrivel-build-")
        env = dict(os.environ, HOME=home)
        # The Linux plug-in alone: no tests, no Windows cross build.
        run([CMAKE, "-S", SOURCE, "-B", build, "-DSCRIVEL_TESTS=OFF", "-DSCRIVEL_WINDOWS=OFF",
             "-DCMAKE_BUILD_TYPE=Release"], env)
        run([CMAKE, "--build", build, "--target", "scrivel_plugin", "-j", "4"], env)
        run([CMAKE, "--install", build], env)
        self.assertTrue(os.path.isfile(os.path.join(user_extra(home), "scrivel~",
                                                    "scrivel~.pd_linux")))
        self.assertEqual(fresh_pd_creates_scrivel(self, home), [BANNER])


if __name__ == "__main__":
    unittest.main()
