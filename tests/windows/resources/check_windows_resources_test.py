#!/usr/bin/env python3
"""The resource check against a good executable, one without resources, and
copies of the good one with a single value altered in place: each alteration
must be reported, and the good executable must pass.

    check_windows_resources_test.py GOOD_EXE BARE_EXE
"""
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
import check_windows_resources as checker  # noqa: E402

GOOD, BARE = None, None


def utf16(text):
    return text.encode("utf-16-le")


def replace(rtype, old, new):
    """Replaces the one occurrence of old inside the resources of rtype (same length)."""
    assert len(old) == len(new), (old, new)

    def mutate(pe, data):
        hits = [r.offset + i for r in pe.find(rtype)
                for i in range(r.size) if data[r.offset + i:r.offset + i + len(old)] == old]
        assert len(hits) == 1, f"{old!r} occurs {len(hits)} times"
        data[hits[0]:hits[0] + len(old)] = new
    return mutate


def put(locate, fmt, value):
    def mutate(pe, data):
        struct.pack_into(fmt, data, locate(pe, data), value)
    return mutate


def fixed_info(field):
    """Offset of a field of VS_FIXEDFILEINFO, found by its signature."""
    def locate(pe, data):
        [res] = pe.find(checker.RT_VERSION)
        return data.index(b"\xbd\x04\xef\xfe", res.offset) + field
    return locate


def resource_at(rtype, name, at):
    return lambda pe, data: pe.find(rtype, name)[0].offset + at


M, V = checker.RT_MANIFEST, checker.RT_VERSION
MAJOR, MINOR, PATCH, _ = checker.FIXED_VERSION
FILE_VERSION = checker.STRINGS["FileVersion"]
CASES = [
    ("console subsystem", put(lambda pe, _: pe.subsystem_offset, "<H", 3), ["subsystem is 3"]),
    ("Windows 8.1 left out", replace(M, b"1f676c76", b"1f676c77"),
     ["supportedOS Windows 8.1 {1f676c76", "unexpected supportedOS {1f676c77"]),
    ("dpiAware in the 2016 namespace", replace(M, b"SMI/2005/", b"SMI/2016/"),
     ["dpiAware (http://schemas.microsoft.com/SMI/2005/WindowsSettings) is absent"]),
    ("per-monitor v1 awareness", replace(M, b"permonitorv2,system", b"permonitor,system  "),
     ["dpiAwareness", "['permonitor,system']"]),
    ("asInvoker", replace(M, b'"highestAvailable"', b'"asInvoker"       '), ["level is 'asInvoker'"]),
    ("uiAccess granted", replace(M, b'uiAccess="false"', b'uiAccess="true" '), ["uiAccess is 'true'"]),
    ("old common controls", replace(M, b'"6.0.0.0"', b'"5.8.2.0"'), ["Common-Controls version is '5.8.2.0'"]),
    ("another publisher's token", replace(M, b"6595b64144ccf1df", b"6595b64144ccf1d0"),
     ["publicKeyToken is '6595b64144ccf1d0'"]),
    ("malformed manifest", replace(M, b"</assembly>", b"</assembla>"), ["manifest: not well-formed XML"]),
    ("FILEVERSION revision 1", put(fixed_info(12), "<I", PATCH << 16 | 1),
     [f"FILEVERSION is {(MAJOR, MINOR, PATCH, 1)}"]),
    ("PRODUCTVERSION major + 1", put(fixed_info(16), "<I", (MAJOR + 1) << 16 | MINOR),
     [f"PRODUCTVERSION is {(MAJOR + 1, MINOR, PATCH, 0)}"]),
    ("FileVersion string", replace(V, utf16(FILE_VERSION), utf16(FILE_VERSION[:-1] + "9")),
     [f"FileVersion is '{FILE_VERSION[:-1]}9'"]),
    ("ProductName missing", replace(V, utf16("ProductName"), utf16("ProductNamx")), ["ProductName is None"]),
    ("Russian translation", replace(V, b"\x09\x04\xb0\x04", b"\x19\x04\xb0\x04"),
     ["Translation is [('0x419', 1200)]"]),
    ("group entry resized", put(resource_at(checker.RT_GROUP_ICON, 1, 6), "<B", 20),
     ["group entry 0 says 20x16", "sizes [20, 32, 48, 64, 256]"]),
    ("group of four", put(resource_at(checker.RT_GROUP_ICON, 1, 4), "<H", 4), ["malformed icon group"]),
    ("256 px image drawn at 128", put(resource_at(checker.RT_ICON, 5, 16), ">I", 128),
     ["says 256x256", "is (128, 256)"]),
]


class CheckTest(unittest.TestCase):
    def setUp(self):
        with open(GOOD, "rb") as f:
            self.good = f.read()

    def test_good_executable_passes(self):
        self.assertEqual(checker.check(self.good), [])

    def test_executable_without_resources_fails_on_each_part(self):
        with open(BARE, "rb") as f:
            problems = "\n".join(checker.check(f.read()))
        for fragment in ["subsystem is 3", "0 RT_MANIFEST resources", "0 version resources",
                         "icon groups []"]:
            self.assertIn(fragment, problems)

    def test_each_alteration_is_reported(self):
        for name, mutate, fragments in CASES:
            with self.subTest(name):
                data = bytearray(self.good)
                mutate(checker.Pe(self.good), data)
                problems = "\n".join(checker.check(bytes(data)))
                for fragment in fragments:
                    self.assertIn(fragment, problems)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(f"usage: {sys.argv[0]} GOOD_EXE BARE_EXE")
    GOOD, BARE = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
