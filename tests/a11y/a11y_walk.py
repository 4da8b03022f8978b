"""The operator lifecycle from the keyboard alone, found, heard and checked through AT-SPI.

Key events go through XTest; every control is found by its accessible name and role, never by a
position. The walk runs as a screen reader does: its listeners are registered before the
application starts, it runs inside AT-SPI's own event loop (so names and states are read
through the client's cache, which only the application's change events keep current), and what
it hears is what a screen reader would speak: alerts as they appear, with their name at that
moment, name, description and state changes, and the focus.

At each screen: every focusable element has a name and a fitting role, no element reads as an
unnamed button or image, nothing hidden or covered is in the tree, and the focus rests on a
named control after every change of screen. Each step asserts what was heard. The tree is saved
as a11y_tree_<screen>.txt and what was heard as a11y_events_<screen>.txt.
"""
import json
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

OUT = os.environ["A11Y_OUT"]
LOG = os.path.join(os.environ.get("A11Y_TMP", "/tmp"), "a11y_app.log")
DEADLINE = time.monotonic() + float(os.environ.get("A11Y_DEADLINE_SECONDS", "480"))
# How long the stake-processing dialog may take to hear "Success" from its first status query.
STAKE_STATUS_SECONDS = float(os.environ.get("A11Y_STAKE_STATUS_SECONDS", "60"))

# Roles a focusable element may have, by AT-SPI role name.
FOCUSABLE_ROLES = {
    "push button", "check box", "radio button", "entry", "text", "page tab", "table",
    "list", "list item", "table cell", "menu item", "spin button", "slider", "dialog",
    "password text", "link", "combo box", "toggle button",
}
# What a screen reader listens to (Orca's own subscriptions, as far as this application goes).
EVENTS = [
    "object:state-changed:focused", "object:state-changed:showing",
    "object:state-changed:checked", "object:state-changed:selected",
    "object:state-changed:expanded", "object:property-change:accessible-name",
    "object:property-change:accessible-description", "object:property-change:accessible-value",
    "window:activate",
]


class WalkFailed(Exception):
    pass


def fail(message):
    raise WalkFailed(message)


def safe(fn, default=None):
    try:
        return fn()
    except Exception:
        return default


# ---- what a screen reader hears ----

class Heard:
    """Every event as a screen reader would speak it, in order."""

    def __init__(self):
        self.lines = []
        self.focus = None
        self.saved = 0

    def __call__(self, event):
        source = event.source
        role = safe(source.getRoleName, "?")
        name = safe(lambda: source.name, "") or ""
        kind = event.type
        if kind == "object:state-changed:focused":
            if event.detail1:
                self.focus = source
                self.add("focus", role, name)
            elif self.focus is not None and safe(lambda: source == self.focus, False):
                self.focus = None
        elif kind == "object:state-changed:showing":
            if event.detail1 and role in ("alert", "notification"):
                self.add("alert", role, name)
        elif kind.startswith("object:state-changed:"):
            self.add(kind.split(":")[-1] + "=" + str(event.detail1), role, name)
        elif kind == "object:property-change:accessible-name":
            self.add("name", role, name)
        elif kind == "object:property-change:accessible-description":
            self.add("description", role, name, safe(lambda: source.description, "") or "")
        elif kind == "object:property-change:accessible-value":
            self.add("value", role, name, str(safe(lambda: source.queryValue().currentValue, "")))
        elif kind == "window:activate":
            self.add("window", role, name)

    def add(self, what, role, name, extra=None):
        line = "%s: %s %r" % (what, role, name)
        if extra is not None:
            line += " %r" % extra
        self.lines.append(line)
        if os.environ.get("A11Y_TRACE"):
            print("heard", line, flush=True)

    def mark(self):
        return len(self.lines)

    def since(self, mark):
        return self.lines[mark:]

    def save(self, screen):
        with open(os.path.join(OUT, "a11y_events_%s.txt" % screen), "w") as f:
            f.write("\n".join(self.lines[self.saved:]) + "\n")
        self.saved = len(self.lines)


HEARD = Heard()


def said(what, text):
    """Lines "<what>: <role> '<name>'" whose name (or, for a description, whose text) is text."""
    return re.compile(r"^%s: .* %s$" % (re.escape(what), re.escape(repr(text))))


def heard(what, text, mark, seconds=30):
    """Waits until what was heard with that text since mark."""
    wanted = said(what, text)

    def found():
        return any(wanted.match(line) for line in HEARD.since(mark))
    wait("to hear %s %r (heard: %s)" % (what, text, HEARD.since(mark)[-12:]), found, seconds)


# ---- keys, waiting and the tree ----

KEYS = {"Tab", "Return", "space", "Escape", "Right", "Left", "BackSpace"}


def key(*names):
    # Through xdotool, as typed text goes: one path to the X server (XTest) for keys and text
    # keeps them in the order they were pressed.
    for name in names:
        assert name in KEYS, name
        subprocess.run(["xdotool", "key", name], check=True)
        pump(0.2)


def type_text(text):
    # xdotool adds the Shift a capital letter needs.
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)
    pump(0.2)


def pump(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def wait(what, predicate, seconds=60):
    end = min(time.monotonic() + seconds, DEADLINE)
    while time.monotonic() < end:
        found = predicate()
        if found:
            return found
        pump(0.25)
    fail("timed out waiting " + what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name and "ombrix" in app.name.lower():
            return app
    return None


def children(node):
    count = safe(lambda: node.childCount, 0) or 0
    for i in range(count):
        child = safe(lambda: node.getChildAtIndex(i))
        if child is not None:
            yield child


def walk(node, depth=0):
    yield node, depth
    for child in children(node):
        yield from walk(child, depth + 1)


def has(node, state):
    return safe(lambda: node.getState().contains(state), False)


def extents(node):
    box = safe(lambda: node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    return (box.x, box.y, box.width, box.height) if box else None


def inside(inner, outer, slack=2):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return (x >= ox - slack and y >= oy - slack and x + w <= ox + ow + slack
            and y + h <= oy + oh + slack)


def overlaps(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def find(app, name, role=None):
    for node, _ in walk(app):
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
    return None


def names_in_tree(app):
    return {node.name for node, _ in walk(app) if node.name}


def describe(node):
    return "%s %r" % (safe(node.getRoleName, "?"), safe(lambda: node.name, "?"))


def check_and_save(app, screen):
    """The tree as a client meets it: named controls, nothing hidden or covered in it. A tree
    read while it changes (a toast hiding as the walk reads it) is read again: what stays wrong
    over three reads a second apart is a problem."""
    for attempt in range(3):
        if attempt:
            print("a11y walk: %s read again (%s)" % (screen, "; ".join(sorted(set(problems)))),
                  flush=True)
            time.sleep(1)
        lines, problems = read_tree(app)
        if not problems:
            break
    with open(os.path.join(OUT, "a11y_tree_%s.txt" % screen), "w") as f:
        f.write("\n".join(lines) + "\n")
    HEARD.save(screen)
    if problems:
        fail("%s: %s" % (screen, "; ".join(sorted(set(problems)))))
    print("a11y walk: %s checked (%d elements)" % (screen, len(lines)), flush=True)


def read_tree(app):
    """The tree's lines and what is wrong in it."""
    lines, problems = [], []
    window = None
    layers = []
    controls = []
    nodes = list(walk(app))
    for node, depth in nodes:
        role, name = safe(node.getRoleName, "?"), safe(lambda: node.name, "") or ""
        focusable = has(node, pyatspi.STATE_FOCUSABLE)
        lines.append("%s%s %r%s" % ("  " * depth, role, name, " [focusable]" if focusable else ""))
        if role in ("frame", "window") and window is None:
            window = node
        # Qt's own controls keep their parts (a field's scroll bars, a table's rows out of view).
        inner = any(is_within(node, control) for control in controls)
        if role in ("text", "entry", "password text", "table"):
            controls.append(node)
        if role != "application" and not inner and not has(node, pyatspi.STATE_SHOWING):
            problems.append("%s is in the tree but not showing" % describe(node))
        if role in ("push button", "image") and not name.strip():
            problems.append("unnamed " + role)
        if focusable and role not in ("frame", "filler", "panel", "window", "application"):
            if not name.strip() and role not in ("table", "list"):
                problems.append("focusable %s without a name" % role)
            if role not in FOCUSABLE_ROLES:
                problems.append("focusable element %r reads as %s" % (name, role))
        if role == "dialog" or (role == "panel" and name):
            layers.append(node)
    if window is None or not (window.name or "").endswith("- Ombrix"):
        problems.append("the window is named %r" % (window.name if window else None))
    screen_box = extents(window) if window else None
    for node, _ in nodes:
        box = extents(node)
        if not box or box[2] <= 0 or box[3] <= 0 or node is window:
            continue
        # What is read: a text, a control, a picture; a container may reach past what it clips.
        if safe(lambda: node.childCount, 0) != 0 and not has(node, pyatspi.STATE_FOCUSABLE):
            continue
        if screen_box and not inside(box, screen_box):
            problems.append("%s lies outside the window" % describe(node))
        # Nothing outside a dialog or the settings panel may lie under it.
        for layer in layers:
            if node is layer or is_within(node, layer) or is_within(layer, node):
                continue
            if overlaps(box, extents(layer)) and node.getRoleName() != "alert":
                problems.append("%s lies under %s" % (describe(node), describe(layer)))
    # No two things a client reads lie on one another: one of them would be covered.
    read = [(node, extents(node)) for node, _ in nodes
            if safe(lambda: node.childCount, 1) == 0 and (safe(lambda: node.name, "") or "").strip()
            and safe(node.getRoleName, "") != "alert"
            and not any(is_within(node, control) for control in controls)]
    for i, (a, box_a) in enumerate(read):
        for b, box_b in read[i + 1:]:
            if box_a and box_b and overlaps(box_a, box_b):
                problems.append("%s and %s lie on one another" % (describe(a), describe(b)))
    return lines, problems


def is_within(node, ancestor):
    parent = safe(lambda: node.parent)
    while parent is not None:
        if parent == ancestor:
            return True
        parent = safe(lambda: parent.parent)
    return False


def focused():
    pump(0.1)
    return HEARD.focus


def focus_is_named_control(after):
    """After a change of screen the focus has moved, and rests on a named control, not a page."""
    def named():
        if not any(line.startswith("focus:") for line in HEARD.since(after)):
            return None
        node = focused()
        role, name = safe(node.getRoleName, ""), safe(lambda: node.name, "") or ""
        return node if name.strip() and role in FOCUSABLE_ROLES - {"dialog"} else None
    return wait("for the focus on a named control (it is on %s)" %
                (describe(focused()) if focused() else "nothing"), named, 15)


def tab_to(name, role=None, presses=40):
    """Presses Tab until the element of that name has the focus."""
    for _ in range(presses):
        node = focused()
        if os.environ.get("A11Y_TRACE"):
            print("focus:", describe(node) if node else None, flush=True)
        if node is not None and node.name == name and (role is None or node.getRoleName() == role):
            return node
        key("Tab")
    fail("Tab never reached %r; the focus is on %s" %
         (name, describe(focused()) if focused() else "nothing"))


def press(name, role=None, with_key="Return"):
    """Tabs to the element and presses it; returns the mark of what is heard from the press on
    (the focus events of the Tabs that reached it come before it)."""
    tab_to(name, role)
    mark = HEARD.mark()
    key(with_key)
    return mark


def dialog_named(name):
    app = application()
    if app is None:
        return None
    for node, _ in walk(app):
        if node.getRoleName() == "dialog" and (name is None or node.name == name):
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


def focus_window(app_proc):
    """Without a window manager nothing gives the window the keyboard: X's input focus goes to it."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app_proc.pid)],
                           capture_output=True, text=True)
    windows = found.stdout.split()
    for window in windows:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    return bool(windows)


# ---- the walk ----

TUTORIAL_PAGES = [
    "To begin, deposit BTC to support transactions processed on the bridge.",
    "Click \u201cStart Operator\u201d to begin processing transactions.",
]


def run(app_proc):
    wait("for the application on the accessibility bus", application, 60)
    wait("for the window", lambda: focus_window(app_proc), 30)
    # The login screen, once the set-up has installed the daemon. The set-up spoke.
    mark = 0
    wait("for the login screen", lambda: find(application(), "Referral code"), 120)
    heard("alert", "Loading Docker.... ", mark)
    app = application()
    focus_is_named_control(mark)
    check_and_save(app, "login")

    # A code that does not exist: the answer under the field is heard when it appears.
    mark = HEARD.mark()
    tab_to("Referral code")
    type_text("ZZZZZZ")
    heard("alert", "Invitation code does not exist", mark)
    check_and_save(application(), "login_invalid")
    # Back to the field: the full field gave up the focus, which Qt does not signal, so the
    # last focus heard is no guide here.
    HEARD.focus = None
    tab_to("Referral code")
    key(*["BackSpace"] * 6)
    mark = HEARD.mark()
    type_text(os.environ["A11Y_INVITATION_CODE"])

    wait("for the wallet screen", lambda: find(application(), "Export Keys", "push button"), 60)
    app = application()
    # The box the button needs comes first.
    first = focus_is_named_control(mark)
    if describe(first) != "check box 'Risk agreement'":
        fail("the wallet screen's first stop is %s" % describe(first))
    check_and_save(app, "wallet")
    mark = HEARD.mark()
    key("Tab")
    press("Export Keys", "push button")
    heard("alert", 'Please agree to "be aware of Risks"', mark)
    press("Risk agreement", "check box", "space")
    heard("checked=1", "Risk agreement", mark)
    mark = press("Export Keys", "push button")

    wait("for the secret phrases", lambda: find(application(), "Copy secret phrases", "push button"), 60)
    focus_is_named_control(mark)
    check_and_save(application(), "backup")
    mark = press("Copy secret phrases", "push button")
    heard("alert", "Open Operator....", mark, 60)

    wait("for the dashboard", lambda: find(application(), "Start", "push button"), 120)
    # A first arrival shows the tutorial; only the page in view is in the tree.
    tutorial = wait("for the tutorial", lambda: dialog_named(None), 30)
    focus_is_named_control(mark)
    app = application()
    names = names_in_tree(app)
    if TUTORIAL_PAGES[0] not in names or TUTORIAL_PAGES[1] in names:
        fail("the tutorial's tree holds other pages than the first")
    check_and_save(app, "tutorial")
    mark = HEARD.mark()
    key("Right")
    heard("description", "Page 2 of 5: " + TUTORIAL_PAGES[1], mark, 10)

    def second_page_alone():
        names = names_in_tree(application())
        return TUTORIAL_PAGES[1] in names and TUTORIAL_PAGES[0] not in names
    wait("for the arrow key to turn the tutorial to its second page alone", second_page_alone, 10)
    mark = HEARD.mark()
    key("Escape")
    wait("for the tutorial to close", lambda: dialog_named(None) is None, 10)
    focus_is_named_control(mark)
    app = application()
    if find(app, "Back to the balance") or find(app, "Operating"):
        fail("the balance card's back is in the tree while its front shows")
    check_and_save(app, "dashboard")

    address = wait("for the main address in the log", main_address, 10)
    fund(address, 250000000)
    mark = press("Start", "push button")
    wait("for the stake dialog", lambda: find(application(), "Stake", "push button"), 60)
    focus_is_named_control(mark)
    check_and_save(application(), "stake")
    mark = press("Stake", "push button")
    wait("for the stake under way", lambda: find(application(), "Done", "push button"), 90)
    heard("alert", "staking...", mark)
    focus_is_named_control(mark)
    check_and_save(application(), "stake_processing")
    # The devnet signs a stake at once: the dialog's first status query, made as it opens,
    # turns "Processing" into "Success", and a listener hears the new name.
    heard("name", "Success", mark, STAKE_STATUS_SECONDS)
    if not dialog_named("Success"):
        fail("the stake dialog is not named \"Success\"")
    HEARD.save("stake_success")
    mark = press("Done", "push button")

    wait("for the range dialog", lambda: find(application(), "Confirm", "push button"), 60)
    focus_is_named_control(mark)
    app = application()
    for field in ("Minimum amount in BTC", "Maximum amount in BTC"):
        if not find(app, field):
            fail("no field named %r" % field)
    check_and_save(app, "range")
    mark = press("Confirm", "push button")
    wait("for the operator running", lambda: find(application(), "Pause", "push button"), 90)
    heard("name", "Pause", mark)
    focus_is_named_control(mark)
    check_and_save(application(), "running")

    # The history's page tabs: the arrow keys select the other one, and a client hears it.
    mark = press("Show transaction history", "push button")
    heard("name", "Hide transaction history", mark, 10)
    tab_to("Deposit", "page tab")
    key("Right")
    heard("selected=1", "Withdraw", mark, 10)
    tab = focused()
    if describe(tab) != "page tab 'Withdraw'" or not has(tab, pyatspi.STATE_SELECTED):
        fail("the arrow key left the focus on %s" % describe(tab))
    check_and_save(application(), "history")
    press("Hide transaction history", "push button")

    mark = press("Pause", "push button")
    wait("for the pause", lambda: find(application(), "Resume", "push button"), 60)
    heard("name", "Start", mark)
    focus_is_named_control(mark)
    check_and_save(application(), "pause")
    # The drain takes the daemon's own time; the dialog closes with Escape meanwhile.
    mark = HEARD.mark()
    key("Escape")
    wait("for the pause dialog to close", lambda: dialog_named(None) is None, 10)
    focus_is_named_control(mark)

    mark = press("Settings", "push button")
    wait("for the settings", lambda: find(application(), "Log Out", "push button"), 30)
    # The panel takes the keyboard; what it lies over is in neither the tree nor the Tab order.
    focus_is_named_control(mark)
    check_and_save(application(), "settings")
    mark = press("Log Out", "push button")
    wait("for the log-out question", lambda: dialog_named(None), 30)
    focus_is_named_control(mark)
    check_and_save(application(), "log_out")
    mark = press("Log Out", "push button")
    wait("for the login screen again", lambda: find(application(), "Referral code", "text"), 60)
    focus_is_named_control(mark)
    check_and_save(application(), "logged_out")
    print("a11y walk: done", flush=True)


def dump_failure():
    """The tree and the focus where the walk stopped, for the one who reads the failure."""
    app = application()
    lines = ["focus: %s" % (describe(focused()) if focused() else "nothing")]
    if app is not None:
        lines += ["%s%s %r" % ("  " * depth, safe(node.getRoleName, "?"), safe(lambda: node.name, ""))
                  for node, depth in walk(app)]
    with open(os.path.join(OUT, "a11y_failure.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    for event in EVENTS:
        pyatspi.Registry.registerEventListener(HEARD, event)
    log = open(LOG, "w")
    app_proc = subprocess.Popen([os.environ["A11Y_APP"]], stderr=log)
    outcome = {}

    def walk_once():
        try:
            run(app_proc)
        except WalkFailed as e:
            outcome["failure"] = str(e)
            dump_failure()
        except Exception as e:  # noqa: BLE001 - any error ends the walk with its message
            outcome["failure"] = "%s: %s" % (type(e).__name__, e)
        finally:
            Atspi.event_quit()
        return False

    try:
        # Inside AT-SPI's event loop, as a screen reader runs: reads go through its cache.
        GLib.idle_add(walk_once)
        Atspi.event_main()
    finally:
        HEARD.save("end")
        app_proc.terminate()
        try:
            app_proc.wait(20)
        except subprocess.TimeoutExpired:
            app_proc.kill()
    if "failure" in outcome:
        print("a11y walk: " + outcome["failure"], file=sys.stderr, flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
