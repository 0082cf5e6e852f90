"""The deken package: its name, its one scrivel~/ folder, its checksum file,
and the Linux plug-in loading from it in a fresh Pd."""

import hashlib
import os
import subprocess
import unittest
import zipfile

from pdbatch import BANNER, creating, run_pd, scratch, write_patch

CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
BUILD = os.environ["SCRIVEL_BUILD_DIR"]
CONFIGURED_DLL = os.environ.get("SCRIVEL_CONFIGURED_DLL", "")
VERSION = os.environ["SCRIVEL_VERSION"]
LINUX = "scrivel~[v%s](Linux-amd64-32)" % VERSION
BOTH = LINUX + "(Windows-i386-32)"
FILES = {"scrivel~.pd_linux", "scrivel~-help.pd", "README.md", "LICENSE"}


def make_package(test, dll):
    """Runs the packaging into a fresh folder with `dll` as the Windows plug-in
    path (None: the configured one); returns (exit status, output, the folder,
    the files made)."""
    out = scratch(test, "scrivel-dek-")
    env = dict(os.environ)
    env.pop("SCRIVEL_WINDOWS_PLUGIN", None)
    if dll is not None:
        env["SCRIVEL_WINDOWS_PLUGIN"] = dll
    proc = subprocess.run([CMAKE, "-DOUT=" + out, "-P", os.path.join(BUILD, "deken.cmake")],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    return proc.returncode, proc.stdout.decode(), out, sorted(os.listdir(out))


def fake_dll(test, name="scrivel~.dll"):
    folder = scratch(test, "scrivel-win-")
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(b"MZ stands in for the cross-built plug-in")
    return path


class DekenPackage(unittest.TestCase):
    def test_name_contents_and_checksum_follow_the_plug_ins_inside(self):
        cases = [
            # (Windows plug-in path, package name, files in scrivel~/)
            ("/nonexistent/scrivel~.dll", LINUX, FILES),
            (fake_dll(self), BOTH, FILES | {"scrivel~.dll"}),
        ]
        if os.path.isfile(CONFIGURED_DLL):
            # The cross build's own DLL, taken with no path given.
            cases.append((None, BOTH, FILES | {"scrivel~.dll"}))
        for dll, name, files in cases:
            with self.subTest(dll=dll):
                status, output, out, made = make_package(self, dll)
                self.assertEqual(status, 0, output)
                self.assertEqual(made, [name + ".dek", name + ".dek.sha256"], output)
                dek = os.path.join(out, name + ".dek")
                with zipfile.ZipFile(dek) as z:
                    entries = z.namelist()
                    license_text = z.read("scrivel~/LICENSE").decode()
                    if "scrivel~.dll" in files:
                        with open(dll or CONFIGURED_DLL, "rb") as f:
                            self.assertEqual(z.read("scrivel~/scrivel~.dll"), f.read())
                self.assertEqual({e for e in entries if not e.endswith("/")},
                                 {"scrivel~/" + f for f in files})
                self.assertTrue(all(e.startswith("scrivel~/") for e in entries), entries)
                self.assertIn("BSD 3-Clause License", license_text)
                # Pd's deken compares the trimmed file with the digest: nothing else may be in it.
                with open(dek, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                with open(dek + ".sha256") as f:
                    self.assertEqual(f.read().strip(), digest)

    def test_a_windows_plug_in_of_another_name_is_refused(self):
        status, output, _, made = make_package(self, fake_dll(self, "scrivel.dll"))
        self.assertNotEqual(status, 0)
        self.assertIn("must be named scrivel~.dll", output)
        self.assertEqual([m for m in made if m.endswith(".dek")], [])

    def test_the_unpacked_package_loads_in_a_fresh_pd(self):
        status, output, out, _ = make_package(self, "/nonexistent/scrivel~.dll")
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
                with zipfile.ZipFile(os.path.join(out, LINUX + ".dek")) as z:
                    z.extractall(target)
                patch_dir = scratch(self, "scrivel-patch-")
                patch = write_patch(os.path.join(patch_dir, "create.pd"),
                                    creating(["scrivel~ t", "array define t 8"]))
                console = run_pd(patch, paths=[target] if with_path else [],
                                 env=dict(os.environ, HOME=home))
                self.assertEqual(console, [BANNER])


if __name__ == "__main__":
    unittest.main()
