"""The operator lifecycle from the keyboard alone, found and checked through AT-SPI.

Key events go through XTest (xdotool); every control is found by its accessible name and
role, never by a position. At each screen every focusable element must have a name and a
fitting role, no element may read as an unnamed button or image, and the accessible tree is
saved as a11y_tree_<screen>.txt.
"""
import json
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

OUT = os.environ["A11Y_OUT"]
LOG = os.path.join(os.environ.get("A11Y_TMP", "/tmp"), "a11y_app.log")
DEADLINE = time.monotonic() + float(os.environ.get("A11Y_DEADLINE_SECONDS", "480"))

# Roles a focusable element may have, by AT-SPI role name.
FOCUSABLE_ROLES = {
    "push button", "check box", "radio button", "entry", "text", "page tab", "table",
    "list", "list item", "table cell", "menu item", "spin button", "slider", "dialog",
    "password text", "link", "combo box", "toggle button",
}


def fail(message):
    print("a11y walk: " + message, file=sys.stderr, flush=True)
    sys.exit(1)


KEYSYMS = {"Tab": 0xFF09, "Return": 0xFF0D, "space": 0x20, "Escape": 0xFF1B}


def key(*names):
    # Through the registry, which sends them to the X server with XTest.
    for name in names:
        pyatspi.Registry.generateKeyboardEvent(KEYSYMS[name], None, pyatspi.KEY_SYM)
        pump(0.2)


def type_text(text):
    # xdotool adds the Shift a capital letter needs.
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)
    pump(0.2)


def wait(what, predicate, seconds=60):
    end = min(time.monotonic() + seconds, DEADLINE)
    while time.monotonic() < end:
        found = predicate()
        if found:
            return found
        pump(0.25)
    fail("timed out waiting for " + what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name and "ombrix" in app.name.lower():
            return app
    return None


def walk(node, depth=0):
    yield node, depth
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def states(node):
    try:
        return node.getState()
    except Exception:
        return None


# The element the application last said has the focus, as a screen reader follows it.
_focus = {"node": None}


def _on_focus(event):
    if event.detail1:
        _focus["node"] = event.source


def pump(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def focused(app):
    pump(0.1)
    return _focus["node"]


def find(app, name, role=None):
    for node, _ in walk(app):
        if showing(node) and node.name == name and (role is None or node.getRoleName() == role):
            return node
    return None


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


def check_and_save(app, screen):
    lines, problems = [], []
    for node, depth in walk(app):
        if not showing(node):
            continue
        role, name = node.getRoleName(), node.name or ""
        s = states(node)
        focusable = s is not None and s.contains(pyatspi.STATE_FOCUSABLE)
        lines.append("%s%s %r%s" % ("  " * depth, role, name, " [focusable]" if focusable else ""))
        if role in ("push button", "image") and not name.strip():
            problems.append("unnamed " + role)
        if focusable and role not in ("frame", "filler", "panel", "window", "application"):
            if not name.strip() and role not in ("table", "list"):
                problems.append("focusable %s without a name" % role)
            if role not in FOCUSABLE_ROLES:
                problems.append("focusable element %r reads as %s" % (name, role))
    with open(os.path.join(OUT, "a11y_tree_%s.txt" % screen), "w") as f:
        f.write("\n".join(lines) + "\n")
    if problems:
        fail("%s: %s" % (screen, "; ".join(sorted(set(problems)))))
    print("a11y walk: %s checked (%d elements)" % (screen, len(lines)), flush=True)


def tab_to(app, name, role=None, presses=40):
    """Presses Tab until the element of that name has the focus."""
    for _ in range(presses):
        node = focused(app)
        if os.environ.get("A11Y_TRACE"):
            xf = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], capture_output=True, text=True)
            print("focus:", describe(node) if node else None, xf.stdout.strip(), xf.stderr.strip(), flush=True)
        if node is not None and node.name == name and (role is None or node.getRoleName() == role):
            return node
        key("Tab")
    fail("Tab never reached %r; the focus is on %s" % (name, describe(focused(app)) if focused(app) else "nothing"))


def press(app, name, role=None, with_key="Return"):
    tab_to(app, name, role)
    key(with_key)


def dialog_named(name):
    app = application()
    if app is None:
        return None
    for node, _ in walk(app):
        if node.getRoleName() == "dialog" and showing(node) and (name is None or node.name == name):
            return node
    return None


def main_address():
    """The main wallet's address, from the application's own log of its registration."""
    with open(LOG, errors="replace") as f:
        found = re.findall(r'"main_address":"(tb1[0-9a-z]+)"', f.read())
    return found[-1] if found else None


def fund(address, satoshis):
    params = json.dumps([{"address": address, "amount": satoshis}])
    subprocess.run([os.environ["A11Y_DEVNET"], "admin", "fund", params, "--url",
                    os.environ["A11Y_DEVNET_URL"]], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, OMBRIX_DEVNET_ADMIN_TOKEN=os.environ["A11Y_DEVNET_ADMIN_TOKEN"]))


def main():
    pyatspi.Registry.registerEventListener(_on_focus, "object:state-changed:focused")
    log = open(LOG, "w")
    app_proc = subprocess.Popen([os.environ["A11Y_APP"]], stderr=log)
    try:
        run(app_proc)
    finally:
        app_proc.terminate()
        try:
            app_proc.wait(20)
        except subprocess.TimeoutExpired:
            app_proc.kill()


def focus_window(app_proc):
    """Without a window manager nothing gives the window the keyboard: X's input focus goes to it."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app_proc.pid)],
                           capture_output=True, text=True)
    windows = found.stdout.split()
    for window in windows:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    if os.environ.get("A11Y_TRACE"):
        print("windows", windows, flush=True)
    return bool(windows)


def run(app_proc):
    app = wait("the application on the accessibility bus", application, 60)
    wait("the window", lambda: focus_window(app_proc), 30)
    # The login screen, once the set-up has installed the daemon.
    code = wait("the login screen", lambda: find(application(), "Referral code"), 120)
    app = application()
    check_and_save(app, "login")
    tab_to(app, "Referral code")
    type_text(os.environ["A11Y_INVITATION_CODE"])

    risk = wait("the wallet screen", lambda: find(application(), "Export Keys", "push button"), 60)
    app = application()
    check_and_save(app, "wallet")
    for node, _ in walk(app):
        if showing(node) and node.getRoleName() == "check box":
            tab_to(app, node.name, "check box")
            key("space")
            break
    press(app, "Export Keys", "push button")

    wait("the secret phrases", lambda: find(application(), "Copy secret phrases", "push button"), 60)
    app = application()
    check_and_save(app, "backup")
    press(app, "Copy secret phrases", "push button")

    wait("the dashboard", lambda: find(application(), "Start", "push button"), 120)
    # A first arrival shows the tutorial; Escape closes it.
    wait("the tutorial", lambda: dialog_named(None), 30)
    app = application()
    check_and_save(app, "tutorial")
    key("Escape")
    wait("the tutorial to close", lambda: dialog_named(None) is None, 10)
    check_and_save(app, "dashboard")

    address = wait("the main address in the log", main_address, 10)
    fund(address, 250000000)
    press(app, "Start", "push button")
    wait("the stake dialog", lambda: find(application(), "Stake", "push button"), 60)
    check_and_save(app, "stake")
    press(app, "Stake", "push button")
    wait("the stake under way", lambda: find(application(), "Done", "push button"), 90)
    check_and_save(app, "stake_processing")
    press(app, "Done", "push button")
    wait("the processing dialog to close", lambda: dialog_named(None) is None, 10)

    # The bridge confirms the stake within a few of its steps; Start again then asks the range.
    for _ in range(10):
        pump(2)
        press(app, "Start", "push button")
        shown = wait("a dialog", lambda: dialog_named(None), 30)
        if find(application(), "Confirm", "push button"):
            break
        key("Escape")
        wait("the dialog to close", lambda: dialog_named(None) is None, 10)
    wait("the range dialog", lambda: find(application(), "Confirm", "push button"), 60)
    check_and_save(app, "range")
    press(app, "Confirm", "push button")
    wait("the operator running", lambda: find(application(), "Pause", "push button"), 90)
    check_and_save(app, "running")

    press(app, "Pause", "push button")
    wait("the pause", lambda: find(application(), "Resume", "push button"), 60)
    check_and_save(app, "pause")
    # The drain takes the daemon's own time; the dialog closes with Escape meanwhile.
    key("Escape")
    wait("the pause dialog to close", lambda: dialog_named(None) is None, 10)

    press(app, "Settings", "push button")
    wait("the settings", lambda: find(application(), "Log Out", "push button"), 30)
    check_and_save(app, "settings")
    press(app, "Log Out", "push button")
    wait("the log-out question", lambda: dialog_named(None), 30)
    check_and_save(app, "log_out")
    press(app, "Log Out", "push button")
    wait("the login screen again", lambda: find(application(), "Referral code", "text"), 60)
    check_and_save(application(), "logged_out")
    print("a11y walk: done", flush=True)


if __name__ == "__main__":
    main()
