#!/usr/bin/env python3
"""The real tarnholt-launcher.exe under Wine, in a private Xvfb display.

Usage: launcher_under_wine.py WINDOWS-BUILD-DIR

Uses the fake WebView2 runtime and its stand-in bootstrapper built beside the
launcher (tests/windows/fake_webview2). Each case prints one line; any failed
check prints why and the script exits 1.

- no runtime, the offer declined: exit 0, the log says why the start failed;
- no runtime, the offer accepted: the bootstrapper is fetched from a loopback
  server, run silently, and the window opens on the runtime it installed;
  the page's files, bridge calls and window operations round-trip;
- a runtime too old counts as none;
- a request the runtime cannot make the response for is still answered, and
  only the app's own page reaches the bridge;
- a web-view data folder still in use (as after a self-update) is waited for
  a few seconds; past that an error box says why and the start ends;
- a browser process that ends is started again with a new view, up to the
  third end within a minute, which ends the launcher with an error box;
- a second start finds the window, hands over and exits 0.
"""
import hashlib
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

BUILD = Path(sys.argv[1]).resolve()
LAUNCHER = BUILD / "tarnholt-launcher.exe"
FAKE_DLL = BUILD / "EmbeddedBrowserWebView.dll"
FAKE_INSTALLER = BUILD / "fake-webview2-installer.exe"
DIST = BUILD / "frontend" / "dist"
OFFER_TITLE = "Tarnholt Launcher"

failures = []
# Wine's own services outlive the command that started them and would hold a
# captured pipe open forever: their output goes nowhere instead.
QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"  FAILED: {what}")
    return condition


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Display:
    """A private Xvfb; Wine draws its windows and message boxes there."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise SystemExit("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()

    def close(self):
        self.server.terminate()
        self.server.wait()


class Wine:
    def __init__(self, display, work):
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": str(BUILD / "wineprefix"),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "DISPLAY": display.name,
        })
        self.env.pop("TARNHOLT_NETWORK", None)
        self.work = work
        if not (BUILD / "wineprefix").is_dir():
            subprocess.run(["wineboot", "-i"], env=self.env, **QUIET)
        subprocess.run(["wineserver", "-p"], env=self.env, **QUIET)
        self.run(["cmd", "/c", "exit", "0"])

    def run(self, args, extra=None, timeout=120):
        env = dict(self.env, **(extra or {}))
        return subprocess.run(["wine", *args], env=env, timeout=timeout, **QUIET)

    def start(self, args, extra=None):
        env = dict(self.env, **(extra or {}))
        log = open(self.work / f"wine-{time.monotonic_ns()}.out", "wb")
        return subprocess.Popen(["wine", *args], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)

    def windows(self, name):
        found = subprocess.run(["xdotool", "search", "--name", f"^{name}$"], env=self.env, capture_output=True,
                               text=True)
        return found.stdout.split()

    def wait_for_window(self, name, process, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ids = self.windows(name)
            if ids:
                return ids[-1]
            if process.poll() is not None:
                return None
            time.sleep(0.3)
        return None

    def answer(self, box, yes):
        """Clicks Yes or No in a Yes/No box (the two buttons sit side by side,
        centred, at its foot), then presses the key as well should the click
        have missed."""
        shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", box], env=self.env, capture_output=True,
                               text=True, timeout=10).stdout
        geometry = dict(line.split("=", 1) for line in shape.split() if "=" in line)
        if {"X", "Y", "WIDTH", "HEIGHT"} <= geometry.keys():
            x = int(geometry["X"]) + int(geometry["WIDTH"]) // 2 + (-32 if yes else 36)
            y = int(geometry["Y"]) + int(geometry["HEIGHT"]) - 22
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.env,
                           capture_output=True, timeout=10)
            time.sleep(0.5)
        if box in self.windows(OFFER_TITLE):
            subprocess.run(["xdotool", "windowfocus", box], env=self.env, capture_output=True, timeout=10)
            subprocess.run(["xdotool", "key", "Return" if yes else "n"], env=self.env, capture_output=True,
                           timeout=10)

    def uninstall_runtime(self):
        self.run([str(FAKE_INSTALLER), "--uninstall"],
                 {"TARNHOLT_FAKE_INSTALLER_RECORD": windows_path(self.work / "uninstall-args.txt")})

    def install_runtime(self, version=None):
        extra = {"TARNHOLT_FAKE_WEBVIEW_DLL": windows_path(FAKE_DLL),
                 "TARNHOLT_FAKE_INSTALLER_RECORD": windows_path(self.work / "install-args.txt")}
        if version:
            extra["TARNHOLT_FAKE_WEBVIEW_VERSION"] = version
        done = self.run([str(FAKE_INSTALLER)], extra)
        check(done.returncode == 0, f"the fake runtime installs (exit {done.returncode})")

    def stop_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env, **QUIET)


def serve_installer(folder):
    shutil.copy(FAKE_INSTALLER, folder / "MicrosoftEdgeWebview2Setup.exe")
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=str(folder), **kwargs)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def wait_exit(process, seconds):
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        return None


def log_of(home):
    path = home / "launcher.log"
    return path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""


def answer_offer(wine, process, yes):
    box = wine.wait_for_window(OFFER_TITLE, process)
    if not check(box is not None, "the runtime offer appears before any window"):
        return False
    check(not wine.windows("Tarnholt"), "no launcher window is open while the offer is asked")
    wine.answer(box, yes)
    return True


def case_declined(wine, work):
    print("the offer declined")
    wine.uninstall_runtime()
    home = work / "declined"
    launcher = wine.start([str(LAUNCHER), "-dir", windows_path(home)])
    if answer_offer(wine, launcher, yes=False):
        code = wait_exit(launcher, 60)
        check(code == 0, f"the launcher ends with exit code 0 (got {code})")
        log = log_of(home)
        check("Starting Tarnholt Launcher" in log, "the log has the start-up lines")
        check("Application start error: the WebView2 runtime is missing or older than" in log and
              "installation was declined" in log, "the log says why the start failed")
        check(not (home / "webview").exists(), "no web-view folder is made")
    else:
        wait_exit(launcher, 5)


def case_lock_without_window(wine, work):
    print("a second start while the first shows no window yet")
    wine.uninstall_runtime()
    home = work / "lock-without-window"
    first = wine.start([str(LAUNCHER), "-dir", windows_path(home)])
    second = None
    try:
        if not check(wine.wait_for_window(OFFER_TITLE, first) is not None, "the first start asks"):
            return
        second = wine.start([str(LAUNCHER), "-dir", windows_path(home)])
        deadline = time.monotonic() + 60
        while len(wine.windows(OFFER_TITLE)) < 2 and time.monotonic() < deadline and second.poll() is None:
            time.sleep(0.3)
        check(len(wine.windows(OFFER_TITLE)) == 2, "the second start carries on and asks too")
        check("no launcher window is open; starting anyway" in log_of(home), "the log says why it carried on")
    finally:
        # One box at a time: a key goes to the focused one.
        deadline = time.monotonic() + 60
        while wine.windows(OFFER_TITLE) and time.monotonic() < deadline:
            wine.answer(wine.windows(OFFER_TITLE)[-1], yes=False)
            time.sleep(1)
        codes = [wait_exit(process, 60) for process in (first, second) if process]
        check(codes == [0, 0], f"each start ends with exit code 0 when declined ({codes})")


def case_accepted(wine, work, too_old=False):
    print("a runtime too old, the offer accepted" if too_old else "no runtime, the offer accepted")
    wine.uninstall_runtime()
    if too_old:
        wine.install_runtime("108.0.1462.76")
    served = work / ("served-old" if too_old else "served")
    served.mkdir()
    server = serve_installer(served)
    home = work / ("accepted-old" if too_old else "accepted")
    home.mkdir()
    network = home / "network.json"
    installer_url = f"http://127.0.0.1:{server.server_address[1]}/MicrosoftEdgeWebview2Setup.exe"
    network.write_text(json.dumps({"webview_runtime_installer": installer_url}))
    record = work / ("record-old.json" if too_old else "record.json")
    installer_args = work / ("installer-args-old.txt" if too_old else "installer-args.txt")
    launcher = wine.start([str(LAUNCHER), "-dir", windows_path(home)], {
        "TARNHOLT_NETWORK": windows_path(network),
        "TARNHOLT_FAKE_WEBVIEW_DLL": windows_path(FAKE_DLL),
        "TARNHOLT_FAKE_INSTALLER_RECORD": windows_path(installer_args),
        "TARNHOLT_FAKE_WEBVIEW_RECORD": windows_path(record),
        "TARNHOLT_FAKE_WEBVIEW_CLOSE": "1",
    })
    try:
        if not answer_offer(wine, launcher, yes=True):
            wait_exit(launcher, 5)
            return
        code = wait_exit(launcher, 120)
        check(code == 0, f"the launcher ends with exit code 0 after the page closed it (got {code})")
    finally:
        server.shutdown()
    check(installer_args.exists() and installer_args.read_text().split() == ["/silent", "/install"],
          "the bootstrapper ran with /silent /install")
    temp = BUILD / "wineprefix" / "drive_c" / "users"
    check(not list(temp.rglob("tarnholt-webview2-setup-*")), "the downloaded bootstrapper is removed")
    log = log_of(home)
    check("WebView2 runtime installed" in log, "the log records the installation")
    check("Application start error" not in log, "the window starts on the new runtime")
    if check(record.exists(), "the fake runtime wrote its record (the window reached the web view)"):
        check_page(json.loads(record.read_text(encoding="utf-8")), home, log)


def check_page(record, home, log):
    check(record.get("finished") is True, "the fake runtime played the whole page")
    check(not record.get("unexpected"), f"no call outside the declared slots: {record.get('unexpected')}")
    check(not record.get("errors"), f"no call the runtime refuses: {record.get('errors')}")
    check(record.get("handler_iids") and all(record["handler_iids"].values()),
          f"every handler answers its own IID: {record.get('handler_iids')}")
    entry = record.get("entry", {})
    check((entry.get("user_data_folder") or "").lower() == windows_path(home / "webview").lower(),
          f"the web view keeps its files in home\\webview (got {entry.get('user_data_folder')})")
    check(entry.get("apartment") == "sta", f"COM is single-threaded on the window's thread ({entry.get('apartment')})")
    check(record.get("navigations", [])[:1] == ["http://app.localhost/index.html"],
          f"the view opens http://app.localhost/index.html ({record.get('navigations')})")
    settings = record.get("settings", {})
    for key, want in (("IsStatusBarEnabled", False), ("IsZoomControlEnabled", False),
                      ("AreBrowserAcceleratorKeysEnabled", False), ("AreDefaultContextMenusEnabled", True),
                      ("AreDevToolsEnabled", True)):
        check(settings.get(key) == want, f"setting {key} is {want} (got {settings.get(key)})")
    controller = record.get("controller", {})
    check(controller.get("background") == {"a": 255, "r": 0x1A, "g": 0x1D, "b": 0x27},
          f"the view's background is #1A1D27 ({controller.get('background')})")
    check(controller.get("visible") is True, "the view is visible")
    bounds = controller.get("bounds") or {}
    check(bounds.get("right", 0) - bounds.get("left", 0) >= 900 and bounds.get("bottom", 0) - bounds.get("top", 0) >= 600,
          f"the view fills the 900x600 window ({bounds})")
    scripts = record.get("document_scripts", [])
    check(any("window.__TARNHOLT_NETWORK__" in s for s in scripts), "the network table runs before page scripts")
    check({"uri": "http://app.localhost/*", "context": "all"} in record.get("filters", []),
          f"one filter serves the app's origin ({record.get('filters')})")

    served = {r["path"]: r for r in record.get("resources", [])}
    expected = {"/" + str(p.relative_to(DIST)).replace(os.sep, "/"): p for p in DIST.rglob("*") if p.is_file()}
    for path in ("/index.html",) + tuple(p for p in expected if p.endswith((".js", ".css"))):
        got = served.get(path)
        if not check(got is not None, f"the page fetched {path}"):
            continue
        check(got["status"] == 200, f"{path} is served with 200 (got {got['status']})")
        check(got["size"] == expected[path].stat().st_size, f"{path} is served whole")
        want = {"html": "text/html; charset=utf-8", "js": "text/javascript", "css": "text/css"}[path.rsplit(".", 1)[1]]
        check(got["content_type"] == want, f"{path} is served as {want} (got {got['content_type']})")
    fonts = [r for r in served.values() if r["path"].endswith(".woff2")]
    check(fonts and all(r["status"] == 200 and r["content_type"] == "font/woff2" for r in fonts),
          "the fonts the style sheet names are served as font/woff2")
    for r in served.values():
        local = expected.get(r["path"].split("?")[0])
        if local is not None and r["status"] == 200:
            check(r["md5"] == hashlib.md5(local.read_bytes()).hexdigest(), f"{r['path']} has the built bytes")

    replies = {m.get("method"): m.get("reply") for m in record.get("messages", [])}
    app_load = json.loads(replies.get("AppLoad") or "{}")
    check(app_load.get("ok") is True and set(app_load.get("result", {})) == {"need_update", "auto_auth_username"},
          f"AppLoad answers through the bridge ({replies.get('AppLoad')})")
    settings_reply = json.loads(replies.get("AppGetSettings") or "{}")
    check(settings_reply.get("ok") is True and
          set(settings_reply.get("result", {})) == {"auto_login", "close_on_game_start"},
          f"AppGetSettings answers through the bridge ({replies.get('AppGetSettings')})")
    check("open external: https://example.org/page" in log, "an https address reaches the system")
    check("open external refused: file:///C:/Windows/win.ini" in log, "a file address is refused")

    # The page decides where a menu opens; the window only narrows it: a page's
    # menu (text marked for copying) keeps copy and select-all, an editable
    # field's keeps its editing actions, navigation and printing go.
    menus = record.get("context_menus", [])
    plain = [m for m in menus if not m["editable"] and not m["has_selection"]]
    editable = [m for m in menus if m["editable"]]
    check(plain and all(not m["handled"] and m["items"] == ["custom:Копировать (disabled)", "custom:Выделить всё",
                                                             "separator", "inspectElement"] for m in plain),
          f"a page's menu offers copy and select-all only ({plain})")
    check(editable and all(not m["handled"] and m["items"] == ["undo", "redo", "separator", "cut", "copy", "paste",
                                                                "pasteAndMatchStyle", "selectAll", "separator",
                                                                "inspectElement"] for m in editable),
          f"an editable field keeps its editing menu ({editable})")
    check("document.execCommand('selectAll')" in record.get("executed_scripts", []),
          "choosing select-all selects the page's text")
    check(any("dataset.dragThreshold" in s for s in scripts), "the page learns the system's drag threshold")
    check("window move not started: the button is already up" in log,
          "a drag asked for after the button is up moves nothing")
    navigations = {c["uri"]: c for c in record.get("navigation_starting", [])}
    outside = navigations.get("https://example.org/outside", {})
    inside = navigations.get("http://app.localhost/index.html", {})
    check(outside.get("cancel") is True, "navigation outside the app is cancelled")
    check(inside.get("cancel") is not True, "navigation inside the app goes on")
    check(all(c.get("handled") for c in record.get("new_windows", [])) and record.get("new_windows"),
          "new windows are refused")


def case_own_origin(wine, work):
    print("a response the runtime cannot make, and messages from other documents")
    home = work / "own-origin"
    home.mkdir()
    messages = work / "messages.txt"
    messages.write_text("\n".join([
        '{"id":1,"method":"AppLoad","args":[]}',
        'https://example.org/outside {"id":2,"method":"AppGetSettings","args":[]}',
        'https://example.org/outside {"id":3,"method":"shell:open","args":["https://example.org/foreign"]}',
        'http://app.localhost.example.org/ {"id":4,"method":"AppLoad","args":[]}',
        'http://app.localhost:8080/index.html {"id":5,"method":"AppLoad","args":[]}',
    ]) + "\n", encoding="utf-8")
    record = work / "record-own-origin.json"
    launcher = wine.start([str(LAUNCHER), "-dir", windows_path(home), "-no-update"], {
        "TARNHOLT_FAKE_WEBVIEW_RECORD": windows_path(record),
        "TARNHOLT_FAKE_WEBVIEW_CLOSE": "1",
        "TARNHOLT_FAKE_WEBVIEW_MESSAGES": windows_path(messages),
        "TARNHOLT_FAKE_WEBVIEW_RESPONSE_FAILURES": "1",
    })
    code = wait_exit(launcher, 120)
    check(code == 0, f"the launcher ends with exit code 0 after the page closed it (got {code})")
    if not check(record.exists(), "the fake runtime wrote its record"):
        return
    played = json.loads(record.read_text(encoding="utf-8"))
    log = log_of(home)
    check(played.get("finished") is True and not played.get("errors"),
          f"the page played through without errors ({played.get('errors')})")
    resources = played.get("resources", [])
    check(resources and all(r["error"] == "" for r in resources),
          f"every request of the app's origin is answered, none goes to the network ({resources})")
    first = resources[0] if resources else {}
    check(first.get("path") == "/index.html" and first.get("status") == 500,
          f"a page the runtime could not take is answered with an error ({first.get('path')}, {first.get('status')})")
    replies = {m["id"]: m.get("reply") for m in played.get("messages", [])}
    check(json.loads(replies.get(1) or "{}").get("ok") is True, f"the page's own call is answered ({replies.get(1)})")
    check(all(replies.get(i) is None for i in (2, 3, 4, 5)),
          f"no call from another document is answered ({replies})")
    check("page message refused from https://example.org/outside" in log and
          "page message refused from http://app.localhost.example.org/" in log and
          "page message refused from http://app.localhost:8080/index.html" in log,
          "the log names the documents refused")
    check("https://example.org/foreign" not in log,
          "another document's link never reaches the system")


def start_played(wine, work, name, extra):
    """Starts the launcher on the installed fake runtime, which plays the page
    and closes the window; gives the process, its home and its record."""
    home = work / name
    home.mkdir()
    record = work / f"record-{name}.json"
    launcher = wine.start([str(LAUNCHER), "-dir", windows_path(home), "-no-update"], {
        "TARNHOLT_FAKE_WEBVIEW_RECORD": windows_path(record),
        "TARNHOLT_FAKE_WEBVIEW_CLOSE": "1",
        **extra,
    })
    return launcher, home, record


def expect_error_box(wine, launcher, home, reason, after):
    """The start ends with an error box naming `reason`, no sooner than
    `after` seconds; the box is closed as the player would."""
    started = time.monotonic()
    box = wine.wait_for_window(OFFER_TITLE, launcher, seconds=90)
    if check(box is not None, "an error box tells the player the window cannot open"):
        check(time.monotonic() - started >= after - 1, f"the box comes only after {after} s of trying")
        wine.answer(box, yes=True)
    code = wait_exit(launcher, 60)
    check(code == 0, f"the launcher ends as after a start error, with exit code 0 (got {code})")
    check(f"Application start error: {reason}" in log_of(home), f"the log says why: {reason}")


def case_folder_busy(wine, work):
    print("the web view's data folder in use for a moment, then for good")
    launcher, home, record = start_played(wine, work, "folder-busy", {"TARNHOLT_FAKE_WEBVIEW_FOLDER_BUSY_MS": "1500"})
    code = wait_exit(launcher, 120)
    check(code == 0, f"the launcher opens its window once the folder is free and ends with 0 (got {code})")
    played = json.loads(record.read_text(encoding="utf-8")) if record.exists() else {}
    check(played.get("finished") is True and not played.get("errors"),
          f"the page plays on the environment made at last ({played.get('errors')})")
    check(played.get("entry", {}).get("attempt", 0) >= 3,
          f"the environment was asked for again while the folder was busy ({played.get('entry')})")
    log = log_of(home)
    check("data folder is in use" in log and "Application start error" not in log,
          "the log says the folder was waited for, and no start error")

    launcher, home, record = start_played(wine, work, "folder-held", {"TARNHOLT_FAKE_WEBVIEW_FOLDER_BUSY_MS": "600000"})
    expect_error_box(wine, launcher, home, "the WebView2 environment could not be created (0x8007139f)", after=5)
    check(not record.exists(), "no page was played")


def case_browser_exits(wine, work):
    print("the browser process ends under the page, once and three times")
    launcher, home, record = start_played(wine, work, "browser-exit", {"TARNHOLT_FAKE_WEBVIEW_BROWSER_EXITS": "1"})
    code = wait_exit(launcher, 120)
    check(code == 0, f"the page comes back in a new view and the launcher ends with 0 (got {code})")
    played = json.loads(record.read_text(encoding="utf-8")) if record.exists() else {}
    check(played.get("finished") is True and not played.get("errors"),
          f"the whole page plays in the new view ({played.get('errors')})")
    check(played.get("entry", {}).get("attempt") == 2, f"a second environment was made ({played.get('entry')})")
    replies = {m.get("method"): m.get("reply") for m in played.get("messages", [])}
    check(json.loads(replies.get("AppLoad") or "{}").get("ok") is True, "the new page reaches the bridge")
    log = log_of(home)
    check("web view browser process exited" in log and "Application start error" not in log,
          "the log records the browser's end, and no start error")

    launcher, home, record = start_played(wine, work, "browser-exits", {"TARNHOLT_FAKE_WEBVIEW_BROWSER_EXITS": "3"})
    expect_error_box(wine, launcher, home, "the WebView2 browser process ended 3 times within a minute", after=0)
    check(log_of(home).count("web view browser process exited") == 3, "each end is logged")


def case_second_start(wine, work):
    print("a second start hands over")
    home = work / "single"
    first = wine.start([str(LAUNCHER), "-dir", windows_path(home)])
    try:
        window = wine.wait_for_window("Tarnholt", first)
        if not check(window is not None, "the first launcher opens its window"):
            return
        time.sleep(1)
        second = wine.start([str(LAUNCHER), "-dir", windows_path(home), "-no-update"])
        code = wait_exit(second, 30)
        check(code == 0, f"the second start ends with exit code 0 (got {code})")
        check(first.poll() is None, "the first launcher keeps running")
        starts = log_of(home).count("Starting Tarnholt Launcher")
        check(starts == 2, f"both starts wrote their start-up lines to the same log ({starts})")
        check(len(wine.windows("Tarnholt")) == 1, "no second window opened")
    finally:
        # A polite close, as the window's own close control.
        for window in wine.windows("Tarnholt"):
            subprocess.run(["xdotool", "windowclose", window], env=wine.env, capture_output=True)
        wine.run(["taskkill", "/im", "tarnholt-launcher.exe"], timeout=30)
        code = wait_exit(first, 30)
        check(code == 0, f"the first launcher ends with exit code 0 when closed (got {code})")


def main():
    for needed in (LAUNCHER, FAKE_DLL, FAKE_INSTALLER, DIST / "index.html"):
        if not needed.exists():
            raise SystemExit(f"missing {needed}: build the windows-test tree first")
    display = Display()
    work = Path(tempfile.mkdtemp(prefix="tarnholt-wine-launcher-"))
    wine = Wine(display, work)
    try:
        case_declined(wine, work)
        case_lock_without_window(wine, work)
        case_accepted(wine, work)
        case_accepted(wine, work, too_old=True)
        case_own_origin(wine, work)
        case_folder_busy(wine, work)
        case_browser_exits(wine, work)
        case_second_start(wine, work)
    finally:
        wine.uninstall_runtime()
        wine.stop_server()
        display.close()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"launcher under Wine: {len(failures)} check(s) failed")
        return 1
    print("launcher under Wine: offer declined and accepted, page round-trip on the fake runtime, hand-over")
    return 0


if __name__ == "__main__":
    sys.exit(main())
