#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets from the examples and the tests' descriptions.

The string literals of the tests of tests/engine/compiler, tests/engine/model (with its libraries'
tests), tests/engine/solvers, tests/engine/driver, tests/engine/analyses and tests/e2e, and of the targets' sources (adjacent literals joined) that look like descriptions
become seeds of decode_description; a subsection on its own is also wrapped into a whole description,
and network statements on their own (the tests' fixtures add the rest) into a network. Literals that look like the files a description names (table
files, SPICE libraries, conversion files, model libraries) become seeds of decode_files, behind the
byte that chooses the file (see decode_files.cpp). Seeds are named "seed-" + a hash of their bytes;
the script replaces the seed files it wrote before and leaves any other file of the corpus alone.

Usage: fuzz/extract_seeds.py   (from anywhere)
"""
import hashlib
import pathlib
import re

TOP = pathlib.Path(__file__).resolve().parent.parent
CORPUS = TOP / "fuzz" / "corpus"
SOURCES = (sorted(TOP.glob("tests/engine/compiler/*_test.cpp")) + sorted(TOP.glob("tests/engine/model/**/*_test.cpp")) +
           sorted(TOP.glob("tests/engine/sparse/*_test.cpp")) + sorted(TOP.glob("tests/engine/solvers/*_test.cpp")) +
           sorted(TOP.glob("tests/engine/driver/*_test.cpp")) +
           sorted(TOP.glob("tests/engine/analyses/*_test.cpp")) + sorted(TOP.glob("tests/e2e/*_test.cpp")))

# The first byte of a decode_files input: the index of the case in decode_files.cpp.
(TABLE_FILE, SPICE_X1, SPICE_MODELS, CONVERSION, MODEL_LIBRARY, INCLUDE_FILE, LIBRARY_FILE, MATRIX_FILE,
 SPICE_DEFINED) = range(9)

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "a": "\a", "v": "\v", "f": "\f",
           "b": "\b", "?": "?"}


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        n = text[i + 1]
        if n in ESCAPES:
            out += ESCAPES[n].encode()
            i += 2
        elif n == "x":
            m = re.match(r"[0-9a-fA-F]+", text[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif n in "01234567":
            m = re.match(r"[0-7]{1,3}", text[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out += n.encode()
            i += 2
    return bytes(out)


def literals(source):
    """The string literals of a C++ source, adjacent ones joined (raw strings are not used there)."""
    text = source.read_text(encoding="utf-8")
    # Line comments could hold quotes: drop them first.
    text = re.sub(r"//[^\n]*", "", text)
    result = []
    last_end = None
    for m in LITERAL.finditer(text):
        value = unescape(m.group(1))
        if last_end is not None and text[last_end:m.start()].strip() == "" and result:
            result[-1] += value
        else:
            result.append(value)
        last_end = m.end()
    return result


NETWORK = b"$NET:\nR1(A,0)=1;\nEND;\n"


def description_seeds(text):
    seeds = []
    if b"$$" in text:
        seeds.append(text)
    elif re.match(rb"\s*\$[A-Z]{3}", text):
        seeds.append(b"$$DES\n" + text + (b"\n" if not text.endswith(b"\n") else b"") + NETWORK + b"$$STOP\n")
    elif b"$" not in text and re.fullmatch(rb"[^;]*[=(][^;]*;(.|\n)*", text) and text.rstrip().endswith(b";"):
        seeds.append(b"$$DES\n$NET:\n" + text + b"\nEND;\n$$STOP\n")
    return seeds


def file_seeds(text):
    seeds = []
    lines = [l for l in text.split(b"\n") if l.strip()]
    if not lines or len(text) < 4:
        return seeds
    if b"spice_type" in text:
        seeds.append(bytes([CONVERSION]) + text)
    elif b".subckt" in text or b".model" in text:
        seeds += [bytes([SPICE_X1]) + text, bytes([SPICE_MODELS]) + text, bytes([SPICE_DEFINED]) + text]
    elif b"$MOD:" in text and b"$$" not in text:
        seeds += [bytes([MODEL_LIBRARY]) + text, bytes([LIBRARY_FILE]) + text]
    elif all(re.fullmatch(rb"[\s0-9.,eE+\-#a-z]*", l) for l in lines) and re.search(rb"[0-9]", text) and b"\n" in text:
        seeds += [bytes([TABLE_FILE]) + text, bytes([MATRIX_FILE]) + text]
    elif re.match(rb"\s*\$[A-Z]{3}", text) and b"$$" not in text:
        seeds.append(bytes([LIBRARY_FILE]) + text)
    elif re.fullmatch(rb"(\s*[A-Z][A-Z0-9]*\([^;\n]*\)=[^;\n]*;)+\s*", text):
        seeds.append(bytes([INCLUDE_FILE]) + text)
    return seeds


def write(target, seeds):
    directory = CORPUS / target
    directory.mkdir(parents=True, exist_ok=True)
    for old in directory.glob("seed-*"):
        old.unlink()
    names = set()
    for seed in seeds:
        name = "seed-" + hashlib.sha1(seed).hexdigest()[:16]
        if name not in names:
            names.add(name)
            (directory / name).write_bytes(seed)
    return len(names)


def main():
    descriptions = [p.read_bytes() for p in sorted(TOP.glob("examples/*.trx"))]
    files = []
    # The targets' own files and descriptions too.
    for source in SOURCES + [TOP / "fuzz" / "fuzz_session.cpp", TOP / "fuzz" / "decode_files.cpp"]:
        for text in literals(source):
            descriptions += description_seeds(text)
            files += file_seeds(text)
    # Every case of decode_files with an empty file too.
    files += [bytes([k]) for k in range(SPICE_DEFINED + 1)]
    n = write("decode_description", descriptions)
    m = write("decode_files", files)
    print(f"decode_description: {n} seeds, decode_files: {m} seeds")


if __name__ == "__main__":
    main()
