#!/usr/bin/env python3
"""Checks the resources of a built tarnholt-launcher.exe: a graphical
subsystem, the application manifest, the version block and the icon group.

    check_windows_resources.py EXE

Prints one line per mismatch and exits 1 if there is any, 0 otherwise. The PE
file is read with the standard library alone (PE/COFF resource directory,
VS_VERSIONINFO, GRPICONDIR), so the check needs no Windows tools.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
IMAGE_FILE_MACHINE_AMD64 = 0x8664
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
VFT_APP = 1

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V2 = "urn:schemas-microsoft-com:asm.v2"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT_V1 = "urn:schemas-microsoft-com:compatibility.v1"
WS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"

SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
COMMON_CONTROLS = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "*",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}
# The product version every program and package takes: VERSION at the top of the tree.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "VERSION")) as _f:
    PRODUCT_VERSION = _f.readline().strip()
FIXED_VERSION = tuple(int(n) for n in PRODUCT_VERSION.split(".")) + (0,)
STRING_TABLE = "040904b0"
STRINGS = {
    "FileVersion": PRODUCT_VERSION + ".0",
    "ProductVersion": PRODUCT_VERSION,
    "FileDescription": "Tarnholt Launcher",
    "ProductName": "Tarnholt Launcher",
    "OriginalFilename": "tarnholt-launcher.exe",
}
TRANSLATION = [(0x409, 1200)]
ICON_ID = 1
ICON_SIZES = [16, 32, 48, 64, 256]


class PeError(Exception):
    pass


class Resource:
    def __init__(self, rtype, name, lang, offset, size):
        self.rtype, self.name, self.lang = rtype, name, lang
        self.offset, self.size = offset, size  # file offset and length of the data


class Pe:
    """The few parts of a PE file the check needs."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise PeError("not a PE file (no MZ header)")
        pe = self._u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise PeError("not a PE file (no PE signature)")
        self.machine, sections, _, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        magic = self._u16(opt)
        if magic not in (0x10B, 0x20B):
            raise PeError(f"unknown optional header magic {magic:#x}")
        self.subsystem_offset = opt + 68
        self.subsystem = self._u16(self.subsystem_offset)
        dirs = opt + (112 if magic == 0x20B else 96)
        count = self._u32(dirs - 4)
        rsrc_rva = self._u32(dirs + 16) if count > 2 else 0
        self.sections = [struct.unpack_from("<IIII", data, opt + opt_size + 40 * i + 8)
                         for i in range(sections)]  # (virtual size, rva, raw size, raw offset)
        self.resources = self._resources(rsrc_rva) if rsrc_rva else []

    def _u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def _u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def _offset(self, rva):
        for vsize, va, rsize, raw in self.sections:
            if va <= rva < va + max(vsize, rsize):
                return raw + rva - va
        raise PeError(f"RVA {rva:#x} lies in no section")

    def _resources(self, rva):
        base = self._offset(rva)
        found = []

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                if name & 0x80000000:  # a string name: length-prefixed UTF-16
                    s = base + (name & 0x7FFFFFFF)
                    n = self._u16(s)
                    name = self.data[s + 2:s + 2 + 2 * n].decode("utf-16-le")
                yield name, target

        for rtype, t in entries(base):
            for name, n in entries(base + (t & 0x7FFFFFFF)):
                for lang, leaf in entries(base + (n & 0x7FFFFFFF)):
                    data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    found.append(Resource(rtype, name, lang, self._offset(data_rva), size))
        return found

    def find(self, rtype, name=None):
        return [r for r in self.resources if r.rtype == rtype and (name is None or r.name == name)]

    def bytes_of(self, res):
        return self.data[res.offset:res.offset + res.size]


def check_manifest(xml):
    try:
        root = ET.fromstring(xml)
    except ET.ParseError as e:
        return [f"manifest: not well-formed XML ({e})"]
    if root.tag != f"{{{ASM_V1}}}assembly" or root.get("manifestVersion") != "1.0":
        return [f"manifest: root is {root.tag} manifestVersion={root.get('manifestVersion')!r}, "
                f"expected {{{ASM_V1}}}assembly manifestVersion='1.0'"]
    problems = []

    compat = f"{{{COMPAT_V1}}}compatibility/{{{COMPAT_V1}}}application/{{{COMPAT_V1}}}supportedOS"
    ids = [e.get("Id", "").lower() for e in root.findall(compat)]
    for guid, name in SUPPORTED_OS.items():
        if guid not in ids:
            problems.append(f"manifest: supportedOS {name} {guid} missing")
    for guid in ids:
        if guid not in SUPPORTED_OS:
            problems.append(f"manifest: unexpected supportedOS {guid}")

    settings = f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings"

    def setting(ns, tag, expected, normalise):
        found = root.findall(f"{settings}/{{{ns}}}{tag}")
        values = [normalise(e.text or "") for e in found]
        if values != [expected]:
            problems.append(f"manifest: {tag} ({ns}) is {values or 'absent'}, expected {expected!r}")

    setting(WS_2005, "dpiAware", "true", lambda v: v.strip().lower())
    setting(WS_2016, "dpiAwareness", "permonitorv2,system", lambda v: "".join(v.split()).lower())

    levels = [e for ns in (ASM_V2, ASM_V3) for e in root.findall(
        f"{{{ns}}}trustInfo/{{{ns}}}security/{{{ns}}}requestedPrivileges/{{{ns}}}requestedExecutionLevel")]
    if len(levels) != 1:
        problems.append(f"manifest: {len(levels)} requestedExecutionLevel elements, expected 1")
    else:
        for attr, expected in (("level", "highestAvailable"), ("uiAccess", "false")):
            if levels[0].get(attr) != expected:
                problems.append(f"manifest: requestedExecutionLevel {attr} is {levels[0].get(attr)!r}, "
                                f"expected {expected!r}")

    deps = [e for e in root.findall(
        f"{{{ASM_V1}}}dependency/{{{ASM_V1}}}dependentAssembly/{{{ASM_V1}}}assemblyIdentity")
        if e.get("name") == COMMON_CONTROLS["name"]]
    if len(deps) != 1:
        problems.append(f"manifest: {len(deps)} dependencies on {COMMON_CONTROLS['name']}, expected 1")
    else:
        for attr, expected in COMMON_CONTROLS.items():
            value = deps[0].get(attr)
            if (value or "").lower() != expected.lower():
                problems.append(f"manifest: {COMMON_CONTROLS['name']} {attr} is {value!r}, "
                                f"expected {expected!r}")
    return problems


def _version_nodes(data, at, end):
    """The VS_VERSIONINFO-style nodes between at and end: (key, value, children); a
    text value is a str, a binary one bytes."""
    nodes = []
    while at + 6 <= end:
        length, value_length, vtype = struct.unpack_from("<HHH", data, at)
        if length < 6 or at + length > end:
            raise PeError(f"version block node of length {length} at {at} overruns its parent")
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
            if key_end >= at + length:
                raise PeError(f"version block key at {at} has no end")
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        if vtype == 1 and value_length:  # a string: up to its NUL, whatever unit wValueLength counts
            value = data[value_at:at + length]
            value = value[:len(value) & ~1].decode("utf-16-le").split("\0")[0]
            children_at = at + length
        else:
            value = data[value_at:value_at + value_length]
            children_at = (value_at + value_length + 3) & ~3
        nodes.append((key, value, _version_nodes(data, children_at, at + length)))
        at = (at + length + 3) & ~3
    return nodes


def check_version(block):
    try:
        # The resource may be padded past the root node's own length.
        root_length = struct.unpack_from("<H", block)[0]
        [(key, fixed, children)] = _version_nodes(block, 0, min(len(block), root_length))
    except (PeError, ValueError, struct.error, UnicodeDecodeError) as e:
        return [f"version: unreadable block ({e})"]
    if key != "VS_VERSION_INFO" or len(fixed) != 52:
        return [f"version: root is {key!r} with {len(fixed)} bytes of fixed info"]
    problems = []
    sig, _, file_ms, file_ls, prod_ms, prod_ls, _, _, _, file_type = struct.unpack_from("<10I", fixed)
    if sig != 0xFEEF04BD:
        problems.append(f"version: fixed info signature {sig:#x}")
    for name, ms, ls in (("FILEVERSION", file_ms, file_ls), ("PRODUCTVERSION", prod_ms, prod_ls)):
        got = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        if got != FIXED_VERSION:
            problems.append(f"version: {name} is {got}, expected {FIXED_VERSION}")
    if file_type != VFT_APP:
        problems.append(f"version: FILETYPE is {file_type}, expected VFT_APP")

    blocks = {k: c for k, _, c in children}
    tables = {k.lower(): c for k, _, c in blocks.get("StringFileInfo", [])}
    if STRING_TABLE not in tables:
        problems.append(f"version: no string table {STRING_TABLE} (found {sorted(tables) or 'none'})")
    else:
        strings = {k: v for k, v, _ in tables[STRING_TABLE]}
        for name, expected in STRINGS.items():
            if strings.get(name) != expected:
                problems.append(f"version: {name} is {strings.get(name)!r}, expected {expected!r}")
    translation = [struct.unpack_from("<HH", v, i) for k, v, _ in blocks.get("VarFileInfo", [])
                   if k == "Translation" for i in range(0, len(v) - 3, 4)]
    if translation != TRANSLATION:
        problems.append(f"version: Translation is {[(hex(a), b) for a, b in translation]}, "
                        f"expected {[(hex(a), b) for a, b in TRANSLATION]}")
    return problems


def _image_size(image):
    """Width and height of one RT_ICON image: a PNG, or a BITMAPINFOHEADER (whose
    height counts the AND mask too)."""
    if image[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack_from(">II", image, 16)
    width, height = struct.unpack_from("<ii", image, 4)
    return width, height // 2


def check_icons(pe):
    groups = pe.find(RT_GROUP_ICON)
    if [g.name for g in groups] != [ICON_ID]:
        return [f"icon: icon groups {[g.name for g in groups]}, expected exactly one with ID {ICON_ID}"]
    group = pe.bytes_of(groups[0])
    reserved, kind, count = struct.unpack_from("<HHH", group) if len(group) >= 6 else (0, 0, 0)
    if (reserved, kind) != (0, 1) or len(group) != 6 + 14 * count:
        return [f"icon: malformed icon group (type {kind}, {count} entries in {len(group)} bytes)"]
    problems = []
    sizes = []
    for i in range(count):
        w, h, _, _, _, _, size, image_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        w, h = w or 256, h or 256
        sizes.append(w)
        images = pe.find(RT_ICON, image_id)
        if len(images) != 1:
            problems.append(f"icon: image {image_id} of the group is missing")
            continue
        data = pe.bytes_of(images[0])
        actual = _image_size(data) if len(data) >= 24 else None
        if (w, h) != actual or size != len(data):
            problems.append(f"icon: group entry {i} says {w}x{h} in {size} bytes, "
                            f"image {image_id} is {actual} in {len(data)} bytes")
    if sorted(sizes) != ICON_SIZES:
        problems.append(f"icon: sizes {sorted(sizes)}, expected {ICON_SIZES}")
    return problems


def check(data):
    try:
        pe = Pe(data)
    except (PeError, struct.error) as e:
        return [str(e)]
    problems = []
    if pe.machine != IMAGE_FILE_MACHINE_AMD64:
        problems.append(f"machine is {pe.machine:#x}, expected x86-64 ({IMAGE_FILE_MACHINE_AMD64:#x})")
    if pe.subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI:
        problems.append(f"subsystem is {pe.subsystem}, expected {IMAGE_SUBSYSTEM_WINDOWS_GUI} (Windows GUI)")
    manifests = pe.find(RT_MANIFEST, 1)
    if len(manifests) != 1:
        problems.append(f"manifest: {len(manifests)} RT_MANIFEST resources with ID 1, expected 1")
    else:
        problems += check_manifest(pe.bytes_of(manifests[0]))
    versions = pe.find(RT_VERSION)
    if len(versions) != 1:
        problems.append(f"version: {len(versions)} version resources, expected 1")
    else:
        problems += check_version(pe.bytes_of(versions[0]))
    problems += check_icons(pe)
    return problems


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} EXE", file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        problems = check(f.read())
    for p in problems:
        print(f"{argv[1]}: {p}")
    if not problems:
        print(f"{argv[1]}: resources as expected")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
