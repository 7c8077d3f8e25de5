"""The README against the program and the tree: each `corvane SUB` heading's
synopsis names every option `corvane SUB --help` lists, and every file of the
tree a command in the README reads (samples, layouts, scenarios, scripts) is
there, so a clone alone runs what the README shows.

Usage: readme_test.py PATH_TO_corvane
"""
import os
import re
import subprocess
import sys
import unittest

CORVANE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/corvane"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
    README = f.read()


def help_options(subcommand):
    """Each option's names as --help lists them: ("-o", "--output"), ("", "--panel")."""
    text = subprocess.run([CORVANE, subcommand, "--help"], capture_output=True, text=True, check=True).stdout
    return [m for m in re.findall(r"^\s+(?:(-\w),)?(--[\w-]+)", text, re.M) if m[1] != "--help"]


class ReadmeTest(unittest.TestCase):
    def test_each_synopsis_names_every_option_of_its_help(self):
        headings = re.findall(r"^### `corvane (\w+)([^`]*)`", README, re.M)
        self.assertGreaterEqual(len(headings), 6)
        for subcommand, synopsis in headings:
            with self.subTest(subcommand=subcommand):
                named = set(re.findall(r"(?<![\w-])--?[\w-]+", synopsis))
                self.assertEqual([long for short, long in help_options(subcommand)
                                  if long not in named and short not in named], [])

    def test_the_files_the_commands_read_are_in_the_tree(self):
        blocks = "\n".join(re.findall(r"```sh\n(.*?)```", README, re.S))
        paths = set(re.findall(r"(?<![\w/.-])((?:samples|panels|scenarios|scripts|docs)/[\w./-]+\.\w+)", blocks + README))
        self.assertIn("docs/panel.png", paths)
        self.assertIn("samples/g1000_sr22t_LFQA-LFAQ_2022-04-17.csv", paths)
        placeholder = lambda path: os.path.splitext(os.path.basename(path))[0].isupper()  # scenarios/NAME.scn
        missing = sorted(p for p in paths if not placeholder(p) and not os.path.exists(os.path.join(ROOT, p)))
        self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main()
