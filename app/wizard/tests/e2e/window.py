"""The wizard's window destroyed from outside during a transfer, as a tool
or a crashed window manager does it, or its connection to the X server
killed (xkill): the program ends as closing it does, the transfer stopped,
the card as it was, no temporary copy left, the exit code as for Cancel.

window.py VELMORA VELMORA_CLI WORK_DIR OUTPUT_DIR
"""

import os
import subprocess
import sys

from drive import check, mounted, run_scenarios, wait_until, window_shot
from kept_whole import changes, percent_done, program, program_check, snapshot, stage_names, update
from transfer import fuse_card, rgn_copies, start


def destroyed(machine):
    ended(machine, "destroyed", "GONE", "sdm", 193, "windowclose")


def display_lost(machine):
    ended(machine, "display lost", "LOST", "sdn", 209, "xkill")


def ended(machine, name, label, disk, minor, how):
    """The wizard's window ended from outside by how (xdotool's windowclose,
    or xkill of its X connection) while a slow card is written."""
    card = fuse_card(machine, label, "slow", "--rate", str(8 << 20))
    if card is None:
        return
    try:
        old = update(f"{how}-old", {1: os.urandom(600000), 33: os.urandom(300000), 20: os.urandom(50000)},
                     {"chart0.tpc": os.urandom(40000)})
        new = update(f"{how}-new", {1: os.urandom(40 << 20), 33: os.urandom(300000), 20: os.urandom(50000)},
                     {"chart0.tpc": os.urandom(40000)})
        check(f"{name}: the older update programmed", program(card, old)[0], 0)
        before = snapshot(card.backing)
        copies = rgn_copies()
        machine.add_card(disk, minor, label, card.mount_point)
        app = start(machine, new)
        check(f"{name}: 10 % written", wait_until(lambda: percent_done(app) >= 10, timeout=30), True)
        window_shot(f"window-before-{how}", "Velmora")
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.process.pid)],
                                 capture_output=True, text=True).stdout.split()
        check(f"{name}: the window found", len(windows) >= 1, True)
        for window in windows[:1] if how == "xkill" else windows:
            command = ["xkill", "-id", window] if how == "xkill" else ["xdotool", "windowclose", window]
            subprocess.run(command, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(f"{name}: exit code as for Cancel", app.exit_code(timeout=15), 1)
        check(f"{name}: the card as it was", changes(before, snapshot(card.backing)), [])
        check(f"{name}: no temporary name left", stage_names(card.backing), [])
        check(f"{name}: no temporary copy left", rgn_copies(), copies)
        check(f"{name}: the card still mounted", mounted(card.mount_point), True)
        check(f"{name}: the older update checks out", program_check(card, old), 0)
    finally:
        card.close()


def main():
    return run_scenarios("window", (("-destroyed", destroyed), ("-lost", display_lost)))

if __name__ == "__main__":
    sys.exit(main())
