"""The Debian package as a user gets it: scripts/package.sh builds it,
lintian finds no error in it, and its files, extracted into an empty root,
run: the program opens its window on the panel, and the panel gets the page
API from the extension that came with it.

The package is built in <build>/package-release, which later runs reuse."""

import glob
import gzip
import os
import shlex
import signal
import shutil
import subprocess
import xml.etree.ElementTree as ET

import harness
from harness import PANEL
from harness.processes import web_processes

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TITLE = "آب و فاضلاب"
APP_ID = harness.APP_ID
EXTENSION = "libvelmo_web_extension.so"
PACKAGE_SETTINGS = harness.PACKAGE_SETTINGS

# The panel stores something, asks for the program's identity through the
# page API and says what it got.
PANEL_PAGE = """<!doctype html><meta charset="utf-8"><title>panel</title>
<script>
(async () => {
  localStorage.setItem("signed-in", "yes");
  const report = {name: "package-panel", api: typeof window.__VELMO_SHELL__};
  try {
    report.identifier = await window.__VELMO_SHELL__.invoke("shell.app.identifier", {});
    report.version = await window.__VELMO_SHELL__.invoke("shell.app.version", {});
  } catch (e) {
    report.error = String(e);
  }
  await fetch("/__result", {method: "POST", body: JSON.stringify(report)});
})();
</script>
"""


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options)


class Package(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, PANEL_PAGE)
        return sites

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Four jobs: the other end-to-end tests run beside this one.
        env = dict(os.environ, VELMO_JOBS="4",
                   VELMO_PACKAGE_BUILD_DIR=os.path.join(harness.build_dir(), "package-release"))
        built = subprocess.run([os.path.join(ROOT, "scripts", "package.sh"), *PACKAGE_SETTINGS], env=env,
                               capture_output=True, text=True)
        if built.returncode != 0:
            raise AssertionError(f"scripts/package.sh failed:\n{built.stderr[-6000:]}")
        cls.deb = built.stdout.strip().splitlines()[-1]
        cls.root = harness.scratch_dir("package-root")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def start_panel(self, path, **options):
        """Start the program at `path`; returns it and the panel's report of
        this start (None when none came)."""
        results = len(self.network.results)
        product = self.start_program(path, **options)
        report = self.network.results.wait_for(
            lambda r: isinstance(r["report"], dict) and r["report"].get("name") == "package-panel", 60,
            start=results)
        return product, report and report["report"]

    def test_metadata_and_manual_page_name_the_packages_version(self):
        version = self.field("Version")
        self.assertRegex(version, r"^\d+\.\d+\.\d+$")
        metainfo = ET.parse(os.path.join(self.root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")).getroot()
        self.assertEqual(metainfo.find("releases/release").get("version"), version)  # the newest
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/velmo-desktop.1.gz"), "rt") as page:
            self.assertEqual(shlex.split(page.readline())[4], f"velmo-desktop {version}")
        with gzip.open(os.path.join(self.root, "usr/share/doc/velmo-desktop/changelog.gz"), "rt") as log:
            self.assertTrue(log.readline().startswith(f"velmo-desktop ({version}) "))

    def test_lintian_finds_nothing_even_pedantic(self):
        # Pedantic finds, for one, a .comment section that strip left behind.
        checked = subprocess.run(["lintian", "--pedantic", "--fail-on", "error,warning,info,pedantic",
                                  "--tag-display-limit", "0", self.deb],
                                 capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_depends_on_its_libraries_and_the_programs_it_starts(self):
        depends = {d.strip().split(" ")[0] for d in self.field("Depends").split(",")}
        for package in ("speech-dispatcher", "xdg-utils", "bubblewrap", "xdg-dbus-proxy", "libwebkit2gtk-4.1-0",
                        "libgtk-3-0", "libc6"):
            self.assertIn(package, depends)
        for path in ("usr/share/doc/velmo-desktop/copyright", "usr/share/doc/velmo-desktop/changelog.gz",
                     f"usr/share/applications/{APP_ID}.desktop", "usr/share/man/man1/velmo-desktop.1.gz",
                     "usr/share/locale/fa/LC_MESSAGES/velmo-desktop.mo"):
            self.assertTrue(os.path.isfile(os.path.join(self.root, path)), path)
        # Stripped: no symbol table, no debug information, no compiler notes.
        extension = glob.glob(os.path.join(self.root, "usr/lib/*/velmo-desktop/web-extensions", EXTENSION))
        self.assertEqual(len(extension), 1, extension)
        for path in (os.path.join(self.root, "usr/bin/velmo-desktop"), extension[0]):
            sections = run("readelf", "-S", "-W", path).stdout
            for section in (".symtab", ".debug_info", ".comment"):
                self.assertNotIn(section, sections, path)

    def test_the_extracted_program_gives_the_panel_its_page_api(self):
        product, report = self.start_panel(os.path.join(self.root, "usr", "bin", "velmo-desktop"))
        window = self.x.wait_for_window(product.pid)
        self.assertEqual(self.x.title(window), TITLE)
        self.assertEqual(self.x.wm_class(window), (APP_ID, APP_ID))
        # The version pages read is the package's.
        self.assertEqual(report, {"name": "package-panel", "api": "object",
                                  "identifier": APP_ID, "version": self.field("Version")})
        self.x.close(window)
        self.assertEqual(product.wait(20), 0)

        # Site storage stays where earlier versions kept it, although the
        # program name is now the desktop id: users keep their sign-in.
        data_home = os.path.join(product.env["HOME"], ".local", "share")
        self.assertEqual(os.listdir(data_home), ["velmo-desktop"])
        self.assertIn("https_app.velmo.example_0.localstorage",
                      os.listdir(os.path.join(data_home, "velmo-desktop", "localstorage")))

    def test_installed_under_usr_it_starts_confined_for_an_account_without_a_home(self):
        # A new account whose home was never made and cannot be made by its
        # user. Installed under /usr, the extension lies among the engine's
        # own libraries, which the sandbox shows anyway: it needs no home.
        run("mount", "-t", "overlay", "overlay", "-o", f"lowerdir={self.root}/usr:/usr", "/usr")
        self.addCleanup(subprocess.run, ["umount", "--lazy", "/usr"], stderr=subprocess.DEVNULL)
        parent = harness.scratch_dir("home-parent-read-only")
        run("mount", "--bind", parent, parent)
        run("mount", "-o", "remount,bind,ro", parent)
        self.addCleanup(subprocess.run, ["umount", "--lazy", parent], stderr=subprocess.DEVNULL)
        home = os.path.join(parent, "home")

        product, report = self.start_panel(
            "/usr/bin/velmo-desktop", extra_env={"HOME": home, "XDG_CACHE_HOME": os.path.join(home, ".cache")})
        self.assertIsNotNone(report, "the panel never reported:\n" + product.stderr())
        self.assertEqual(report.get("identifier"), APP_ID, report)
        pages = web_processes(product.pid)
        self.assertEqual(len(pages), 1, pages)
        with open(f"/proc/{pages[0]}/status") as status:
            self.assertIn("Seccomp:\t2", status.read().splitlines())
        self.assertFalse(os.path.exists(home))


class MissingExtension(harness.E2ETestCase):
    def test_a_copy_without_its_extension_stops_at_start_and_names_it(self):
        bin_dir = os.path.join(harness.scratch_dir("lonely-copy"), "bin")
        os.makedirs(bin_dir)
        copy = shutil.copy(self.binary("velmo-desktop"), bin_dir)
        product = self.start_program(copy)
        self.assertEqual(product.wait(30), -signal.SIGABRT)
        looked_for = os.path.join(os.path.dirname(bin_dir), "lib")
        first_line = product.stderr().partition("\n")[0]
        self.assertTrue(first_line.startswith("error while running velmo desktop shell: "), first_line)
        self.assertIn(looked_for, first_line)
        self.assertIn(EXTENSION, first_line)
        self.assertEqual(self.x.visible_windows(product.pid), [])


if __name__ == "__main__":
    harness.main()
