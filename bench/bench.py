#!/usr/bin/env python3
"""Times `tarnholt-tool prepare` against plain tools on the same data.

Run through bench/run.sh, which builds the file server first. Every
measurement is repeated (launcher and peer taking turns, so a burst of load
from elsewhere hits both alike) and the median wall time is reported.
"""

import argparse
import datetime
import json
import os
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN = "demo"  # about 10,000 files, 1.5 GiB
SOLO = "solo"  # the manifest and one 1 GiB file
SOLO_BYTES = 1 << 30
SNAPSHOT = "launcher_snapshot.json"
GEN_VERSION = 2  # bump when gen_client.py's output changes
# Warm verification at growing file counts: tiny files, so the cost is per file.
SCALE = [("scale1k", 1_000), ("scale10k", 10_000), ("scale100k", 100_000)]
SCALE_FILE_BYTES = 512
PREPARED = re.compile(r"^prepared (\S+): (\d+) files transferred, (\d+) bytes$", re.M)


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


T0 = time.monotonic()


def log(msg):
    print(f"[{time.monotonic() - T0:6.1f}s] {msg}", file=sys.stderr, flush=True)


class Bench:
    def __init__(self, args):
        self.tool = os.path.abspath(args.tool)
        self.server_bin = os.path.abspath(args.server)
        self.work = os.path.abspath(args.work)
        self.srv = os.path.join(self.work, "srv")
        self.reps = args.reps
        self.server = None
        self.base = None

    # ---- data and server ----

    def freeze_tool(self):
        # A private copy: the build may replace the binary while the runs go on.
        copy = os.path.join(self.work, "tarnholt-tool")
        shutil.copy2(self.tool, copy)
        self.tool = copy

    def generate(self):
        stamp_path = os.path.join(self.srv, "stamp.json")
        stamp = {"version": GEN_VERSION, "clients": [MAIN, SOLO] + [c for c, _ in SCALE], "solo_bytes": SOLO_BYTES}
        try:
            with open(stamp_path) as f:
                if json.load(f) == stamp:
                    log("reusing generated data in " + self.srv)
                    return
        except (OSError, ValueError):
            pass
        shutil.rmtree(self.srv, ignore_errors=True)
        gen = os.path.join(HERE, "gen_client.py")
        log("generating the clients (about 30 s)...")
        subprocess.run([sys.executable, gen, self.srv, MAIN], check=True, stdout=sys.stderr)
        subprocess.run([sys.executable, gen, self.srv, SOLO, "--single", str(SOLO_BYTES)],
                       check=True, stdout=sys.stderr)
        for client, count in SCALE:
            subprocess.run([sys.executable, gen, self.srv, client, "--files", str(count),
                            "--tiny", str(SCALE_FILE_BYTES)], check=True, stdout=sys.stderr)
        with open(stamp_path, "w") as f:
            json.dump(stamp, f)

    def start_server(self):
        port_file = os.path.join(self.work, "port")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.server = subprocess.Popen([self.server_bin, self.srv, port_file])
        deadline = time.monotonic() + 10
        while not os.path.exists(port_file):
            if self.server.poll() is not None or time.monotonic() > deadline:
                sys.exit("file server did not start")
            time.sleep(0.05)
        with open(port_file) as f:
            self.base = "http://127.0.0.1:" + f.read().strip()

    def stop_server(self):
        if self.server and self.server.poll() is None:
            self.server.send_signal(signal.SIGTERM)
            try:
                self.server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def document(self, client):
        # The served copy, so its URLs carry this run's port.
        out = subprocess.run(["curl", "-sSf", f"{self.base}/3/client/{client}"],
                             check=True, capture_output=True)
        return json.loads(out.stdout)

    # ---- running and checking ----

    def timed(self, cmd, shell=False):
        """Wall seconds, peak RSS in KiB (of the command itself) and stdout."""
        subprocess.run(["sync"], check=True)  # earlier runs' writeback stays out of this one
        with tempfile.NamedTemporaryFile("r", dir=self.work) as rss:
            argv = ["/usr/bin/time", "-f", "%M", "-o", rss.name]
            argv += ["sh", "-c", cmd] if shell else cmd
            start = time.perf_counter()
            done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            wall = time.perf_counter() - start
            log(f"  {wall:7.3f} s  {cmd if shell else os.path.basename(cmd[0]) + ' ' + cmd[1]}")
            if done.returncode != 0:
                sys.exit(f"failed ({done.returncode}): {cmd}\n{done.stderr}")
            peak = int(rss.read().strip().splitlines()[-1])
        return wall, peak, done.stdout

    def prepare(self, home, client):
        wall, peak, out = self.timed([self.tool, "prepare", "-dir", home, "-cdn", self.base, client])
        m = PREPARED.search(out)
        if not m or m.group(1) != client:
            sys.exit(f"unexpected output of prepare: {out!r}")
        return wall, peak, int(m.group(2)), int(m.group(3))

    @staticmethod
    def check_tree(home, doc):
        """The files under `home` are exactly the listed ones, at their sizes."""
        want = {e["path"]: e["size"] for e in doc["files"]}
        root = os.path.join(home, doc["client"])
        have = {}
        for dirpath, _, names in os.walk(root):
            for name in names:
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, home).replace(os.sep, "/")
                if rel != f"{doc['client']}/{SNAPSHOT}":
                    have[rel] = os.path.getsize(full)
        if have != want:
            missing = sorted(set(want) - set(have))[:3]
            extra = sorted(set(have) - set(want))[:3]
            wrong = sorted(p for p in set(want) & set(have) if want[p] != have[p])[:3]
            sys.exit(f"tree {home} differs from the list: missing {missing}, extra {extra}, wrong size {wrong}")

    def curl_config(self, doc, path):
        with open(path, "w") as f:
            for e in doc["files"]:
                f.write(f'url = "{e["url"]}"\noutput = "{e["path"]}"\n')

    def curl_download(self, config, outdir):
        shutil.rmtree(outdir, ignore_errors=True)
        os.makedirs(outdir)
        cmd = (f"cd {shlex.quote(outdir)} && curl --parallel --parallel-max 4 --create-dirs "
               f"--fail --silent --show-error --config {shlex.quote(config)}")
        return self.timed(cmd, shell=True)

    # ---- the measurements ----

    def run(self):
        results = {}
        main_doc = self.document(MAIN)
        solo_doc = self.document(SOLO)
        files = len(main_doc["files"])
        total = sum(e["size"] for e in main_doc["files"])
        home = os.path.join(self.work, "home-launcher")
        peer = os.path.join(self.work, "home-curl")
        config = os.path.join(self.work, "curl-main.cfg")
        self.curl_config(main_doc, config)

        log(f"(c) full download of {files} files, {total / 2**30:.2f} GiB, launcher vs curl...")
        lt, pt, counts = [], [], set()
        for _ in range(self.reps):
            shutil.rmtree(home, ignore_errors=True)
            wall, _, n, b = self.prepare(home, MAIN)
            self.check_tree(home, main_doc)
            lt.append(wall)
            counts.add((n, b))
            wall, _, _ = self.curl_download(config, peer)
            self.check_tree(peer, main_doc)
            pt.append(wall)
        results["c"] = (lt, pt)
        results["c_counts"] = sorted(counts)
        shutil.rmtree(peer, ignore_errors=True)

        # The tree the last download left is complete; one untimed run makes
        # sure its snapshot is current before the warm runs.
        _, _, n, _ = self.prepare(home, MAIN)
        if n != 0:
            sys.exit(f"prepare on a fresh download transferred {n} files")
        tree = os.path.join(home, MAIN)
        quoted = shlex.quote(tree)

        log("(a) warm verification, launcher vs find stat walk...")
        lt, pt = [], []
        for _ in range(self.reps):
            wall, _, n, _ = self.prepare(home, MAIN)
            if n != 0:
                sys.exit(f"warm prepare transferred {n} files")
            lt.append(wall)
            pt.append(self.timed(f"find {quoted} -type f -printf '%s %T@\\n' > /dev/null", shell=True)[0])
        results["a"] = (lt, pt)

        log("(b) cold verification (snapshot deleted), launcher vs md5sum...")
        lt, pt, pa = [], [], []
        cores = os.cpu_count() or 1
        for _ in range(self.reps):
            os.remove(os.path.join(tree, SNAPSHOT))
            wall, _, n, _ = self.prepare(home, MAIN)
            if n != 0:
                sys.exit(f"cold prepare transferred {n} files")
            lt.append(wall)
            cmd = f"find {quoted} -type f ! -name {SNAPSHOT} -print0 | xargs -0 md5sum > /dev/null"
            pt.append(self.timed(cmd, shell=True)[0])
            # The limit of hashing on every core: one md5sum per core, the files
            # dealt out in turn. Batches in find's order would hand a folder of
            # large files to one process.
            cmd = (f"find {quoted} -type f ! -name {SNAPSHOT} -print0 | "
                   f"split -t '\\0' -n r/{cores} --filter='xargs -0 md5sum' > /dev/null")
            pa.append(self.timed(cmd, shell=True)[0])
        results["b"] = (lt, pt)
        results["b_all"] = (lt, pa)
        results["cores"] = cores
        shutil.rmtree(home, ignore_errors=True)

        log("(d) one 1 GiB file, peak memory, launcher vs curl...")
        solo_file = next(e for e in solo_doc["files"] if e["size"] == SOLO_BYTES)
        lt, pt, lm, pm, ph = [], [], [], [], []
        for _ in range(self.reps):
            shutil.rmtree(home, ignore_errors=True)
            wall, peak, _, _ = self.prepare(home, SOLO)
            self.check_tree(home, solo_doc)
            lt.append(wall)
            lm.append(peak)
            out = os.path.join(peer, "game.bin")
            shutil.rmtree(peer, ignore_errors=True)
            os.makedirs(peer)
            wall, peak, _ = self.timed(["curl", "--fail", "--silent", "--show-error", "-o", out, solo_file["url"]])
            if os.path.getsize(out) != SOLO_BYTES:
                sys.exit("curl fetched a short 1 GiB file")
            pt.append(wall)
            pm.append(peak)
            # The single-stream floor: the file's MD5 alone, from the page cache.
            ph.append(self.timed(["md5sum", out])[0])
        results["d"] = (lt, pt)
        results["d_hash"] = (lt, ph)
        results["d_rss"] = (lm, pm)
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(peer, ignore_errors=True)
        results["scale"] = self.scale_series(home)
        results["files"], results["bytes"] = files, total
        return results

    def scale_series(self, home):
        """Warm verification at 1k, 10k and 100k files: (files, launcher, walk) medians."""
        series = []
        for client, count in SCALE:
            log(f"(e) warm verification of {count} files...")
            shutil.rmtree(home, ignore_errors=True)
            os.makedirs(home)
            # Linked, not fetched: the series is about verifying, and a
            # hundred thousand transfers would only make the run long.
            subprocess.run(["cp", "-al", os.path.join(self.srv, "files", client), home], check=True)
            if self.prepare(home, client)[2] != 0:
                sys.exit(f"prepare of the linked {client} transferred files")
            quoted = shlex.quote(os.path.join(home, client))
            lt, pt = [], []
            for _ in range(self.reps):
                lt.append(self.prepare(home, client)[0])
                pt.append(self.timed(f"find {quoted} -type f -printf '%s %T@\\n' > /dev/null", shell=True)[0])
            series.append((count, statistics.median(lt), statistics.median(pt)))
        shutil.rmtree(home, ignore_errors=True)
        return series


def report(results, tool, started, load_before, load_after):
    med = statistics.median
    rows = [
        ("(a) warm verification", "s", "a", "find -printf stat walk"),
        ("(b) cold verification", "s", "b", "find | xargs md5sum"),
        ("(b) against every core", "s", "b_all", f"{results.get('cores', 1)} md5sum, files dealt (limit)"),
        ("(c) full download", "s", "c", "curl --parallel-max 4"),
        ("(d) 1 GiB file, wall", "s", "d", "curl, one transfer"),
        ("(d) against its MD5 alone", "s", "d_hash", "md5sum of the file (floor)"),
        ("(d) 1 GiB file, peak RSS", "MiB", "d_rss", "curl, one transfer"),
    ]
    print(f"tarnholt prepare benchmark, {started:%Y-%m-%d %H:%M}, {os.cpu_count()} CPUs, "
          f"load average {load_before:.2f} before / {load_after:.2f} after")
    built = datetime.datetime.fromtimestamp(os.path.getmtime(tool))
    print(f"tool: {tool} (built {built:%Y-%m-%d %H:%M})")
    print(f"main client: {results['files']} files, {results['bytes']} bytes; "
          f"launcher reported (files, bytes) per download: {results['c_counts']}")
    print("medians of the runs; all data in the page cache (warm cache for every run)\n")
    print(f"{'measurement':<28}{'launcher':>12}{'peer':>12}{'ratio':>8}  peer")
    for title, unit, key, peer in rows:
        lt, pt = results[key]
        if unit == "MiB":
            lt, pt = [v / 1024 for v in lt], [v / 1024 for v in pt]
        lm, pm = med(lt), med(pt)
        fmt = "{:.3f} s" if unit == "s" else "{:.1f} MiB"
        print(f"{title:<28}{fmt.format(lm):>12}{fmt.format(pm):>12}{lm / pm:>7.2f}x  {peer}")
    print(f"\n{'(e) warm, files':<28}{'launcher':>12}{'walk':>12}{'ratio':>8}{'us/file':>10}")
    for count, lm, pm in results["scale"]:
        print(f"{count:<28}{lm:>10.3f} s{pm:>10.3f} s{lm / pm:>7.2f}x{lm / count * 1e6:>10.1f}")
    per_file = {count: lm / count for count, lm, _ in results["scale"]}
    print(f"time per file at 100k / at 10k: {per_file[100_000] / per_file[10_000]:.2f}")
    print("\nevery run (launcher | peer):")
    for title, unit, key, _ in rows:
        lt, pt = results[key]
        show = (lambda v: f"{v:.3f}") if unit == "s" else (lambda v: f"{v / 1024:.1f}")
        print(f"  {title:<28}{' '.join(map(show, lt))} | {' '.join(map(show, pt))}")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--tool", required=True, help="tarnholt-tool binary")
    ap.add_argument("--server", required=True, help="bench-file-server binary")
    ap.add_argument("--work", required=True, help="scratch folder for data and homes")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--keep", action="store_true", help="keep the generated data for the next run")
    args = ap.parse_args()
    for need in (args.tool, args.server, "/usr/bin/time"):
        if not os.access(need, os.X_OK):
            sys.exit(f"missing executable: {need}")
    for need in ("curl", "md5sum", "find", "xargs", "split", "sync"):
        if not shutil.which(need):
            sys.exit(f"missing on PATH: {need}")

    os.makedirs(args.work, exist_ok=True)
    bench = Bench(args)
    started = datetime.datetime.now()
    load_before = os.getloadavg()[0]
    try:
        bench.freeze_tool()
        bench.generate()
        bench.start_server()
        results = bench.run()
    finally:
        bench.stop_server()
        # Only what this script made; the data stays with --keep.
        scratch = ["home-launcher", "home-curl", "curl-main.cfg", "port", "tarnholt-tool"]
        if not args.keep:
            scratch.append("srv")
        for name in scratch:
            remove(os.path.join(bench.work, name))
        if not os.listdir(bench.work):
            os.rmdir(bench.work)
    report(results, args.tool, started, load_before, os.getloadavg()[0])


if __name__ == "__main__":
    main()
