"""What a press on the transfer page does, pressed as a user and a screen
reader press: behind a transfer's message box nothing that cannot act
does, not even through the accessibility bus, and the wizard lives on; a
double-click on "Program Device" or "Stop Transfer" is one press, with the
mouse or through the bus; a stop while the update's databases are copied
onto a slow temporary folder gives the page back, and the next press
programs the card.

presses.py VELMORA VELMORA_CLI WORK_DIR OUTPUT_DIR
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from drive import MESSAGE, App, check, labels, mounted, run_scenarios, text, wait_until, window_shot
from transfer import box_texts, enabled, fuse_card, idle, on_card, pack, read, start

# Far longer than a double-click, far shorter than anyone's second thought.
DOUBLE_CLICK_GAP = 0.1
# Past Qt's double-click interval (400 ms unless the desktop says otherwise).
PAST_DOUBLE_CLICK = 0.6


def do_action(node):
    """A screen reader's press, whether or not the control says it can act:
    a disabled control offers no action, and the bus may refuse the call."""
    action = node.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    try:
        action.doAction(names.index("Press") if "Press" in names else 0)
    except GLib.GError as error:
        print(f"     the press refused: {error.message}")


def behind_a_box(machine):
    """An empty reader's box open over the page: "Stop Transfer", Back and
    Finish are disabled on the bus, a press on them through it does
    nothing, and OK gives the page back to a wizard still running; Cancel
    stays usable over the box."""
    device = "/dev/sdo"
    machine.add_reader("sdo", 225)
    update = pack("box", os.urandom(1 << 16))
    for then in ("OK", "Cancel"):
        app = start(machine, update)
        shown = box_texts(app, timeout=30)
        check(f"box, then {then}: the message", text(2048, device) in shown, True)
        for name in (MESSAGE[2023], "< Back", "Finish"):
            node = app.find("push button", name, timeout=2)
            check(f"box, then {then}: {name} there", node is not None, True)
            if node is None:
                continue
            check(f"box, then {then}: {name} disabled", enabled(node), False)
            do_action(node)
        time.sleep(0.5)
        check(f"box, then {then}: the wizard lives", app.process.poll(), None)
        check(f"box, then {then}: the box still open", text(2048, device) in box_texts(app, timeout=2), True)
        cancel = app.find("push button", "Cancel", timeout=2)
        check(f"box, then {then}: Cancel enabled", enabled(cancel), True)
        if then == "OK":
            window_shot("presses-behind-a-box", "Velmora")
            app.press("OK")
            check("box, then OK: the page ready again", idle(app), True)
            check("box, then OK: the wizard lives", app.process.poll(), None)
            check("box, then OK: Program Device enabled", enabled(app.find("push button", MESSAGE[2022])), True)
            app.press("Cancel")
        else:
            do_action(cancel)
        check(f"box, then {then}: exit code after Cancel", app.exit_code(timeout=15), 1)


def alert_texts(app, timeout):
    """The texts of a message box, once one shows; none when none does."""
    box = app.find("alert", timeout=timeout)
    return labels(app, box) if box is not None else []


def center(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def double(app, name, how):
    """Two presses on the button, as a double-click of the mouse (on a
    screen at scale 1, where the bus's units are pixels) or as two presses
    through the bus the same moment apart."""
    node = app.find("push button", name)
    if node is None:
        raise RuntimeError(f"no push button '{name}'")
    if how == "mouse":
        x, y = center(node)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "--delay",
                        str(int(DOUBLE_CLICK_GAP * 1000)), "1"], check=True)
    else:
        do_action(node)
        time.sleep(DOUBLE_CLICK_GAP)
        do_action(node)


def running(app):
    return app.find("push button", MESSAGE[2023], timeout=0) is not None


def double_program(machine):
    """Program then Program over a small update, with the mouse and through
    the bus: the run may end between the presses, and the second press is
    no second run all the same."""
    card = machine.add_card("sdp", 241, "QUICK")
    data = os.urandom(1 << 16)
    app = App(pack("quick", data), environment=machine.environment())
    app.accessible()
    app.press("Next >")
    app.press("Next >")
    for how in ("mouse", "bus"):
        what = f"Program, Program ({how}), a small update"
        double(app, MESSAGE[2022], how)
        check(f"{what}: done", idle(app), True)
        check(f"{what}: Update Complete", MESSAGE[2010] in labels(app), True)
        # A second run would find the reader's folder bare and say so.
        check(f"{what}: no second run", alert_texts(app, timeout=2), [])
        check(f"{what}: the card holds it",
              read(f"{machine.content(card)}/ldr_sys/avtn_db.bin") == on_card(data), True)
        check(f"{what}: unmounted", mounted(card), False)
        machine.take_out(card)
        card = machine.insert("sdp", f"QUICK-{how}")
        time.sleep(PAST_DOUBLE_CLICK)
    app.press("Cancel")
    check("small update: exit code after Cancel", app.exit_code(), 0)


def double_stop(machine):
    """Program then Program on a slow card, then Stop then Stop, with the
    mouse and through the bus: the card is written once, stopped once, and
    no run starts again."""
    # A minute's writing: time enough to find the button on a busy bus.
    card = fuse_card(machine, "SLOWER", "slow", "--rate", str(1 << 20))
    if card is None:
        return
    try:
        machine.add_card("sdq", 257, "SLOWER", card.mount_point)
        app = App(pack("slower", os.urandom(40 << 20)), environment=machine.environment())
        app.accessible()
        app.press("Next >")
        app.press("Next >")
        staged = f"{card.backing}/ldr_sys/avtn_db.bin.velmora-new"
        for how in ("mouse", "bus"):
            what = f"Program, Program ({how}), a slow card"
            double(app, MESSAGE[2022], how)
            check(f"{what}: the card is written", wait_until(lambda: os.path.exists(staged), timeout=30), True)
            check(f"{what}: still running", running(app), True)
            time.sleep(PAST_DOUBLE_CLICK)
            what = f"Stop, Stop ({how})"
            double(app, MESSAGE[2023], how)
            check(f"{what}: stopped", idle(app), True)
            check(f"{what}: says so", MESSAGE[2061] in labels(app), True)
            time.sleep(2)
            check(f"{what}: no new run", running(app), False)
            check(f"{what}: the card as it was", os.listdir(card.backing), [])
            time.sleep(PAST_DOUBLE_CLICK)
        window_shot("presses-stopped", "Velmora")
        app.press("Cancel")
        check("slow card: exit code after Cancel", app.exit_code(), 1)
    finally:
        card.close()


def stop_while_copying(machine):
    """The update's databases are copied onto a slow temporary folder first:
    a stop then gives the page back within 3 s, and the next press is taken,
    not refused as if another transfer held the card."""
    temporary = fuse_card(machine, "SLOWTMP", "slow temporary folder", "--rate", str(4 << 20))
    if temporary is None:
        return
    try:
        card = machine.add_card("sdr", 273, "NEXT")
        data = os.urandom(24 << 20)
        environment = machine.environment()
        environment["TMPDIR"] = temporary.mount_point
        app = App(pack("copied", data), environment=environment)
        app.accessible()
        app.press("Next >")
        app.press("Next >")
        app.press(MESSAGE[2022])
        copying = wait_until(lambda: any(t.startswith(MESSAGE[2006]) for t in labels(app)), timeout=20)
        check("copying: shown", copying, True)
        began = time.time()
        app.press(MESSAGE[2023])
        check("copying: stopped", idle(app), True)
        check("copying: within 3 s", time.time() - began < 3.5, True)
        app.press(MESSAGE[2022])
        check("copying: the next press not refused", alert_texts(app, timeout=3), [])
        check("copying: the next press runs", running(app), True)
        done = wait_until(lambda: MESSAGE[2010] in labels(app), timeout=90)
        check("copying: then Update Complete", done, True)
        check("copying: the card holds it", read(f"{machine.content(card)}/ldr_sys/avtn_db.bin") == on_card(data),
              True)
        app.press("Finish")
        check("copying: exit code after Finish", app.exit_code(timeout=40), 0)
        private = os.path.join(temporary.backing, f"Velmora-{os.getuid()}")
        copies = [name for name in os.listdir(private) if name.startswith("rgn")] if os.path.isdir(private) else []
        check("copying: no temporary copy left", copies, [])
    finally:
        temporary.close()


def main():
    return run_scenarios("presses-", (("box", behind_a_box), ("double-program", double_program),
                                      ("double-stop", double_stop), ("copying", stop_while_copying)))


if __name__ == "__main__":
    sys.exit(main())
