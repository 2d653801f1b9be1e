"""A card keeps the update it holds until the new one is whole, seen through
the real velmora driven over AT-SPI: Stop during a large update on a slow
card, and a card without room for old and new side by side, where the
wizard asks before it erases (No leaves the card alone, Yes programs it).

kept_whole.py VELMORA VELMORA_CLI WORK_DIR OUTPUT_DIR

Each card is a FUSE fault card holding an older update that velmora-cli
programmed onto it; what the card holds is judged through its backing
folder, byte for byte.
"""

import hashlib
import os
import subprocess
import sys

from drive import (CLI, MESSAGE, WORK, button, check, run_scenarios, labels, mounted, text, wait_until,
                   window_shot)
from transfer import FuseCard, box_texts, enabled, fuse_card, idle, start

UNIT = 32768
STAGE_NAMES = (".velmora-new", ".velmora-ready")


def update(name, databases, charts):
    """An update in a folder of its own, its charts beside it: databases is
    kind -> bytes, charts is name -> bytes. Returns the update's path."""
    folder = os.path.join(WORK, name)
    os.makedirs(os.path.join(folder, "charts"))
    sources = []
    for kind, data in databases.items():
        source = os.path.join(folder, f"{kind}.db")
        with open(source, "wb") as out:
            out.write(data)
        sources.append(f"{kind}={source}")
    for chart, data in charts.items():
        with open(os.path.join(folder, "charts", chart), "wb") as out:
            out.write(data)
    path = os.path.join(folder, "update.vlm")
    subprocess.run([CLI, "pack", "-o", path, "--device", "Skyline 400", "--database", "North Atlantic", "--major",
                    "26", "--minor", "3", *sources], check=True, stdout=subprocess.DEVNULL)
    return path


def program(card, path, *options):
    """velmora-cli onto the card's root: its exit code and what it said."""
    done = subprocess.run([CLI, "program", "--card", card.mount_point, *options, path], capture_output=True, text=True)
    return done.returncode, done.stderr


def program_check(card, path):
    """velmora-cli check of the update against the card: its exit code."""
    return subprocess.run([CLI, "check", "--card", card.mount_point, path], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


def snapshot(folder):
    """Every file below the folder by its relative path, with its sha256;
    folders as None."""
    seen = {}
    for parent, folders, files in os.walk(folder):
        for name in folders:
            seen[os.path.relpath(os.path.join(parent, name), folder)] = None
        for name in files:
            with open(os.path.join(parent, name), "rb") as source:
                seen[os.path.relpath(os.path.join(parent, name), folder)] = hashlib.sha256(source.read()).hexdigest()
    return seen


def stage_names(folder):
    return sorted(path for path in snapshot(folder) if path.endswith(STAGE_NAMES))


def changes(before, after):
    """The paths added, removed or changed, for a readable failure."""
    return sorted(path for path in before.keys() | after.keys() if before.get(path, "-") != after.get(path, "-"))


def byte_size(bytes_):
    """A size as the program writes it (10101, 10102)."""
    kilobytes = bytes_ // 1024 + (1 if bytes_ % 1024 >= 512 else 0)
    if kilobytes < 1000:
        return text(10101, str(kilobytes))
    return text(10102, f"{bytes_ / 1048576:.{2 if kilobytes <= 9999 else 1}f}")


def allocated(size):
    return -(-size // UNIT) * UNIT


def percent_done(app):
    """The percentage of the transfer phase, while the card is written."""
    if MESSAGE[2008] not in labels(app):
        return 0
    bar = app.find("progress bar", MESSAGE[20141], timeout=0)
    return bar.queryValue().currentValue if bar is not None else 0


def stop_at_a_quarter(machine):
    """Stop Transfer at 25 % of a large database on a slow card that holds
    an older update: the card is as it was, and holds no temporary name."""
    card = fuse_card(machine, "KEPT", "slow", "--rate", str(8 << 20))
    if card is None:
        return
    try:
        old = update("kept-old", {1: os.urandom(600000), 33: os.urandom(300000), 20: os.urandom(50000)},
                     {f"chart{i}.tpc": os.urandom(40000) for i in range(3)})
        new = update("kept-new", {1: os.urandom(40 << 20), 33: os.urandom(300000), 20: os.urandom(50000)},
                     {name: os.urandom(40000) for name in ("chart0.tpc", "chart1.tpc", "chart9.tpc")})
        check("stop: the older update programmed", program(card, old)[0], 0)
        before = snapshot(card.backing)
        machine.add_card("sdk", 161, "KEPT", card.mount_point)
        app = start(machine, new)
        check("stop: 25 % written", wait_until(lambda: percent_done(app) >= 25, timeout=30), True)
        check("stop: written beside the old file",
              os.path.exists(f"{card.backing}/ldr_sys/avtn_db.bin.velmora-new"), True)
        app.press(MESSAGE[2023])
        check("stop: idle again", idle(app), True)
        check("stop: never complete", MESSAGE[2010] in labels(app), False)
        after = snapshot(card.backing)
        check("stop: the card as it was", changes(before, after), [])
        check("stop: no temporary name left", stage_names(card.backing), [])
        check("stop: the card still mounted", mounted(card.mount_point), True)
        check("stop: the older update checks out", program_check(card, old), 0)
        window_shot("kept-whole-stopped", "Velmora")
        app.press("Cancel")
        check("stop: exit code", app.exit_code(), 1)
    finally:
        card.close()


def erase_first(machine):
    """A card with room for the new update only once the old one is gone:
    the wizard asks; No leaves the card as it was, Yes programs it."""
    capacity = 14 << 20
    card = fuse_card(machine, "TIGHT", "tight", "--capacity", str(capacity), "--unit", str(UNIT))
    if card is None:
        return
    try:
        old = update("tight-old", {1: os.urandom(3000000), 33: os.urandom(2000000), 20: os.urandom(300000)},
                     {f"chart{i}.tpc": os.urandom(100000) for i in range(4)})
        databases = {1: os.urandom(6000000), 33: os.urandom(3000000), 20: os.urandom(300000)}
        charts = {f"chart{i}.tpc": os.urandom(120000) for i in (0, 1, 2, 5, 6)}
        new = update("tight-new", databases, charts)
        check("erase first: the older update programmed", program(card, old)[0], 0)
        before = snapshot(card.backing)
        # Every database carries its four-byte checksum on the card; the
        # folders are there already; the list that marks the new files
        # ready takes a unit of its own.
        needed = sum(allocated(len(data) + 4) for data in databases.values())
        needed += sum(allocated(len(data)) for data in charts.values())
        needed += UNIT
        status = os.statvfs(card.mount_point)
        free = status.f_bavail * status.f_frsize
        check("erase first: no room beside, room once erased", free < needed <= capacity, True)
        question = text(2057, byte_size(needed), byte_size(free))

        code, said = program(card, new)
        check("erase first: the command line refuses", code, 1)
        check("erase first: the command line asks the question", question in said, True)
        check("erase first: the command line names --erase-first",
              any("--erase-first" in line for line in said.splitlines()), True)
        check("erase first: the command line leaves the card", changes(before, snapshot(card.backing)), [])

        machine.add_card("sdl", 177, "TIGHT", card.mount_point)
        app = start(machine, new)
        shown = box_texts(app, timeout=30)
        check("erase first: the question", question in shown, True)
        if question not in shown:
            print(f"     shown: {shown!r}")
        window_shot("kept-whole-erase-first", "Velmora")
        app.press(button(20213))
        # Nothing is written after No: the page is idle again at once.
        check("erase first No: idle again", enabled(app.find("push button", MESSAGE[2022], timeout=10)), True)
        check("erase first No: no message", app.find("alert", timeout=1), None)
        check("erase first No: never complete", MESSAGE[2010] in labels(app), False)
        check("erase first No: the card as it was", changes(before, snapshot(card.backing)), [])
        check("erase first No: no temporary name left", stage_names(card.backing), [])
        window_shot("kept-whole-erase-first-no", "Velmora")

        app.press(MESSAGE[2022])
        check("erase first Yes: the question again", question in box_texts(app, timeout=30), True)
        app.press(button(20212))
        check("erase first Yes: done", idle(app), True)
        check("erase first Yes: Update Complete", MESSAGE[2010] in labels(app), True)
        check("erase first Yes: no temporary name left", stage_names(card.backing), [])
        check("erase first Yes: only the new charts",
              sorted(os.listdir(f"{card.backing}/sl_tpc/charts")), sorted(charts))
        window_shot("kept-whole-erased-first", "Velmora")
        app.press("Finish")
        check("erase first Yes: exit code after Finish", app.exit_code(), 0)
        check("erase first Yes: unmounted", mounted(card.mount_point), False)
        # Back in the reader, the card holds the new update.
        card.close()
        card = FuseCard(card.mount_point, "--capacity", str(capacity), "--unit", str(UNIT))
        check("erase first Yes: the card holds the new update", program_check(card, new), 0)
    finally:
        card.close()


def main():
    return run_scenarios("kept-", (("stop", stop_at_a_quarter), ("erase-first", erase_first)))

if __name__ == "__main__":
    sys.exit(main())
