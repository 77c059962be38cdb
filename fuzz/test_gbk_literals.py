#!/usr/bin/env python3
"""Tests of gbk_literals.py, the fuzz build's copier of sources.

Run by ctest (fuzz.gbk_literals) or alone: python3 fuzz/test_gbk_literals.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gbk_literals  # noqa: E402


class ConvertText(unittest.TestCase):
    def test_tokens(self):
        cases = [
            ("non-ASCII text in a string", 'f("中文");', r'f("\xD6\xD0\xCE\xC4");'),
            ("a hex digit after an escape starts a new literal", '"中a1"', r'"\xD6\xD0""a1"'),
            ("other text after an escape stays in it", '"中g"', r'"\xD6\xD0g"'),
            ("the euro sign is 0x80, as gcc writes it", '"€"', r'"\x80"'),
            ("escapes of the source stay", r'"\"中\\" "\x41中"', r'"\"\xD6\xD0\\" "\x41\xD6\xD0"'),
            ("character literals", "c == '中' || c == '\\''", r"c == '\xD6\xD0' || c == '\''"),
            ("digit separators are part of the number",
             "int a = 0xFF'FF, b = 1'000'000; auto s = \"中\";",
             "int a = 0xFF'FF, b = 1'000'000; auto s = \"\\xD6\\xD0\";"),
            ("separators in binary and float numbers", "0b1010'0101 + 1'0.5e+1'0; \"中\"",
             "0b1010'0101 + 1'0.5e+1'0; \"\\xD6\\xD0\""),
            ("an exponent sign is not an operator", "0x1p-3'0 \"中\"", "0x1p-3'0 \"\\xD6\\xD0\""),
            ("encoding prefixes keep their text", "u8\"中\" u\"中\" U'中' L\"中\" u8'a'",
             "u8\"中\" u\"中\" U'中' L\"中\" u8'a'"),
            ("an identifier that only ends like a prefix", "kL\"中\"", r'kL"\xD6\xD0"'),
            ("non-ASCII identifiers", "Control::编辑框_推送 = \"推\";", r'Control::编辑框_推送 = "\xCD\xC6";'),
            ("a user-defined suffix", '"中"sv', r'"\xD6\xD0"sv'),
            ("comments, apostrophes in them too", "// don't \"中\"\n/* it's '中' */ \"中\"",
             "// don't \"中\"\n/* it's '中' */ \"\\xD6\\xD0\""),
            ("a line comment goes on past a splice", "// a \\\n'中' \"中\"\n\"中\"",
             "// a \\\n'中' \"中\"\n\"\\xD6\\xD0\""),
            ("raw literals with a prefix stay", 'u8R"(中)" LR"x(中)x"', 'u8R"(中)" LR"x(中)x"'),
            ("a narrow raw literal without non-ASCII text stays", 'R"x(a\\b)"c)x"', 'R"x(a\\b)"c)x"'),
            ("a narrow raw literal becomes ordinary literals, line for line",
             'R"d(中\n"q" \\ a\tb\n)d"; x',
             '"\\xD6\\xD0\\n"\n"\\"q\\" \\\\ a\\tb\\n"\n""; x'),
            ("header names are no literals", '#include "中.h"\n# include <it\'s.h>\n"中"',
             '#include "中.h"\n# include <it\'s.h>\n"\\xD6\\xD0"'),
            ("a lone apostrophe ends at the line", "#error don't\n\"中\"", "#error don't\n\"\\xD6\\xD0\""),
            ("less-than is no header name elsewhere", 'a < b && c > "中"', 'a < b && c > "\\xD6\\xD0"'),
        ]
        for name, source, expected in cases:
            with self.subTest(name):
                self.assertEqual(gbk_literals.convert(source), expected)
                self.assertEqual(expected.count("\n"), source.count("\n"))

    def test_refusals_name_file_and_line(self):
        cases = [
            ("no code page 936 form", 'a;\n"x😀"', "f.cpp:2: U+1F600"),
            ("a literal the compiler could not put together", "\n\n'中a'", "f.cpp:3: a hex digit"),
            ("a comment that does not end", "x\n/* y", "f.cpp:2: a comment"),
            ("a raw literal that does not end", 'R"(中', "f.cpp:1: a raw literal"),
        ]
        for name, source, message in cases:
            with self.subTest(name):
                with self.assertRaises(gbk_literals.ConversionError) as raised:
                    gbk_literals.convert(source, "f.cpp")
                self.assertTrue(str(raised.exception).startswith(message), str(raised.exception))


class ConvertFile(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gbk-literals-")
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, name, text, encoding="utf-8"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(text.encode(encoding))
        return path

    def test_copy_names_the_original_and_keeps_its_lines(self):
        source = self.write('a "b" \\c.cpp', 'x\r\n"中"\n')
        output = os.path.join(self.dir, "out", "a.cpp")
        self.assertEqual(gbk_literals.main(["gbk_literals.py", source, output]), 0)
        with open(output, "rb") as f:
            copy = f.read().decode("utf-8")
        quoted = source.replace("\\", "\\\\").replace('"', '\\"')
        self.assertEqual(copy, '#line 1 "%s"\nx\r\n"\\xD6\\xD0"\n' % quoted)
        self.assertEqual(os.listdir(os.path.dirname(output)), ["a.cpp"], "no temporary file is left")

    def test_bad_sources_fail_without_a_copy(self):
        cases = [
            ("not UTF-8", "\"中\"".encode("gbk"), "not UTF-8"),
            ("no code page 936 form", '"😀"'.encode("utf-8"), "U+1F600"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                source = os.path.join(self.dir, "bad.cpp")
                with open(source, "wb") as f:
                    f.write(data)
                output = os.path.join(self.dir, "bad-copy.cpp")
                with self.assertRaises(gbk_literals.ConversionError) as raised:
                    gbk_literals.convert_file(source, output)
                self.assertIn(message, str(raised.exception))
                self.assertIn(source, str(raised.exception))
                self.assertFalse(os.path.exists(output))


# Every kind of literal the converter changes or leaves, printed byte by byte,
# with where each line is; compiled from the original by gcc in code page 936
# and from the copy by clang (gcc when clang is missing) as UTF-8, both
# programs must print the same.
FIXTURE = r'''#include <cstdio>
#include <cstring>
#include <cwchar>

template <typename Char>
static void Show(int n, const Char* s, size_t size) {
    std::printf("%d:", n);
    for (size_t i = 0; i < size; ++i) std::printf(" %02X", static_cast<unsigned char>(s[i]));
    std::printf("\n");
}
#define SHOW(n, s) Show(n, s, sizeof(s) - 1)

int main() {
    int separated = 0xFF'FF; // it's a comment with 中 and "quotes"
    SHOW(1, "中文");
    SHOW(2, "中a1" "字g");
    SHOW(3, "\x41中\"€\\");
    SHOW(4, R"d(中
"q" \ 文)d");
    SHOW(5, u8"中");
    char c = 'x', q = '\'';
    std::printf("6: %d %d %d %d\n", separated, 1'000, c, q);
    std::printf("7: %d %d\n", static_cast<int>(wcslen(L"中文")), static_cast<int>(L"中"[0]));
    std::printf("8: %s:%d\n", __FILE__, __LINE__);
}
'''


def compiler(*names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


@unittest.skipUnless(compiler("g++"), "g++ is needed for the reference build")
class SameBytesAsTheMainBuild(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gbk-literals-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.gcc = compiler("g++")
        self.clang = compiler("clang++") or self.gcc

    def build_and_run(self, cxx, source, flags):
        exe = source + ".exe"
        built = subprocess.run([cxx, "-std=c++20", *flags, source, "-o", exe], capture_output=True)
        self.assertEqual(built.returncode, 0, built.stderr.decode("utf-8", "replace"))
        return subprocess.run([exe], check=True, capture_output=True).stdout.decode("ascii")

    def test_literals_and_lines(self):
        original = os.path.join(self.dir, "literals.cpp")
        with open(original, "w", encoding="utf-8") as f:
            f.write(FIXTURE)
        copy = os.path.join(self.dir, "copy", "literals.cpp")
        gbk_literals.convert_file(original, copy)

        expected = self.build_and_run(self.gcc, original, ["-fexec-charset=CP936"])
        self.assertIn("1: D6 D0 CE C4\n", expected, "the reference build is in code page 936")
        self.assertIn("8: %s:%d\n" % (original, FIXTURE.splitlines().index(
            '    std::printf("8: %s:%d\\n", __FILE__, __LINE__);') + 1), expected)
        self.assertEqual(self.build_and_run(self.clang, copy, []), expected)

    def test_messages_point_at_the_original(self):
        original = os.path.join(self.dir, "broken.cpp")
        with open(original, "w", encoding="utf-8") as f:
            f.write('const char* a = "中";\nconst char* b = R"(\n中)";\nint c = "文";\n')
        copy = os.path.join(self.dir, "copy", "broken.cpp")
        gbk_literals.convert_file(original, copy)
        run = subprocess.run([self.clang, "-std=c++20", "-fsyntax-only", copy], capture_output=True)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("%s:4:" % original, run.stderr.decode("utf-8", "replace"))


if __name__ == "__main__":
    unittest.main()
