"""Drives the window as a screen-reader user does, and checks what Orca said, from its debug log.

  orca_speech.py wait-for-orca LOG   waits until Orca has started
  orca_speech.py drive               waits for the window, then takes the steps below in turn
  orca_speech.py check LOG           once Orca has ended (its log is complete only then): each
                                     step's words were said, in the steps' order

A step moves the keyboard focus (through the accessibility bus, as Orca's own commands do) or
presses keys (with xdotool, as a user does); then Orca is given time to speak.
"""

import re
import subprocess
import sys
import time

import pyatspi

# "SPEECH OUTPUT: 'what was said'" and the voice Orca said it in.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:\{.*)?$", re.MULTILINE)
SETTLE = 1.2  # seconds for Orca to hear of a step and speak

# (what, how: focus ROLE NAME | keys KEY..., what Orca says then: a regular expression, or a
# tuple of them for utterances said one after the other)
STEPS = [
    ("the window", ("window",), r"^Quellin dialog\."),
    # A block that can be switched: a check box, checked while on. Space selects it first; then
    # each Space switches it, and Orca says the new state.
    ("block button, on", ("focus", "check box", "Graphic EQ"), r"^Graphic EQ check box checked\."),
    ("block button selected", ("keys", "space"), None),
    ("block button switched off", ("keys", "space"), r"^not checked$"),
    ("block button switched on", ("keys", "space"), r"^checked$"),
    ("the Master, a plain button", ("focus", "push button", "Master"), r"^Master push button\."),
    # A parameter's slider: named by its parameter, its value as its box shows it, the new value
    # after each step of an arrow key.
    ("slider on focus", ("focus", "spin button", "31.2 Hz"), r"^31\.2 Hz 0 dB spin button\."),
    ("slider one step up", ("keys", "Up"), r"^1 dB$"),
    ("slider two steps down", ("keys", "Down", "Down"), r"^-1 dB$"),
    # A slider a controller moves says which (the script maps CC 21 to it before the window starts).
    ("a mapped slider", ("focus", "spin button", "62.5 Hz"), r"mapped to CC 21 on channel 1"),
    # The patch's name box is named; the patch list's "+" says what it does.
    ("the Name box", ("focus", "text", "Name"), r"^Name text\."),
    ("the patch list's +", ("focus", "push button", "Add patch"), r"^Add patch push button\."),
    # A drop-down list: named by its caption, then its current item.
    ("a drop-down list", ("focus", "combo box", "Algorithm"), (r"^Algorithm combo box\.", r"^10-Band GEQ\.")),
    # The window's menu, from anywhere in the window (here a drop-down list): Shift+F10 or the
    # Menu key open it on its first entry, the arrows move in it, Escape goes back.
    ("the window's menu", ("keys", "shift+F10"), r"^Undo .+\.$"),
    ("down the menu", ("keys", "Down"), r"^Compare\.$"),
    ("the menu closed", ("keys", "Escape"), (r"^Quellin dialog$", r"^Algorithm combo box\.")),
    ("the Menu key", ("keys", "Menu"), r"^Undo .+\.$"),
    ("closed again", ("keys", "Escape"), None),
    # The archive window: its count is a notification, spoken once the results have settled.
    ("the archive window", ("keys", "ctrl+l"), (r"^Search: text\.$", r"^Patch Archive dialog", r"^notification 0 patches\.$")),
    ("a search typed", ("keys", "z", "z"), r"^notification 0 patches\.$"),
]


def find(root, role, name, timeout=8.0):
    """The first object of the role and name under root, waiting for it to appear."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = pyatspi.findDescendant(root, lambda a: a is not None and a.getRoleName() == role and a.name == name)
        if found is not None:
            return found
        time.sleep(0.2)
    raise AssertionError("no %s named %r in the window" % (role, name))


def window():
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name.lower() == "quellin" and app.childCount:
                return app
        time.sleep(0.2)
    raise AssertionError("the window did not appear on the accessibility bus")


def drive():
    app = window()
    for what, how, _ in STEPS:
        if how[0] == "window":
            # The keyboard to the window: there is no window manager on the virtual screen to give it.
            subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quellin$", "windowfocus",
                            "--sync"], check=True, stdout=subprocess.DEVNULL)
        elif how[0] == "focus":
            target = find(app, how[1], how[2])
            if not target.queryComponent().grabFocus():
                raise AssertionError("%s: %s %r did not take the focus" % (what, how[1], how[2]))
        else:
            for key in how[1:]:
                subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
                time.sleep(0.3)
        time.sleep(SETTLE)


def check(path):
    with open(path, errors="replace") as log:
        said = SPOKEN.findall(log.read())
    at = 0
    failed = False
    for what, _, pattern in STEPS:
        if pattern is None:
            continue
        patterns = pattern if isinstance(pattern, tuple) else (pattern,)
        match = next((i for i in range(at, len(said) - len(patterns) + 1)
                      if all(re.search(p, said[i + k]) for k, p in enumerate(patterns))), None)
        if match is None:
            print("FAIL %-30s Orca did not say /%s/ after %r" % (what, " / ".join(patterns), said[at - 1] if at else ""))
            failed = True
            continue
        print("ok   %-30s %r" % (what, " ".join(said[match:match + len(patterns)])))
        at = match + len(patterns)
    return 1 if failed else 0


def main():
    command = sys.argv[1]
    if command == "wait-for-orca":
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                with open(sys.argv[2], errors="replace") as text:
                    if "Startup complete" in text.read():
                        return 0
            except FileNotFoundError:
                pass
            time.sleep(0.2)
        print("Orca did not start", file=sys.stderr)
        return 1
    if command == "drive":
        try:
            drive()
        except AssertionError as failure:
            print("FAIL: %s" % failure)
            return 1
        return 0
    return check(sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
