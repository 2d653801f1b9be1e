"""The wizard's window destroyed from outside during a transfer, as a tool
or a crashed window manager does it: the program ends as closing it does,
the transfer stopped, the card as it was, the exit code as for Cancel.

window.py VELMORA VELMORA_CLI WORK_DIR OUTPUT_DIR
"""

import os
import subprocess
import sys

from drive import check, mounted, run_scenarios, wait_until, window_shot
from kept_whole import changes, percent_done, program, program_check, snapshot, stage_names, update
from transfer import fuse_card, start


def destroyed(machine):
    card = fuse_card(machine, "GONE", "slow", "--rate", str(8 << 20))
    if card is None:
        return
    try:
        old = update("gone-old", {1: os.urandom(600000), 33: os.urandom(300000), 20: os.urandom(50000)},
                     {"chart0.tpc": os.urandom(40000)})
        new = update("gone-new", {1: os.urandom(40 << 20), 33: os.urandom(300000), 20: os.urandom(50000)},
                     {"chart0.tpc": os.urandom(40000)})
        check("destroyed: the older update programmed", program(card, old)[0], 0)
        before = snapshot(card.backing)
        machine.add_card("sdm", 193, "GONE", card.mount_point)
        app = start(machine, new)
        check("destroyed: 10 % written", wait_until(lambda: percent_done(app) >= 10, timeout=30), True)
        window_shot("window-before-destroyed", "Velmora")
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.process.pid)],
                                 capture_output=True, text=True).stdout.split()
        check("destroyed: the window found", len(windows) >= 1, True)
        for window in windows:
            subprocess.run(["xdotool", "windowclose", window], check=False, stderr=subprocess.DEVNULL)
        check("destroyed: exit code as for Cancel", app.exit_code(timeout=15), 1)
        check("destroyed: the card as it was", changes(before, snapshot(card.backing)), [])
        check("destroyed: no temporary name left", stage_names(card.backing), [])
        check("destroyed: the card still mounted", mounted(card.mount_point), True)
        check("destroyed: the older update checks out", program_check(card, old), 0)
    finally:
        card.close()


def main():
    return run_scenarios("window", (("", destroyed),))

if __name__ == "__main__":
    sys.exit(main())
