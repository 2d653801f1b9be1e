"""Programs cards with the real velmora through AT-SPI, as a screen reader
user would: an update onto two cards, card after card in one reader (an
empty reader, the next card mounted elsewhere, and each card programmed as
it is inserted), a card too small, Stop during a large update on a slow
card, a counterfeit card found out by the read-back, a configuration card
with its script, and Cancel while the script's children run.

transfer.py VELMORA VELMORA_CLI WORK_DIR OUTPUT_DIR

The cards are real mounts (a tmpfs of its own bound onto the card's mount
point, a small tmpfs, FUSE fault cards for the stop and the counterfeit),
named as cards in USB readers by a fixture sysfs tree. There is no UDisks2:
the program unmounts each card it programmed itself, as root.
"""

import os
import struct
import subprocess
import sys
import time
import zlib

import pyatspi

from drive import (CLI, MESSAGE, WORK, App, check, run_scenarios, choose, failures, labels, mounted, text,
                   wait_until, window_shot)

FAULTCARD = os.path.join(os.path.dirname(CLI), "velmora-faultcard")


def pack(name, data):
    """An update whose one database (kind 1) holds the data; returns its path."""
    source = os.path.join(WORK, name + ".db")
    with open(source, "wb") as out:
        out.write(data)
    path = os.path.join(WORK, name + ".vlm")
    subprocess.run([CLI, "pack", "-o", path, "--device", "Skyline 400", "--database", "North Atlantic", "--major",
                    "26", "--minor", "3", "1=" + source], check=True, stdout=subprocess.DEVNULL)
    return path


def on_card(data):
    """What the card holds of a database: the data and its checksum trailer."""
    return data + struct.pack("<I", zlib.crc32(data) ^ 0xFFFFFFFF)


def read(path):
    try:
        with open(path, "rb") as source:
            return source.read()
    except OSError:
        return None


def enabled(node):
    return node is not None and node.getState().contains(pyatspi.STATE_ENABLED)


def idle(app):
    """The page is idle once its button offers to program again."""
    return wait_until(lambda: app.find("push button", MESSAGE[2022], timeout=0) is not None, timeout=60)


def rgn_copies():
    folder = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"Velmora-{os.getuid()}")
    return sorted(name for name in os.listdir(folder) if name.startswith("rgn")) if os.path.isdir(folder) else []


class FuseCard:
    """A FUSE fault card with the writeback cache and the options given:
    "--rate", str(4 << 20) for a slow one."""

    def __init__(self, mount_point, *options):
        self.mount_point = mount_point
        self.backing = mount_point + ".backing"
        os.makedirs(self.backing, exist_ok=True)
        self.process = subprocess.Popen([FAULTCARD, "--backing", self.backing, *options, mount_point],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.ready = wait_until(lambda: mounted(mount_point), timeout=10)

    def close(self):
        subprocess.run(["fusermount3", "-u", "-z", self.mount_point], check=False, stderr=subprocess.DEVNULL)
        self.process.kill()
        self.process.wait()


def fuse_card(machine, name, what, *options):
    """A FuseCard at the machine's media/NAME, or None where none can be
    mounted (a failure in CI, where it must be)."""
    folder = f"{machine.root}/media/{name}"
    os.makedirs(folder, exist_ok=True)
    card = FuseCard(folder, *options)
    if card.ready:
        return card
    print(f"note: the {what} FUSE card did not mount; it is not tried")
    if os.environ.get("CI") == "true":
        failures.append(f"{what} card: mount")
    card.close()
    return None


def box_texts(app, timeout):
    """The texts of the message box that a transfer shows, once it shows."""
    box = app.find("alert", timeout=timeout) or app.find("dialog", "Velmora", timeout=0)
    return labels(app, box) if box is not None else []


def start(machine, *arguments):
    """Starts the program on the machine's cards and presses "Program Device"
    on its transfer page, the first card selected."""
    app = App(*arguments, environment=machine.environment())
    app.accessible()
    app.press("Next >")
    app.press("Next >")
    app.press(MESSAGE[2022])
    return app


def update_cards(machine):
    """An update onto a card, then onto the next card with the same press."""
    data = os.urandom(3 << 20)
    update = pack("cards", data)
    first = machine.add_card("sdd", 49, "FIRST")
    app = start(machine, update)
    check("program: first card done", idle(app), True)
    texts = labels(app)
    check("program: Update Complete", MESSAGE[2010] in texts, True)
    check("program: successful", MESSAGE[2011] in texts, True)
    check("program: Finish enabled", enabled(app.find("push button", "Finish")), True)
    check("program: first card byte for byte", read(f"{machine.content(first)}/ldr_sys/avtn_db.bin") == on_card(data),
          True)
    check("program: first card unmounted", mounted(first), False)
    window_shot("transfer-complete", "Velmora")

    # The next card in another reader: back to the drive page, Find Drive
    # lists it, the user chooses it, and the same button programs it.
    second = machine.add_card("sde", 65, "ANOTHER")
    app.press("< Back")
    app.press("Find Drive")
    check("program: the other reader chosen", choose(app, f"ANOTHER ({second})"), True)
    app.press("Next >")
    check("program: page shown anew is clean", MESSAGE[2010] in labels(app), False)
    app.press(MESSAGE[2022])
    check("program: second card done", idle(app), True)
    check("program: second card byte for byte", read(f"{machine.content(second)}/ldr_sys/avtn_db.bin") == on_card(data),
          True)
    app.press("Finish")
    check("program: exit code after Finish", app.exit_code(), 0)


def one_reader(machine):
    """Card after card in one reader, as the transfer page tells the user:
    a card, the reader found empty, the next card wherever the desktop
    mounted it, then each card programmed as it is inserted."""
    data = os.urandom(1 << 20)
    update = pack("reader", data)
    device = "/dev/sdj"
    first = machine.add_card("sdj", 145, "ONE")
    app = start(machine, update)
    check("reader: first card done", idle(app), True)
    check("reader: first card byte for byte", read(f"{machine.content(first)}/ldr_sys/avtn_db.bin") == on_card(data),
          True)

    # Out of the reader: its folder is left bare and the reader is empty.
    machine.take_out(first)
    app.press(MESSAGE[2022])
    shown = box_texts(app, timeout=30)
    check("empty reader: message", text(2048, device) in shown, True)
    window_shot("transfer-empty-reader", "Velmora")
    app.press("OK")
    check("empty reader: idle again", idle(app), True)
    check("empty reader: nothing written into the bare folder", os.listdir(first), [])
    check("empty reader: Finish still enabled", enabled(app.find("push button", "Finish")), True)

    # The next card in the same reader, mounted elsewhere: no step back.
    second = machine.insert("sdj", "TWO")
    app.press(MESSAGE[2022])
    check("next card: done", idle(app), True)
    check("next card: Update Complete", MESSAGE[2010] in labels(app), True)
    check("next card: byte for byte", read(f"{machine.content(second)}/ldr_sys/avtn_db.bin") == on_card(data), True)
    check("next card: unmounted", mounted(second), False)

    # Each card as it is inserted; the card in the reader at the press,
    # programmed already, is not taken again.
    app.press(MESSAGE[2050], role="check box")
    app.press(MESSAGE[2022])
    waiting = text(2051, device)
    check("each card: waiting", wait_until(lambda: waiting in labels(app)), True)
    check("each card: Stop Transfer", app.find("push button", MESSAGE[2023]) is not None, True)
    check("each card: Finish disabled", enabled(app.find("push button", "Finish")), False)
    check("each card: check box disabled", enabled(app.find("check box", MESSAGE[2050])), False)
    window_shot("transfer-waiting", "Velmora")
    card = second
    for count, label in enumerate(("THREE", "FOUR"), 1):
        machine.take_out(card)
        # A person takes a moment to swap cards; the page looks at the reader
        # at least once a second.
        time.sleep(1.5)
        check(f"each card: nothing programmed before {label}", text(2052, str(count)) in "".join(labels(app)), False)
        card = machine.insert("sdj", label)
        status = text(2052, str(count)) + "\n" + waiting
        check(f"each card: {label} programmed", wait_until(lambda: status in labels(app), timeout=60), True)
        check(f"each card: {label} byte for byte",
              read(f"{machine.content(card)}/ldr_sys/avtn_db.bin") == on_card(data), True)
        check(f"each card: {label} unmounted", mounted(card), False)
        check(f"each card: still Stop Transfer after {label}", app.find("push button", MESSAGE[2023]) is not None, True)
        window_shot(f"transfer-each-card-{count}", "Velmora")
    app.press(MESSAGE[2023])
    check("each card: stopped", idle(app), True)
    check("each card: status gone", [t for t in labels(app) if waiting in t], [])
    check("each card: says it stopped", MESSAGE[2061] in labels(app), True)
    check("each card: check box enabled", enabled(app.find("check box", MESSAGE[2050])), True)
    check("each card: Finish enabled", enabled(app.find("push button", "Finish")), True)
    window_shot("transfer-each-card-stopped", "Velmora")
    app.press("Finish")
    check("each card: exit code after Finish", app.exit_code(), 0)


def small_card(machine):
    folder = f"{machine.root}/media/SMALL"
    os.makedirs(folder, exist_ok=True)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder], stderr=subprocess.DEVNULL).returncode:
        print("note: no tmpfs can be mounted here; the small card is not tried")
        if os.environ.get("CI") == "true":
            failures.append("small card: mount")
        return
    try:
        machine.add_card("sdf", 81, "SMALL", folder)
        update = pack("large", os.urandom(100000))
        app = start(machine, update)
        shown = box_texts(app, timeout=30)
        # 100 000 bytes and the folder ldr_sys/, in blocks of 4 KiB.
        expected = MESSAGE[2025].replace("%1$@", "104 KB").replace("%2$@", "64 KB")
        check("small card: message", expected in shown, True)
        window_shot("transfer-small-card", "Velmora")
        app.press("OK")
        check("small card: idle again", idle(app), True)
        check("small card: nothing written", os.listdir(folder), [])
        app.press("Cancel")
        check("small card: exit code", app.exit_code(), 1)
    finally:
        subprocess.run(["umount", folder], check=False)


def stop_on_slow_card(machine):
    card = fuse_card(machine, "SLOW", "slow", "--rate", str(4 << 20))
    if card is None:
        return
    try:
        machine.add_card("sdg", 97, "SLOW", card.mount_point)
        copies = rgn_copies()
        update = pack("slow", os.urandom(40 << 20))
        app = start(machine, update)
        # Written beside its place, under a name of its own, until it is whole.
        writing = wait_until(lambda: os.path.exists(f"{card.backing}/ldr_sys/avtn_db.bin.velmora-new"), timeout=30)
        check("stop: the card is being written", writing, True)
        check("stop: Transferring Data", any(t.startswith(MESSAGE[2002]) for t in labels(app)), True)
        window_shot("transfer-running", "Velmora")
        started = time.time()
        app.press(MESSAGE[2023])
        check("stop: idle again", idle(app), True)
        check("stop: within 3 s", time.time() - started < 3.5, True)
        check("stop: no card file", os.listdir(f"{card.backing}"), [])
        check("stop: no temporary copy", rgn_copies(), copies)
        check("stop: Finish still disabled", enabled(app.find("push button", "Finish")), False)
        check("stop: says so", MESSAGE[2061] in labels(app), True)
        window_shot("transfer-stopped", "Velmora")
        app.press("Cancel")
        check("stop: exit code", app.exit_code(), 1)

        # Terminated while it writes, as at the end of a session: the program
        # stops the transfer and cleans up before it ends.
        app = start(machine, update)
        writing = wait_until(lambda: os.path.exists(f"{card.backing}/ldr_sys/avtn_db.bin.velmora-new"), timeout=30)
        check("terminate: the card is being written", writing, True)
        app.process.terminate()
        check("terminate: exit code", app.exit_code(timeout=5), 1)
        check("terminate: no card file", os.listdir(f"{card.backing}"), [])
        check("terminate: no temporary copy", rgn_copies(), copies)
    finally:
        card.close()


def counterfeit_card(machine):
    """A card that keeps the first 400 000 bytes written and takes the rest
    without keeping it: the read-back finds it out, and the update is never
    called complete."""
    card = fuse_card(machine, "FAKE", "counterfeit", "--counterfeit", "400000")
    if card is None:
        return
    try:
        machine.add_card("sdi", 129, "FAKE", card.mount_point)
        update = pack("fake", os.urandom(900000))
        app = start(machine, update)
        shown = box_texts(app, timeout=60)
        counterfeit = MESSAGE[2046].replace("%1$@", "ldr_sys/avtn_db.bin") + "  " + MESSAGE[2072]
        check("counterfeit: message", counterfeit in shown, True)
        window_shot("transfer-counterfeit", "Velmora")
        app.press("OK")
        check("counterfeit: idle again", idle(app), True)
        check("counterfeit: never complete", MESSAGE[2010] in labels(app), False)
        check("counterfeit: Finish still disabled", enabled(app.find("push button", "Finish")), False)
        app.press("Cancel")
        check("counterfeit: exit code", app.exit_code(), 1)
    finally:
        card.close()


def configuration_cards(machine):
    config = os.path.join(WORK, "card.ini")
    with open(config, "w") as out:
        out.write("[avionics]\nunit=7\n")
    script = os.path.join(WORK, "prepare.sh")
    with open(script, "w") as out:
        out.write('echo prepared > "$1/prepared.txt"\n')
    card = machine.add_card("sdh", 113, "CFG")
    app = start(machine, config, "/B", script)
    check("config: done", idle(app), True)
    check("config: complete", MESSAGE[2010] in labels(app), True)
    check("config: script ran on the card", read(f"{machine.content(card)}/prepared.txt"), b"prepared\n")
    check("config: file copied", read(f"{machine.content(card)}/cfg/card.ini"), b"[avionics]\nunit=7\n")
    window_shot("config-complete", "Velmora")
    app.press("Finish")
    check("config: exit code", app.exit_code(), 0)
    machine.take_out(card)
    machine.insert("sdh", "CFG2")

    # Cancel while the script's children run: none of its tree is left.
    pids = os.path.join(WORK, "pids")
    with open(script, "w") as out:
        out.write(f"sh -c 'sleep 120 & echo $! >> {pids}; wait' &\necho $! >> {pids}\necho $$ >> {pids}\nwait\n")
    app = start(machine, config, "/B", script)
    running = wait_until(lambda: (read(pids) or b"").count(b"\n") == 3, timeout=20)
    check("config cancel: the script's tree runs", running, True)
    window_shot("config-script-running", "Velmora")
    app.press("Cancel")
    check("config cancel: exit code", app.exit_code(), 1)
    alive = []
    for pid in (int(line) for line in (read(pids) or b"").split()):
        if not wait_until(lambda: not os.path.exists(f"/proc/{pid}") or "Z" in open(f"/proc/{pid}/stat").read().split()[2],
                        timeout=5):
            alive.append(pid)
            os.kill(pid, 9)
    check("config cancel: no process of its tree left", alive, [])


def main():
    return run_scenarios("transfer-", (("cards", update_cards), ("reader", one_reader), ("small", small_card),
                                       ("slow", stop_on_slow_card), ("counterfeit", counterfeit_card),
                                       ("config", configuration_cards)))

if __name__ == "__main__":
    sys.exit(main())
