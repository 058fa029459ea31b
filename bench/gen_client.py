#!/usr/bin/env python3
"""Synthetic client for the preparation benchmark, reproducible from a seed.

    gen_client.py ROOT CLIENT [--seed N] [--files N] [--total BYTES]
    gen_client.py ROOT CLIENT --single BYTES
    gen_client.py ROOT CLIENT --files N --tiny BYTES

Writes the client's files to ROOT/files/<path> (paths relative to the
launcher's home, all under CLIENT/) and the file-list document to
ROOT/docs/CLIENT.json. URLs in the document start with "{{BASE}}", which the
file server replaces with its own address.

The default shape resembles a modded game client: thousands of assets and
configs of a few KiB, a few hundred libraries of 0.1-5 MiB, and a handful of
packs of 20-200 MiB. Contents are pseudo-random bytes, so nothing along the
way gains from compression. --tiny gives N files of BYTES each in the same
folders, for measuring how the per-file cost grows with the count.
"""

import argparse
import hashlib
import json
import math
import os
import random
import sys

MIB = 1 << 20
KIB = 1 << 10
MANIFEST = b'{"main_class": "net.example.Main"}\n'
WRITE_CHUNK = 4 * MIB


def small_size(rng):
    # Lognormal around 4 KiB: mostly 1-16 KiB, a tail of larger textures.
    return int(min(max(rng.lognormvariate(math.log(4 * KIB), 1.1), 64), 1 * MIB))


def jar_size(rng):
    # Log-uniform over 0.1-5 MiB.
    return int(math.exp(rng.uniform(math.log(0.1 * MIB), math.log(5 * MIB))))


def large_sizes(rng, remainder):
    """Split the remainder into packs of about 100 MiB, each within 20-200 MiB."""
    count = max(1, round(remainder / (100 * MIB)))
    weights = [rng.uniform(0.5, 1.5) for _ in range(count)]
    scale = remainder / sum(weights)
    sizes = [int(w * scale) for w in weights[:-1]]
    sizes.append(remainder - sum(sizes))
    return sizes


def layout(rng, client, files, total):
    """(path, size) pairs for a client of `files` files and `total` bytes."""
    jars = max(1, files * 9 // 200)  # 4.5 %
    smalls = [small_size(rng) for _ in range(files - 1 - jars - 10)]
    jar_list = [jar_size(rng) for _ in range(jars)]
    remainder = total - len(MANIFEST) - sum(smalls) - sum(jar_list)
    if remainder < 20 * MIB:
        sys.exit(f"total {total} too small for {files} files")
    packs = large_sizes(rng, remainder)
    # Keep the count at `files` whatever number of packs the remainder gave;
    # the last pack absorbs the few KiB this moves.
    want = files - 1 - len(jar_list) - len(packs)
    smalls = smalls[:want] + [small_size(rng) for _ in range(want - len(smalls))]
    packs[-1] = total - len(MANIFEST) - sum(smalls) - sum(jar_list) - sum(packs[:-1])

    out = []
    for i, size in enumerate(smalls):
        if i % 25 == 0:
            out.append((f"{client}/config/mod{i // 25:03d}/settings.cfg", size))
        elif i % 7 == 0:
            out.append((f"{client}/resources/lang/{i % 40:02d}/strings{i:05d}.lang", size))
        else:
            out.append((f"{client}/assets/objects/{i % 256:02x}/{rng.getrandbits(64):016x}", size))
    for i, size in enumerate(jar_list):
        group = f"org/example/lib{i % 60:02d}"
        out.append((f"{client}/libraries/{group}/artifact{i:03d}/1.{i % 9}/artifact{i:03d}-1.{i % 9}.jar", size))
    for i, size in enumerate(packs):
        out.append((f"{client}/resources/packs/pack{i:02d}.pak", size))
    rng.shuffle(out)
    return out


def write_file(root, rel, size, content_rng, data=None):
    """Writes one served file; returns its MD5."""
    path = os.path.join(root, "files", rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    md5 = hashlib.md5()
    with open(path, "wb") as f:
        if data is not None:
            f.write(data)
            md5.update(data)
        else:
            left = size
            while left:
                chunk = content_rng.randbytes(min(left, WRITE_CHUNK))
                f.write(chunk)
                md5.update(chunk)
                left -= len(chunk)
    return md5.hexdigest()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("root")
    ap.add_argument("client")
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--files", type=int, default=10_000)
    ap.add_argument("--total", type=int, default=1536 * MIB)
    ap.add_argument("--single", type=int, default=0, help="one file of this many bytes instead")
    ap.add_argument("--tiny", type=int, default=0, help="every file this many bytes instead")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    content_rng = random.Random(args.seed ^ 0x5EED)
    if args.single:
        plan = [(f"{args.client}/bin/game.bin", args.single)]
    elif args.tiny:
        plan = [(f"{args.client}/assets/objects/{i % 256:02x}/{rng.getrandbits(64):016x}", args.tiny)
                for i in range(args.files - 1)]
    else:
        plan = layout(rng, args.client, args.files, args.total)

    entries = []
    manifest_path = f"{args.client}/manifest.json"
    for rel, size, data in [(manifest_path, len(MANIFEST), MANIFEST)] + [(r, s, None) for r, s in plan]:
        md5 = write_file(args.root, rel, size, content_rng, data)
        entries.append({"path": rel, "size": size, "md5": md5, "url": "{{BASE}}/files/" + rel})

    doc = {"jre": "jre-17", "version": "1.20", "client": args.client, "files": entries}
    docs = os.path.join(args.root, "docs")
    os.makedirs(docs, exist_ok=True)
    tmp = os.path.join(docs, args.client + ".json.tmp")
    with open(tmp, "w") as f:
        json.dump(doc, f, indent=1)
    # The document appears last, so its presence means the files are whole.
    os.replace(tmp, os.path.join(docs, args.client + ".json"))
    total = sum(e["size"] for e in entries)
    print(f"generated {args.client}: {len(entries)} files, {total} bytes")


if __name__ == "__main__":
    main()
