"""A program fault on the transfer worker: the fatal-error dialog shows over
the wizard, on its thread, with the report; the error log holds it; the card
keeps nothing of the transfer; after OK the page is ready again, and Cancel
ends the wizard as ever. On the smallest screen (800x600 at twice the
scale) the dialog fits the screen.

fatal.py VELMORA VELMORA_CLI WORK_DIR OUTPUT_DIR [LANGUAGE]

The fault is a real one, which a correct program cannot be made to have
otherwise: velmora-faultlib, loaded into the program, writes through a null
pointer inside sync_file_range(2) of a card file on the worker's thread.
"""

import glob
import os
import subprocess
import sys

import pyatspi

from drive import CLI, MESSAGE, App, button, check, labels, mounted, run_scenarios, wait_until, window_shot
from screens import Screen, geometry, inside
from transfer import pack

FAULTLIB = os.path.join(os.path.dirname(CLI), "libvelmora-faultlib.so")


def error_information(app):
    """The text of the fatal-error dialog's error information, once it shows."""
    shown = wait_until(lambda: app.find("text", timeout=0) is not None, timeout=30)
    if not shown:
        return ""
    field = app.find("text", timeout=0)
    return field.queryText().getText(0, -1)


def windows_fit(app, what, width, height):
    """Every window of the program lies whole on the screen."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.process.pid)],
                           capture_output=True, text=True).stdout.split()
    check(f"{what}: windows found", len(found) >= 2, True)
    for window in found:
        place = geometry(window)
        check(f"{what}: a window on the screen", inside(place, (0, 0, width, height)), True)


def fault_on_the_worker(machine, scale=None, screen=None):
    card = machine.add_card("sdb", 17, "CARD")
    update = pack("fatal", os.urandom(1 << 20))
    temporary = os.path.join(machine.root, "tmp")
    os.makedirs(temporary)
    environment = machine.environment()
    # A sanitized program wants its runtime first among the libraries; the
    # fault library needs none of it.
    sanitizer = ":".join(filter(None, (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0")))
    environment.update({"LD_PRELOAD": FAULTLIB, "VELMORA_FAULT_ON_CARD_WRITE": "1", "TMPDIR": temporary,
                        "ASAN_OPTIONS": sanitizer})
    app = App(update, environment=environment, scale=scale)
    app.accessible()
    app.press(button(20201))
    app.press(button(20201))
    app.press(MESSAGE[2022])

    report = error_information(app)
    check("fatal: the dialog's error information", report.startswith(MESSAGE[5608]), True)
    check("fatal: the fault in the report", "access violation" in report, True)
    explanation = MESSAGE[5606].split("\n\n")[0]
    check("fatal: the dialog's explanation", any(t.startswith(explanation) for t in labels(app)), True)
    check("fatal: the wizard still there", app.process.poll(), None)
    if screen is not None:
        windows_fit(app, "fatal on a small screen", *screen)
        window_shot("fatal-dialog-small", "Velmora")
    else:
        window_shot("fatal-dialog", "Velmora")
    logs = glob.glob(os.path.join(temporary, "*", "ErrorReport.xml"))
    check("fatal: the error log written", len(logs), 1)
    if logs:
        with open(logs[0], encoding="utf-8") as log:
            check("fatal: the error log holds the fault", "access violation" in log.read(), True)

    app.press(button(20120))
    check("fatal: the page ready again",
          wait_until(lambda: app.find("push button", MESSAGE[2022], timeout=0) is not None, timeout=10), True)
    transfer = app.find("push button", MESSAGE[2022], timeout=0)
    check("fatal: Program Device enabled",
          transfer is not None and transfer.getState().contains(pyatspi.STATE_ENABLED), True)
    check("fatal: no Update Complete", MESSAGE[2010] in labels(app), False)
    check("fatal: nothing of the transfer on the card", os.listdir(machine.content(card)), [])
    check("fatal: the card still mounted", mounted(card), True)
    if screen is None:
        window_shot("fatal-after", "Velmora")
    app.press(button(20203))
    check("fatal: exit code after Cancel", app.exit_code(), 1)


def main():
    status = run_scenarios("fatal", (("", fault_on_the_worker),))
    small = Screen(800, 600)
    try:
        check("800x600: the X server", small.ready, True)
        if small.ready:
            status |= run_scenarios("fatal-small", (("", lambda machine: fault_on_the_worker(
                machine, scale=2, screen=(800, 600))),))
    finally:
        small.close()
    return status


if __name__ == "__main__":
    sys.exit(main())
