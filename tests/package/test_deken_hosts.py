"""The one deken package in every described host: unpacked into a folder of its
own, each Pd picks its own platform's plug-in from those side by side (Pd64 its
double-precision one), and writes what the plain model writes in that Pd's
precision, bit for bit."""

import glob
import os
import random
import shutil
import subprocess
import unittest
import zipfile

from pdharness.model import head, model
from pdharness.pd import scratch
from pdharness.rig import Rig, across, all_hosts, write_case
from pdharness.samples import assert_same_bits, f32

CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
BUILD = os.environ["SCRIVEL_BUILD_DIR"]
hosts = all_hosts(os.environ["SCRIVEL_PD_HOSTS_DIR"])
print("hosts: %s" % ", ".join(sorted(hosts)))


def own_plugin(host):
    """The plug-in file the host's suites load: the one in its plug-in folder."""
    found = glob.glob(os.path.join(glob.escape(host.plugin_dir), "scrivel~.*"))
    assert len(found) == 1, found
    return os.path.basename(found[0])


def folder_for(host, folder, out):
    """The unpacked folder for `host`: the folder itself, or for a foreign host
    a copy holding its own plug-in alone, the other platforms' taken out."""
    if not host.foreign:
        return folder
    own = own_plugin(host)
    copy = os.path.join(out, host.name, "unpacked", "scrivel~")
    shutil.copytree(folder, copy, ignore=lambda d, names: [
        n for n in names if n.startswith("scrivel~.") and n != own])
    return copy


def verbose(host, plugin_dir):
    """The host loading from `plugin_dir`, saying which files it tried."""
    return host.replaced(command=host.command + ["-verbose"], plugin_dir=plugin_dir)


@unittest.skipUnless(hosts, "no host described")
class UnpackedPackage(unittest.TestCase):
    def test_every_host_loads_its_own_plug_in_from_the_package_and_writes_the_same(self):
        out = scratch(self, "scrivel-dek-")
        env = dict(os.environ)
        env.pop("SCRIVEL_PLUGINS", None)
        subprocess.run([CMAKE, "-DOUT=" + out, "-P", os.path.join(BUILD, "deken.cmake")],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        (dek,) = glob.glob(os.path.join(glob.escape(out), "*.dek"))
        unpacked = os.path.join(out, "unpacked")
        with zipfile.ZipFile(dek) as z:
            z.extractall(unpacked)
        folder = os.path.join(unpacked, "scrivel~")
        inside = sorted(os.listdir(folder))

        rng = random.Random(7)
        size, n = 1000, 3000
        values = [f32(rng.gauss(0, 1)) for _ in range(n + 1)]
        positions = head(rng, size, n)
        initial = [f32(rng.gauss(0, 1)) for _ in range(size)]
        want = {floatsize: model(size, 1, 1, initial, values, positions, floatsize)
                for floatsize in {host.floatsize for host in hosts.values()}}

        def one(host):
            result, got = write_case(Rig(verbose(host, folder_for(host, folder, out))), size, values, positions, initial,
                                     interp=1, overdub=1)
            loaded = [line for line in result.console
                      if "and succeeded" in line and "/scrivel~." in line]
            return own_plugin(host), loaded, result.errors(), got, host.floatsize

        for name, (plugin, loaded, errors, got, floatsize) in sorted(across(hosts, one).items()):
            with self.subTest(host=name):
                self.assertIn(plugin, inside)
                self.assertEqual(len(loaded), 1, loaded)
                self.assertTrue(loaded[0].endswith("unpacked/scrivel~/%s and succeeded" % plugin),
                                loaded)
                self.assertEqual(errors, [])
                assert_same_bits(self, got, want[floatsize], floatsize)


if __name__ == "__main__":
    unittest.main()
