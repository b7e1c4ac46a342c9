#!/usr/bin/env python3
"""scripts/check-packages against the real checkout with one package left out of its list, and against
small checkouts that use what no package gives. Each case names what the check must say."""
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
CHECK = os.path.join(TOP, 'scripts', 'check-packages')
PACKAGES = os.path.join(TOP, 'scripts', 'packages')


def check(*args):
    run = subprocess.run([sys.executable, CHECK, *args], capture_output=True, text=True)
    return run.returncode, run.stderr


def listed_without(folder, package):
    with open(PACKAGES, encoding='utf-8') as f:
        lines = [l for l in f if l.split('#')[0].strip() != package]
    path = os.path.join(folder, 'packages')
    with open(path, 'w', encoding='utf-8') as f:
        f.writelines(lines)
    return path


class TheRealCheckout(unittest.TestCase):
    def test_the_list_as_it_stands_is_complete(self):
        status, said = check(TOP)
        self.assertEqual(status, 0, said)

    def test_a_package_left_out_is_named_with_what_needs_it(self):
        cases = [  # package left out, what the check must name
            ('libfftw3-dev', 'pkg-config module fftw3'),
            ('espeak-ng', 'program espeak-ng'),
            ('sox', 'program soxi'),
            ('chrony', 'program /usr/sbin/chronyd'),
            ('zbar-tools', 'program zbarimg'),
            ('xvfb', 'program Xvfb'),
            ('libbenchmark-dev', 'CMake package benchmark'),
            ('qml6-module-qttest', 'QML module QtTest'),
            ('qml6-module-qtquick-templates', 'QML module QtQuick.Templates'),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for package, named in cases:
                with self.subTest(package=package):
                    status, said = check(TOP, '--packages', listed_without(folder, package))
                    self.assertEqual(status, 1, said)
                    self.assertIn(named, said)
                    self.assertIn(package, said)

    def test_a_group_counts_only_its_own_packages(self):
        # The window's group holds no test tool: the tests' programs are missing from it.
        status, said = check(TOP, '--groups', 'run')
        self.assertEqual(status, 1)
        self.assertIn('program ffmpeg', said)
        self.assertNotIn('fftw3', said)


class ASmallCheckout(unittest.TestCase):
    def checkout(self, files):
        folder = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ['rm', '-rf', folder])
        for name, text in files.items():
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
        os.makedirs(os.path.join(folder, 'scripts'), exist_ok=True)
        with open(os.path.join(folder, 'scripts', 'packages'), 'w', encoding='utf-8') as f:
            f.write('# == run\ng++\n')
        subprocess.run(['git', 'init', '-q', folder], check=True)
        subprocess.run(['git', '-C', folder, 'add', '-A'], check=True)
        return folder

    def test_what_the_machine_lacks_is_named(self):
        folder = self.checkout({
            'CMakeLists.txt': 'pkg_check_modules(NOPE REQUIRED IMPORTED_TARGET no-such-module-here)\n',
            'tests/make.sh': '#!/usr/bin/env bash\nset -e\nno-such-program-here --flag "$1" | head -n 1\n',
            # Split, or the check would read this file's own text as a command it starts.
            'tests/run.cpp': 'int main() { return popen(' + '"other-missing-program -v", "r") != nullptr; }\n',
        })
        status, said = check(folder)
        self.assertEqual(status, 1, said)
        self.assertIn('pkg-config module no-such-module-here (CMakeLists.txt) is not installed', said)
        self.assertIn('program no-such-program-here (tests/make.sh:3) is not installed', said)
        self.assertIn('program other-missing-program (tests/run.cpp:1) is not installed', said)

    def test_words_that_are_not_commands_are_left_alone(self):
        folder = self.checkout({
            'scripts/go': '#!/usr/bin/env bash\n'
                          'say() { echo "$@"; }\n'
                          'say hello  # a function of the script\n'
                          'frames=(one two)\n'
                          'for ((r = 0; r < 3; r++)); do :; done\n'
                          'awk \'\n  { sub(/x/, "") }\n\' /dev/null\n'
                          'command -v no-such-optional-tool >/dev/null && no-such-optional-tool || true\n'
                          'cat <<EOF\nno-such-program-in-a-here-document\nEOF\n',
            'tests/table.cpp': 'const char* rows[][2] = {{"nothing", "here"}};\n',
        })
        status, said = check(folder)
        self.assertEqual(status, 0, said)


if __name__ == '__main__':
    unittest.main()
