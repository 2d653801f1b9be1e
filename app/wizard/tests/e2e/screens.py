"""The wizard on small screens: on 800x600 and 1280x800, at scale factors 1,
1.5 and 2, the window fits the screen, and on every page the buttons of
the wizard (About, Back, Next, Finish, Cancel) lie whole inside the window
and the screen; so they do with the window at its smallest size. A card is
programmed through it each time, at once and with "Program each card when
it is inserted", and what the page says last ("Update Complete", and the
count of cards under it) is in view.
Under a window manager (twm), the window's frame, title bar and all, fits
800x600 too. Screenshots of each page at each size go to OUTPUT_DIR.

screens.py VELMORA VELMORA_CLI WORK_DIR OUTPUT_DIR [LANGUAGE]

Each screen is an X server of its own; the accessibility bus is the
session's, which every server shares.
"""

import os
import re
import subprocess
import sys
import time

import pyatspi

from drive import MESSAGE, WORK, App, button, check, labels, run_scenarios, shot, text, wait_until, window_shot
from transfer import enabled, on_card, pack, read

SCREENS = ((800, 600), (1280, 800))
SCALES = (1, 1.5, 2)


class Screen:
    """An X server with one screen of the size, the display of this process
    while it runs. Two servers starting at once can be told the same
    display, and the loser goes away: one that does not answer is stopped
    and another one started."""

    def __init__(self, width, height, window_manager=False):
        self.log = open(os.path.join(WORK, f"xvfb-{width}x{height}.log"), "w")
        self.previous = os.environ.get("DISPLAY")
        self.server = None
        self.manager = None
        self.ready = False
        for _ in range(3):
            read_end, write_end = os.pipe()
            self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                            f"{width}x{height}x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                                           stderr=self.log)
            os.close(write_end)
            with os.fdopen(read_end) as told:
                display = told.readline().strip()
            os.environ["DISPLAY"] = ":" + display
            self.ready = display != "" and wait_until(lambda: self.server.poll() is None and subprocess.run(
                ["xdotool", "getdisplaygeometry"], capture_output=True).returncode == 0, timeout=10)
            if self.ready:
                if window_manager:
                    self.start_manager()
                return
            self.stop()
            time.sleep(0.5)

    def start_manager(self):
        """twm, which frames each window with a title bar and places it where
        the program asks; the X core font for its titles."""
        settings = os.path.join(WORK, "twmrc")
        with open(settings, "w") as out:
            out.write('UsePPosition "on"\nRandomPlacement\nNoGrabServer\n')
            for font in ("TitleFont", "MenuFont", "IconFont", "ResizeFont", "IconManagerFont"):
                out.write(f'{font} "fixed"\n')
        self.manager = subprocess.Popen(["twm", "-f", settings], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # It manages the screen once it has selected the root window's
        # redirection, which shows as its icon manager.
        self.ready = wait_until(lambda: self.manager.poll() is None and subprocess.run(
            ["xdotool", "search", "--name", "^TWM Icon Manager$"], capture_output=True).returncode == 0, timeout=10)

    def stop(self):
        if self.manager is not None:
            self.manager.terminate()
            self.manager.wait()
            self.manager = None
        self.server.terminate()
        self.server.wait()

    def close(self):
        self.stop()
        self.log.close()
        if self.previous is not None:
            os.environ["DISPLAY"] = self.previous
        else:
            os.environ.pop("DISPLAY", None)


def window_of(app):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.process.pid), "--name",
                            "^Velmora$"], capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


def geometry(window):
    """The window's place and size on the screen, in pixels."""
    said = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                          text=True).stdout
    values = dict(line.split("=", 1) for line in said.splitlines() if "=" in line)
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def minimum_size(window):
    """The smallest size the window lets itself be given, in pixels."""
    said = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], capture_output=True, text=True).stdout
    found = re.search(r"minimum size: (\d+) by (\d+)", said)
    return (int(found.group(1)), int(found.group(2))) if found else None


def inside(inner, outer):
    x, y, width, height = inner
    left, top, outer_width, outer_height = outer
    return x >= left and y >= top and x + width <= left + outer_width and y + height <= top + outer_height


def buttons_fit(app, what, names, window, scale):
    """Every button of the names is showing and lies whole inside the window.
    The accessibility bus tells places in units of the scale, the X server
    in pixels; a pixel of rounding is allowed."""
    x, y, width, height = geometry(window)
    frame = (x / scale - 1, y / scale - 1, width / scale + 2, height / scale + 2)
    for name in names:
        node = app.find("push button", name, timeout=2)
        check(f"{what}: {name} showing", node is not None, True)
        if node is None:
            continue
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = (extents.x, extents.y, extents.width, extents.height)
        check(f"{what}: {name} inside the window", inside(box, frame), True)
        if not inside(box, frame):
            print(f"     {name} at {box}, window at {frame}")


def in_view(app, name, window, scale):
    """Whether the label of the name lies whole in the part of the page that
    shows: inside every control that holds it (a small screen scrolls the
    page in an area smaller than what it holds), and between the window's
    top and its buttons."""
    node = app.find("label", name, timeout=2)
    below = app.find("push button", button(9309, "Velmora"), timeout=2)
    if node is None or below is None:
        return False
    place = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    top = geometry(window)[1] / scale
    bottom = below.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y
    holder = node.parent
    while holder is not None and holder.getRoleName() != "application":
        shown = holder.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if shown.height > 0:
            top, bottom = max(top, shown.y), min(bottom, shown.y + shown.height)
        holder = holder.parent
    return place.y >= top - 1 and place.y + place.height <= bottom + 1


def started(update, machine, scale, size):
    """The program on the update at the scale, and its window once it shows
    (None, and the program ended, when it does not)."""
    app = App(update, environment=machine.environment(), scale=scale)
    app.accessible()
    wait_until(lambda: window_of(app) is not None)
    window = window_of(app)
    check(f"{size}: the window", window is not None, True)
    if window is None:
        app.process.kill()
    return app, window


def on_screen(screen, scale, waiting):
    width, height = screen
    size = f"{width}x{height}-{int(scale * 100)}" + ("-each-card" if waiting else "")

    def scenario(machine):
        data = os.urandom(1 << 20)
        update = pack("screens-" + size, data)
        card = machine.add_card("sdb", 17, "CARD")
        app, window = started(update, machine, scale, size)
        if window is None:
            return
        about, back, next_, finish, cancel = (button(9309, "Velmora"), button(20200), button(20201), button(20202),
                                              button(20203))
        check(f"{size}: the window fits the screen", inside(geometry(window), (0, 0, width, height)), True)
        buttons_fit(app, f"{size} welcome", (about, next_, cancel), window, scale)
        window_shot(f"screen-{size}-welcome", "Velmora")

        # The about box fits too, its button whole.
        app.press(about)
        title = text(9311, "Velmora")
        boxes = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.process.pid), "--name",
                                "^" + title + "$"], capture_output=True, text=True).stdout.split()
        check(f"{size} about: the box", len(boxes) >= 1, True)
        if boxes:
            check(f"{size} about: it fits the screen", inside(geometry(boxes[-1]), (0, 0, width, height)), True)
            buttons_fit(app, f"{size} about", (button(20120),), boxes[-1], scale)
            window_shot(f"screen-{size}-about", title)
        app.press(button(20120))
        app.press(next_)
        buttons_fit(app, f"{size} drives", (about, back, next_, cancel), window, scale)
        window_shot(f"screen-{size}-drives", "Velmora")
        app.press(next_)
        buttons_fit(app, f"{size} transfer", (about, back, finish, cancel, MESSAGE[2022]), window, scale)
        window_shot(f"screen-{size}-transfer", "Velmora")

        # The page at the window's smallest size: it scrolls, the buttons stay.
        opened = geometry(window)
        smallest = minimum_size(window)
        check(f"{size}: its smallest size fits the screen",
              smallest is not None and smallest[0] <= width and smallest[1] <= height, True)
        if smallest is not None:
            print(f"     smallest size {smallest}")
            subprocess.run(["xdotool", "windowsize", "--sync", window, str(smallest[0]), str(smallest[1])],
                           check=False)
            time.sleep(0.5)
            buttons_fit(app, f"{size} smallest", (about, back, finish, cancel), window, scale)
            window_shot(f"screen-{size}-smallest", "Velmora")
            # The card is programmed at the size the window opened with.
            subprocess.run(["xdotool", "windowsize", "--sync", window, str(opened[2]), str(opened[3])], check=False)
            time.sleep(0.5)

        status = None
        if waiting:
            # The card in the reader at the press is not new: the next one is.
            app.press(MESSAGE[2050], role="check box")
            app.press(MESSAGE[2022])
            status = text(2052, "1") + "\n" + text(2051, "/dev/sdb")
            check(f"{size}: waiting", wait_until(lambda: text(2051, "/dev/sdb") in labels(app)), True)
            machine.take_out(card)
            time.sleep(1.5)
            card = machine.insert("sdb", "NEXT")
        else:
            app.press(MESSAGE[2022])
        done = wait_until(lambda: MESSAGE[2010] in labels(app) and (status is None or status in labels(app)),
                          timeout=60)
        check(f"{size}: Update Complete", done, True)
        check(f"{size}: Update Complete in view", in_view(app, MESSAGE[2010], window, scale), True)
        if status is not None:
            check(f"{size}: the count in view", in_view(app, status, window, scale), True)
        check(f"{size}: the card holds the update", read(f"{machine.content(card)}/ldr_sys/avtn_db.bin") ==
              on_card(data), True)
        window_shot(f"screen-{size}-complete", "Velmora")
        if waiting:
            app.press(MESSAGE[2023])
            check(f"{size}: stopped", wait_until(lambda: app.find("push button", MESSAGE[2022], timeout=0)
                                                 is not None), True)
        check(f"{size}: Finish enabled", enabled(app.find("push button", finish)), True)
        app.press(finish)
        check(f"{size}: exit code after Finish", app.exit_code(), 0)

    return scenario


def frame_of(window):
    """The place and size of the window's frame, title bar and borders
    included, in pixels."""
    said = subprocess.run(["xwininfo", "-frame", "-id", window], capture_output=True, text=True).stdout
    values = {}
    for line in said.splitlines():
        if ":" in line:
            key, value = line.strip().split(":", 1)
            values[key] = value.strip()
    try:
        return tuple(int(values[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    except (KeyError, ValueError):
        return None


def framed(scale):
    """The wizard under a window manager on 800x600: its frame fits."""
    size = f"800x600-framed-{int(scale * 100)}"

    def scenario(machine):
        machine.add_card("sdb", 17, "CARD")
        app, window = started(os.path.join(WORK, "screens-framed.vlm"), machine, scale, size)
        if window is None:
            return
        fits = wait_until(lambda: frame_of(window) is not None and inside(frame_of(window), (0, 0, 800, 600)))
        check(f"{size}: the frame fits the screen", fits, True)
        if not fits:
            print(f"     frame at {frame_of(window)}")
        check(f"{size}: the frame has a title bar", frame_of(window) != geometry(window), True)
        buttons_fit(app, f"{size} welcome", (button(9309, "Velmora"), button(20201), button(20203)), window, scale)
        shot(f"screen-{size}-welcome")
        app.press(button(20203))
        check(f"{size}: exit code after Cancel", app.exit_code(), 1)

    return scenario


def main():
    pack("screens-framed", os.urandom(1 << 16))
    status = 0
    for width, height in SCREENS:
        screen = Screen(width, height)
        try:
            check(f"{width}x{height}: the X server", screen.ready, True)
            if screen.ready:
                status |= run_scenarios(f"screen-{width}x{height}-",
                                        [(f"{scale}-{waiting}", on_screen((width, height), scale, waiting))
                                         for scale in SCALES for waiting in (False, True)])
        finally:
            screen.close()
    screen = Screen(800, 600, window_manager=True)
    try:
        check("800x600 with a window manager: the X server", screen.ready, True)
        if screen.ready:
            status |= run_scenarios("screen-framed-", [(str(scale), framed(scale)) for scale in (1, 2)])
    finally:
        screen.close()
    return status


if __name__ == "__main__":
    sys.exit(main())
