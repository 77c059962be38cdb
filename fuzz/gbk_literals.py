#!/usr/bin/env python3
"""Copies a C++ source file with its narrow literals spelt in code page 936.

Why a copy: the program's narrow literals are code page 936 bytes, which the
main build gets from gcc's -fexec-charset=CP936.  The fuzz targets need
clang (libFuzzer and its coverage counters exist only there), and clang
writes narrow literals only as UTF-8.  Rewriting the sources for good (UTF-8
literals converted at run time, or escapes in the sources themselves) would
change every file and the Windows build for the sake of the fuzz build, so
the fuzz build compiles copies in which every non-ASCII character of an
ordinary "..." or '...' literal is written as \\xHH escapes of its code page
936 bytes.  Those are the bytes gcc writes, so the copy means the same.

The copy is made by a C++ tokenizer, not by pattern matching: comments,
identifiers (non-ASCII ones too), pp-numbers with digit separators (0xFF'FF),
header names and literals with an encoding prefix (u8"", u"", U"", L"") are
copied as they are; a narrow raw literal R"d(...)d" holding non-ASCII text
becomes ordinary literals, one per source line.  The copy keeps every line
where it was and begins with a #line naming the original file, so compiler
messages, __FILE__ and the stack traces of findings point at the original.

Usage: gbk_literals.py SOURCE OUTPUT
"""
import os
import sys

ENCODING_PREFIXES = ("u8", "u", "U", "L")
RAW_PREFIXES = ("R", "u8R", "uR", "UR", "LR")
DIGITS = "0123456789"
HEX_DIGITS = DIGITS + "abcdefABCDEF"


class ConversionError(Exception):
    """A source that cannot be copied faithfully; the text says where."""


def is_ident_start(ch):
    return not ch.isascii() or ch.isalpha() or ch in "_$"


def is_ident_char(ch):
    return is_ident_start(ch) or ch in DIGITS


def gbk_bytes(ch):
    """The code page 936 bytes of one character, as gcc's iconv writes them."""
    if ch == "\u20ac":  # the euro sign is 0x80 in code page 936, but not in Python's gbk
        return b"\x80"
    return ch.encode("gbk")


class Converter:
    def __init__(self, text, name="<source>"):
        self.src = text
        self.name = name
        self.out = []

    def line_of(self, pos):
        return self.src.count("\n", 0, pos) + 1

    def fail(self, pos, what):
        raise ConversionError("%s:%d: %s" % (self.name, self.line_of(pos), what))

    # Escapes the characters of an ordinary literal's body.  `body` is the
    # text between the quotes with its own escapes as written.
    def escape(self, body, start, quote):
        out = []
        pending_hex = False  # the last thing written was one of our \xHH escapes
        i = 0
        while i < len(body):
            ch = body[i]
            if ch == "\\" and i + 1 < len(body):
                # An escape of the source's own goes as it is.
                out.append(body[i:i + 2])
                pending_hex = False
                i += 2
                continue
            if ch.isascii():
                if pending_hex and ch in HEX_DIGITS:
                    # It would join the escape before it: end the literal and
                    # start another, which the compiler puts together again.
                    if quote == "'":
                        self.fail(start, "a hex digit follows a non-ASCII character in a character literal")
                    out.append('""')
                out.append(ch)
                pending_hex = False
            else:
                try:
                    encoded = gbk_bytes(ch)
                except UnicodeEncodeError:
                    self.fail(start, "U+%04X in a narrow literal has no code page 936 form" % ord(ch))
                out.extend("\\x%02X" % b for b in encoded)
                pending_hex = True
            i += 1
        return "".join(out)

    # The end (just past the closing quote) of the quoted literal opening at
    # `i`, or None when the line ends first.
    def quoted_end(self, i):
        quote, src, j = self.src[i], self.src, i + 1
        while j < len(src):
            if src[j] == "\\":
                j += 2
            elif src[j] == "\n":
                return None
            elif src[j] == quote:
                return j + 1
            else:
                j += 1
        return None

    def ordinary_literal(self, i):
        end = self.quoted_end(i)
        if end is None:
            # A lone quote (an apostrophe in #error text or in a skipped
            # block) is one character to the preprocessor; the compiler judges it.
            self.out.append(self.src[i])
            return i + 1
        quote = self.src[i]
        self.out.append(quote + self.escape(self.src[i + 1:end - 1], i, quote) + quote)
        return end

    # A literal with an encoding prefix (from `start`; its quote at `i`):
    # not narrow, so copied as it is.
    def prefixed_literal(self, start, i):
        end = self.quoted_end(i)
        end = i + 1 if end is None else end
        self.out.append(self.src[start:end])
        return end

    # A raw literal, its prefix from `start` and its quote at `i`.
    def raw_literal(self, start, i, narrow):
        src = self.src
        open_paren = src.find("(", i + 1)
        delimiter = src[i + 1:open_paren] if open_paren >= 0 else ""
        if open_paren < 0 or len(delimiter) > 16 or any(c in delimiter for c in ' ()\\\t\v\f\n"'):
            self.fail(i, "a raw literal without a valid delimiter")
        close = src.find(")" + delimiter + '"', open_paren + 1)
        if close < 0:
            self.fail(i, "a raw literal that does not end")
        end = close + len(delimiter) + 2
        body = src[open_paren + 1:close]
        if not narrow or body.isascii():
            self.out.append(src[start:end])
            return end
        # Ordinary literals, one per line of the raw text, so that the lines
        # after it stay where they were.
        lines = body.split("\n")
        pieces = []
        for n, line in enumerate(lines):
            if line.endswith("\r"):  # a CR LF line end is one new-line in the literal
                line = line[:-1]
            plain = line.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t")
            if n + 1 < len(lines):
                plain += "\\n"
            pieces.append('"' + self.escape(plain, i, '"') + '"')
        self.out.append("\n".join(pieces))
        return end

    # A header name after #include: copied whole, whatever it holds.
    def header_name_end(self, i):
        line_start = self.src.rfind("\n", 0, i) + 1
        before = self.src[line_start:i].split()
        directive = "".join(before)
        if directive not in ("#include", "#include_next", "#import"):
            return None
        closer = ">" if self.src[i] == "<" else '"'
        end = self.src.find(closer, i + 1)
        newline = self.src.find("\n", i)
        if end < 0 or (0 <= newline < end):
            return None
        return end + 1

    def convert(self):
        src, n, i = self.src, len(self.src), 0
        while i < n:
            ch = src[i]
            if src.startswith("//", i):
                j = i
                while True:  # a line comment goes on past a line splice
                    j = src.find("\n", j)
                    if j < 0:
                        j = n
                        break
                    if j > 0 and src[j - 1] == "\\":
                        j += 1
                        continue
                    break
                self.out.append(src[i:j])
                i = j
            elif src.startswith("/*", i):
                j = src.find("*/", i + 2)
                if j < 0:
                    self.fail(i, "a comment that does not end")
                self.out.append(src[i:j + 2])
                i = j + 2
            elif ch in DIGITS or (ch == "." and i + 1 < n and src[i + 1] in DIGITS):
                # A pp-number: digits, letters, dots, exponents with their
                # sign and digit separators ('), all one token.
                j = i + 1
                while j < n:
                    c = src[j]
                    if c in "eEpP" and j + 1 < n and src[j + 1] in "+-":
                        j += 2
                    elif c.isascii() and (c.isalnum() or c in "._"):
                        j += 1
                    elif c == "'" and j + 1 < n and src[j + 1].isascii() and (src[j + 1].isalnum() or src[j + 1] == "_"):
                        j += 2
                    else:
                        break
                self.out.append(src[i:j])
                i = j
            elif is_ident_start(ch):
                j = i + 1
                while j < n and is_ident_char(src[j]):
                    j += 1
                word = src[i:j]
                if j < n and src[j] == '"' and word in RAW_PREFIXES:
                    i = self.raw_literal(i, j, narrow=(word == "R"))
                elif j < n and src[j] in "\"'" and word in ENCODING_PREFIXES:
                    i = self.prefixed_literal(i, j)
                else:
                    self.out.append(word)
                    i = j
            elif ch in "<\"":
                end = self.header_name_end(i)
                if end is not None:
                    self.out.append(src[i:end])
                    i = end
                elif ch == '"':
                    i = self.ordinary_literal(i)
                else:
                    self.out.append(ch)
                    i += 1
            elif ch == "'":
                i = self.ordinary_literal(i)
            else:
                self.out.append(ch)
                i += 1
        result = "".join(self.out)
        if result.count("\n") != src.count("\n"):
            raise ConversionError("%s: the copy would move lines (a bug of this converter)" % self.name)
        return result


def convert(text, name="<source>"):
    """The text with its narrow literals escaped; lines stay where they were."""
    return Converter(text, name).convert()


def line_directive(path):
    quoted = path.replace("\\", "\\\\").replace('"', '\\"')
    return '#line 1 "%s"\n' % quoted


def convert_file(source, output):
    source = os.path.abspath(source)
    try:
        with open(source, "rb") as f:
            text = f.read().decode("utf-8")
    except UnicodeDecodeError as e:
        raise ConversionError("%s: not UTF-8 (byte %d)" % (source, e.start))
    converted = line_directive(source) + convert(text, source)
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    # Written whole under another name first: a build stopped halfway leaves
    # no cut copy that looks up to date.
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="") as f:
        f.write(converted)
    os.replace(temporary, output)


def main(argv):
    if len(argv) != 3:
        print("usage: gbk_literals.py SOURCE OUTPUT", file=sys.stderr)
        return 2
    try:
        convert_file(argv[1], argv[2])
    except ConversionError as e:
        print("gbk_literals.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
