"""`cmake --install` into an empty prefix puts in place what the desktop
needs to show the program: a valid desktop entry, AppStream metadata and
icons of every size, all under the id the program reports, and the program
with its extension where it looks for it.

    /usr/bin/python3 -B tests/e2e/test_install.py --build-dir <build>

Needs no display; uses desktop-file-validate (desktop-file-utils) and
appstreamcli (appstream)."""

import argparse
import configparser
import gzip
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import harness

APP_ID = harness.APP_ID
ICON_SIZES = (16, 32, 48, 64, 128, 256, 512)
BUILD_DIR = None


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._prefix = tempfile.TemporaryDirectory(prefix="velmo-install-")
        cls.prefix = cls._prefix.name
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix],
                       check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls._prefix.cleanup()

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_desktop_entry(self):
        entry_path = self.path("share", "applications", f"{APP_ID}.desktop")
        checked = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))

        entry = configparser.RawConfigParser(strict=True, interpolation=None)
        entry.optionxform = str
        entry.read(entry_path, encoding="utf-8")
        fields = entry["Desktop Entry"]
        self.assertEqual(fields["Type"], "Application")
        self.assertEqual(fields["Exec"], "velmo-desktop")
        self.assertEqual(fields["Icon"], APP_ID)
        # What X11's WM_CLASS and Wayland's app_id say (tests test_package
        # and test_wayland), so that docks match the window to this entry.
        self.assertEqual(fields["StartupWMClass"], APP_ID)
        # Translated from the catalogues, as the program's words are.
        self.assertEqual(fields["Name[fa]"], "آب و فاضلاب")
        self.assertEqual(fields["Comment[fa]"], "پنل آب و فاضلاب Velmo در پنجره‌ای جداگانه، با خواندن متن و به‌روزرسانی")
        for key in ("Name", "Comment", "Categories", "Keywords[fa]"):
            self.assertTrue(fields.get(key), key)

    def test_metainfo(self):
        path = self.path("share", "metainfo", f"{APP_ID}.metainfo.xml")
        checked = subprocess.run(["appstreamcli", "validate", "--no-net", path], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        component = ET.parse(path).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), f"{APP_ID}.desktop")
        self.assertIsNotNone(component.find("description/p"))
        self.assertTrue(component.findtext("screenshots/screenshot/image", "").startswith("https://"))
        self.assertIsNotNone(component.find("content_rating[@type='oars-1.1']"))
        persian = "{http://www.w3.org/XML/1998/namespace}lang"
        self.assertEqual([e.text for e in component.findall("summary") if e.get(persian) == "fa"],
                         ["پنل آب و فاضلاب Velmo در پنجره‌ای جداگانه"])
        self.assertEqual(len([e for e in component.iter() if e.get(persian) == "fa" and e.tag in ("p", "li")]), 4)

    def test_the_catalogues_lie_where_the_program_looks_for_them(self):
        # share/locale beside bin/, under the prefix whatever it is.
        for language in ("fa",):
            catalogue = self.path("share", "locale", language, "LC_MESSAGES", "velmo-desktop.mo")
            with open(catalogue, "rb") as mo:
                self.assertIn(mo.read(4), (b"\xde\x12\x04\x95", b"\x95\x04\x12\xde"), catalogue)

    def test_metadata_manual_page_and_changelog_name_one_release(self):
        # The newest release is listed first; the manual page's header reads
        # `.TH NAME 1 <date> "velmo-desktop <version>" ...`, the changelog's
        # first line `velmo-desktop (<version>) ...`.
        newest = ET.parse(self.path("share", "metainfo", f"{APP_ID}.metainfo.xml")).getroot().find("releases/release")
        with gzip.open(self.path("share", "man", "man1", "velmo-desktop.1.gz"), "rt", encoding="utf-8") as page:
            header = shlex.split(page.readline())
        with gzip.open(self.path("share", "doc", "velmo-desktop", "changelog.gz"), "rt", encoding="utf-8") as log:
            heading = log.readline()
        self.assertRegex(newest.get("version"), r"^\d+\.\d+\.\d+$")
        self.assertEqual(header[4], f"velmo-desktop {newest.get('version')}")
        self.assertEqual(header[3], newest.get("date"))
        self.assertTrue(heading.startswith(f"velmo-desktop ({newest.get('version')}) "), heading)

    def test_icons_of_every_size(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = self.path("share", "icons", "hicolor", f"{size}x{size}", "apps", f"{APP_ID}.png")
                self.assertEqual(png_size(path), (size, size))
        self.assertTrue(os.path.isfile(self.path("share", "icons", "hicolor", "scalable", "apps", f"{APP_ID}.svg")))

    def test_manual_page_renders_without_warnings(self):
        page = self.path("share", "man", "man1", "velmo-desktop.1.gz")
        with gzip.open(page) as compressed:
            self.assertIn(b".SH NAME", compressed.read())
        rendered = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                                  env={"PATH": "/usr/bin:/bin", "MANWIDTH": "80", "LANG": "C.UTF-8"})
        self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))
        self.assertIn("velmo-desktop", rendered.stdout)

    def test_the_installed_program_finds_its_extension(self):
        # Without a display it gets as far as the toolkit: past the check
        # that stops a start without the extension.
        started = subprocess.run([self.path("bin", "velmo-desktop")], capture_output=True, text=True,
                                 env={"PATH": "/usr/bin:/bin", "HOME": self.prefix}, timeout=30)
        self.assertNotEqual(started.returncode, 0)
        self.assertIn("GTK could not be initialised", started.stderr)
        self.assertNotIn("extension", started.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build-dir", required=True)
    options, rest = parser.parse_known_args()
    BUILD_DIR = os.path.abspath(options.build_dir)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
