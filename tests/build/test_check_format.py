"""The layout check that scripts/test.sh runs first: it fails on a C or C++
file that .clang-format would lay out otherwise, names it and says how to
fix it, leaves test data alone, and finds the files both in a checkout and
in an unpacked tarball.

    /usr/bin/python3 -B tests/build/test_check_format.py

Each case copies the script and .clang-format into a small tree of its own."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

LAID_OUT = "int answer()\n{\n    return 42;\n}\n"
MISLAID = "int  answer ( ) {return 42;}\n"


class CheckFormat(unittest.TestCase):
    def make_tree(self, files, checkout):
        tree = tempfile.mkdtemp(prefix="check-format-")
        self.addCleanup(shutil.rmtree, tree, ignore_errors=True)
        os.makedirs(os.path.join(tree, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", "check-format.sh"), os.path.join(tree, "scripts"))
        shutil.copy(os.path.join(ROOT, ".clang-format"), tree)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as out:
                out.write(text)
        if checkout:
            git = ["git", "-C", tree, "-c", "user.name=t", "-c", "user.email=t@t"]
            subprocess.run(git[:3] + ["init", "-q"], check=True)
            subprocess.run(git + ["add", "."], check=True)
            subprocess.run(git + ["commit", "-q", "-m", "tree"], check=True)
        return tree

    def check(self, tree, *args):
        return subprocess.run([os.path.join(tree, "scripts", "check-format.sh"), *args],
                              capture_output=True, text=True)

    def test_a_mislaid_file_fails_with_its_name_and_the_fix(self):
        files = {
            "src/good.cpp": LAID_OUT,
            "src/room/bad.h": MISLAID,
            "tests/two words.cpp": MISLAID,
            # Test data and fuzz seeds are never laid out.
            "tests/url/data/fixture.cpp": MISLAID,
            "fuzz/corpus/seed.c": MISLAID,
            # Neither are files outside the code's folders, or other kinds.
            "resources/page.cpp": MISLAID,
            "src/notes.txt": MISLAID,
        }
        for checkout in (True, False):
            with self.subTest(checkout=checkout):
                tree = self.make_tree(files, checkout)
                result = self.check(tree)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("2 of 3 C and C++ files do not match", result.stderr)
                listed = [line.strip() for line in result.stderr.splitlines() if line.startswith("  ")]
                self.assertEqual(listed, ["src/room/bad.h", "tests/two words.cpp"])
                self.assertIn(r"-i src/room/bad.h tests/two\ words.cpp", result.stderr)

                fixed = self.check(tree, "--fix")
                self.assertEqual(fixed.returncode, 0, fixed.stderr)
                self.assertEqual(self.check(tree).returncode, 0)
                with open(os.path.join(tree, "tests/url/data/fixture.cpp")) as data:
                    self.assertEqual(data.read(), MISLAID)

    def test_a_new_file_is_checked_before_it_is_committed(self):
        tree = self.make_tree({"src/good.cpp": LAID_OUT}, checkout=True)
        self.assertEqual(self.check(tree).returncode, 0)
        with open(os.path.join(tree, "src/new.cpp"), "w") as out:
            out.write(MISLAID)
        result = self.check(tree)
        self.assertEqual(result.returncode, 1)
        self.assertIn("  src/new.cpp\n", result.stderr)

    def test_a_tree_without_sources_or_style_is_an_error_not_a_pass(self):
        for files, expected in (({"src/notes.txt": "x\n"}, "no C or C++ file found"),
                                ({"src/good.cpp": LAID_OUT, ".clang-format": "ColumnLimit: [\n"},
                                 ".clang-format is missing or not one that")):
            with self.subTest(expected=expected):
                tree = self.make_tree(files, checkout=False)
                result = self.check(tree)
                self.assertEqual(result.returncode, 1)
                self.assertIn(expected, result.stderr)


if __name__ == "__main__":
    unittest.main()
