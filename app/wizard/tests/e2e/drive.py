"""Drives the real velmora through AT-SPI, as a screen reader would.

drive.py VELMORA VELMORA_CLI WORK_DIR OUTPUT_DIR [LANGUAGE]

Every check compares the program's own texts exactly, those of the string
table of LANGUAGE (ENU, DEU, ...: res/strings/LANGUAGE.txt), which the
program is started to speak. A screenshot of every
page goes to OUTPUT_DIR; a failure leaves the screen as it was in
failure-N.png beside them.
"""

import os
import re
import subprocess
import sys
import time

import pyatspi

VELMORA, CLI, WORK, OUTPUT = sys.argv[1:5]
LANGUAGE = sys.argv[5] if len(sys.argv) > 5 else "ENU"
LOCALES = {"ENU": "en_US.UTF-8", "DEU": "de_DE.UTF-8"}
failures = []


def messages():
    """The string table the program was built with."""
    table = {}
    source = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "res", "strings", LANGUAGE + ".txt")
    with open(source, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            number, text = line.split(None, 1)
            text = text[1:-1]
            text = text.replace("\\n", "\n").replace('\\"', '"').replace("\\t", "\t").replace("\\\\", "\\")
            # As the accessibility bus names a control: without its access key's "&".
            table[int(number)] = re.sub("&(.)", r"\1", text)
    return table


MESSAGE = messages()


def text(number, *arguments):
    """A message with its arguments in place of %1$@, %2$@, ..."""
    formatted = MESSAGE[number]
    for index, argument in enumerate(arguments):
        formatted = formatted.replace(f"%{index + 1}$@", argument)
    return formatted


def button(number, *arguments):
    """A button's name as a screen reader hears it: without its accelerator mark."""
    return text(number, *arguments).replace("&", "")


def check(what, seen, expected):
    if seen != expected:
        failures.append(what)
        print(f"FAIL {what}: {seen!r}, expected {expected!r}")
        shot(f"failure-{len(failures)}")
    else:
        print(f"ok   {what}")


def shot(name, window="root"):
    subprocess.run(["import", "-window", window, os.path.join(OUTPUT, name + ".png")], check=False)


def window_shot(name, title):
    """A screenshot of the program's window with the title."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"],
                           capture_output=True, text=True).stdout.split()
    shot(name, found[-1] if found else "root")


class App:
    """One run of the program."""

    def __init__(self, *arguments, environment=None, scale=None):
        env = {name: value for name, value in os.environ.items() if name not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES")}
        env["LANG"] = LOCALES[LANGUAGE]
        env.update(environment or {})
        if scale:
            env["QT_SCALE_FACTOR"] = str(scale)
        self.log = os.path.join(WORK, "velmora.log")
        self.root = None
        # Qt's connection to a fresh Xvfb has been seen to fail now and then
        # while Xlib's got through; that is the test machine's, so start again.
        for attempt in range(3):
            with open(self.log, "w") as log:
                self.process = subprocess.Popen([VELMORA, *arguments], env=env, cwd=WORK,
                                                stdout=subprocess.DEVNULL, stderr=log)
            try:
                self.process.wait(1)
            except subprocess.TimeoutExpired:
                return
            with open(self.log) as log:
                if "could not connect to display" not in log.read():
                    return
            print(f"note: velmora could not connect to the display, attempt {attempt + 1}")
            time.sleep(0.5)

    def accessible(self, timeout=20):
        """The program's accessible application, once it is on the bus."""
        end = time.time() + timeout
        while time.time() < end:
            if self.process.poll() is not None:
                with open(self.log) as log:
                    raise RuntimeError("velmora ended with %d: %s" % (self.process.returncode, log.read()))
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                application = desktop.getChildAtIndex(index)
                try:
                    if application is not None and application.get_process_id() == self.process.pid:
                        self.root = application
                        return application
                except Exception:
                    continue
            time.sleep(0.2)
        raise RuntimeError("velmora did not show up on the accessibility bus")

    def find(self, role, name=None, timeout=10, within=None):
        """The first showing object of the role (and name), searched breadth first."""
        end = time.time() + timeout
        while True:
            root = within or self.root or self.accessible()
            found = search(root, role, name)
            if found is not None or time.time() > end:
                return found
            time.sleep(0.2)

    def press(self, name, role="push button"):
        button = self.find(role, name)
        if button is None:
            raise RuntimeError(f"no {role} '{name}'")
        action = button.queryAction()
        names = [action.getName(index) for index in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)
        time.sleep(0.5)

    def exit_code(self, timeout=10):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return "still running"


def search(root, role, name):
    queue = [root]
    while queue:
        node = queue.pop(0)
        if node is None:
            continue
        try:
            states = node.getState()
            showing = states.contains(pyatspi.STATE_SHOWING)
            if node.getRoleName() == role and (name is None or node.name == name) and showing:
                return node
            queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        except Exception:
            continue
    return None


def labels(app, within=None):
    """The texts of every showing label."""
    texts = []
    queue = [within or app.root]
    while queue:
        node = queue.pop(0)
        try:
            if node.getRoleName() == "label" and node.getState().contains(pyatspi.STATE_SHOWING) and node.name:
                texts.append(node.name)
            queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        except Exception:
            continue
    return texts


def combo_items(app):
    combo = app.find("combo box")
    if combo is None:
        return None
    items = []
    queue = [combo]
    while queue:
        node = queue.pop(0)
        if node.getRoleName() in ("list item", "menu item"):
            items.append(node.name)
        queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))
    return items


def choose(app, item):
    """Chooses the item of the combo box from the keyboard, as a screen reader
    user would: the first item, then down until the box shows the item."""
    combo = app.find("combo box")
    combo.queryComponent().grabFocus()
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velmora$"],
                           capture_output=True, text=True).stdout.split()
    if found:
        subprocess.run(["xdotool", "windowfocus", "--sync", found[-1]], check=False)
    subprocess.run(["xdotool", "key", "Home"], check=False)
    for _ in range(len(combo_items(app) or [])):
        if wait_until(lambda: app.find("combo box", timeout=0).name == item, timeout=1):
            return True
        subprocess.run(["xdotool", "key", "Down"], check=False)
    return app.find("combo box", timeout=0).name == item


def labelled_by(node):
    """The name of the label that a screen reader announces with the node."""
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets() > 0:
            return relation.getTarget(0).name
    return None


def wait_until(condition, timeout=10):
    """Whether the condition holds within the time, asked every 0.2 s."""
    end = time.time() + timeout
    while not condition():
        if time.time() > end:
            return False
        time.sleep(0.2)
    return True


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


def run(*command):
    """Runs a command that must succeed; what it said is in the error."""
    done = subprocess.run(list(command), capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: {done.stderr.strip()}")


def device_number(folder):
    """The device of the file system at the folder, as sysfs writes it."""
    device = os.stat(folder).st_dev
    return f"{os.major(device)}:{os.minor(device)}"


class Machine:
    """A fixture machine: a system disk and USB card readers, each card in
    them a real mount (a tmpfs of its own bound onto its mount point, which
    keeps the files after the program unmounts the card, or a volume the
    scenario mounted itself). As in a real reader, the reader and its
    partition stay while cards come and go: the partition names the device
    number of the card in it, and the reader's size is 0 while it is empty.
    Needs root; close() unmounts what it mounted."""

    DISK_SIZE, PARTITION_SIZE = "15523840\n", "15521792\n"

    def __init__(self, root):
        self.root = root
        self.lines = [("8:1", "/", "ext4", "/dev/sda1"), ("0:22", "/proc", "proc", "proc")]
        self.cards = {}  # mount point -> (disk, label, the folder of its own tmpfs or None)
        self.tmpfs = []
        self.partitions = {}  # disk -> its partition's device number
        write(f"{root}/sys/devices/pci0/block/sda/removable", "0\n")
        write(f"{root}/sys/devices/pci0/block/sda/dev", "8:0\n")
        self.link(f"{root}/sys/devices/pci0/block/sda", f"{root}/sys/class/block/sda")
        os.makedirs(f"{root}/by-label", exist_ok=True)
        self.write_table()

    @staticmethod
    def link(target, link):
        os.makedirs(os.path.dirname(link), exist_ok=True)
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.path.relpath(target, os.path.dirname(link)), link)

    def disk_folder(self, disk):
        return f"{self.root}/sys/devices/usb1/block/{disk}"

    def add_reader(self, disk, minor):
        """An empty USB reader; its partition, once it holds a card, is 8:minor by name."""
        folder = self.disk_folder(disk)
        write(f"{folder}/removable", "1\n")
        write(f"{folder}/dev", f"8:{minor - 1}\n")
        self.link(folder, f"{self.root}/sys/class/block/{disk}")
        self.size(disk, False)

    def add_card(self, disk, minor, label, folder=None):
        """A reader with a card in it, mounted on media/LABEL (or on the
        folder, where the scenario mounted a volume); returns the mount point."""
        self.add_reader(disk, minor)
        return self.insert(disk, label, folder)

    def insert(self, disk, label, folder=None):
        """The next card into the empty reader: a tmpfs of its own bound onto
        a new folder media/LABEL, or the volume mounted on the folder given."""
        mount_point = folder or f"{self.root}/media/{label}"
        content = None
        if folder is None:
            content = f"{self.root}/cards/{label}"
            os.makedirs(content)
            os.makedirs(mount_point)
            run("mount", "-t", "tmpfs", "-o", "size=64m,mode=0755", "tmpfs", content)
            self.tmpfs.append(content)
            run("mount", "--bind", content, mount_point)
        number = device_number(mount_point)
        self.name_device(disk, number)
        self.link(f"{self.root}/sys/devices/usb1/block/{disk}/{disk}1", f"{self.root}/by-label/{label}")
        self.lines.append((number, mount_point, "vfat", f"/dev/{disk}1"))
        self.write_table()
        self.cards[mount_point] = (disk, label, content)
        # The size last: until then the reader is empty, from then on its
        # card is mounted.
        self.size(disk, True)
        return mount_point

    def take_out(self, mount_point):
        """Takes the card out: the reader's size is 0, the card's bind is
        gone where the program left it, and so is its line in the table."""
        disk, label, content = self.cards[mount_point]
        self.size(disk, False)
        if content is not None and mounted(mount_point):
            run("umount", mount_point)
        os.remove(f"{self.root}/by-label/{label}")
        self.lines = [line for line in self.lines if line[1] != mount_point]
        self.write_table()

    def content(self, mount_point):
        """The files of the card added on the mount point, mounted or not."""
        content = self.cards.get(mount_point, (None, None, None))[2]
        return content or mount_point

    def name_device(self, disk, number):
        partition = f"{self.disk_folder(disk)}/{disk}1"
        write(f"{partition}/partition", "1\n")
        write(f"{partition}/dev", number + "\n")
        self.link(partition, f"{self.root}/sys/class/block/{disk}1")
        if disk in self.partitions:
            os.remove(f"{self.root}/sys/dev/block/{self.partitions[disk]}")
        self.link(partition, f"{self.root}/sys/dev/block/{number}")
        self.partitions[disk] = number

    def size(self, disk, card):
        folder = self.disk_folder(disk)
        write(f"{folder}/size", self.DISK_SIZE if card else "0\n")
        if disk in self.partitions:
            write(f"{folder}/{disk}1/size", self.PARTITION_SIZE if card else "0\n")

    def write_table(self):
        table = [f"{21 + index} 1 {number} / {point} rw - {kind} {source} rw"
                 for index, (number, point, kind, source) in enumerate(self.lines)]
        write(f"{self.root}/mountinfo.new", "\n".join(table) + "\n")
        os.replace(f"{self.root}/mountinfo.new", f"{self.root}/mountinfo")

    def environment(self):
        # No UDisks2: the program unmounts cards itself, as root.
        return {"VELMORA_MOUNTINFO": f"{self.root}/mountinfo", "VELMORA_SYSFS": f"{self.root}/sys",
                "VELMORA_BY_LABEL": f"{self.root}/by-label", "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=/nonexistent"}

    def close(self):
        for mount_point, (_, _, content) in self.cards.items():
            while content is not None and mounted(mount_point):
                run("umount", "-l", mount_point)
        for content in self.tmpfs:
            run("umount", "-l", content)
        self.cards, self.tmpfs = {}, []


def mounted(path):
    """Whether the folder is a mount point in the real mount table."""
    with open("/proc/self/mountinfo") as table:
        return any(line.split()[4] == path for line in table)


def refusals():
    damaged = os.path.join(WORK, "damaged.vlm")
    with open(os.path.join(WORK, "nav.vlm"), "rb") as source:
        data = bytearray(source.read())
    data[40] ^= 0x5A
    with open(damaged, "wb") as out:
        out.write(data)
    cases = [("no-file", [], 2015), ("extension", ["update.vlmx"], 2016), ("flag", ["/X", "update.vlm"], 2000),
             ("missing", [os.path.join(WORK, "missing.vlm")], 11800), ("damaged", [damaged], 11801)]
    for name, arguments, message in cases:
        app = App(*arguments)
        app.accessible()
        box = app.find("alert") or app.find("dialog")
        check(f"refusal {name}: box", box is not None, True)
        if box is None:
            app.process.kill()
            continue
        check(f"refusal {name}: caption", box.name, "Velmora")
        check(f"refusal {name}: text", MESSAGE[message] in labels(app, box), True)
        window_shot(f"refusal-{name}", "Velmora")
        app.press(button(20210))
        check(f"refusal {name}: exit code", app.exit_code(), 1)
        check(f"refusal {name}: no wizard", app.process.returncode is not None, True)


def update_wizard(machine, cards, scale=None):
    suffix = f"-{int(scale * 100)}" if scale else ""
    app = App(os.path.join(WORK, "nav.vlm"), environment=machine.environment(), scale=scale)
    app.accessible()
    frame = app.find("dialog", "Velmora") or app.find("frame", "Velmora")
    check(f"wizard{suffix}: title", frame is not None, True)
    welcome = text(2024, "Velmora")
    texts = labels(app)
    for expected in (welcome, text(20100), "Skyline 400", text(20101), text(20102), "North Atlantic"):
        check(f"welcome{suffix}: {expected.splitlines()[0]}", expected in texts, True)
    check(f"welcome{suffix}: no Back", app.find("push button", button(20200), timeout=0), None)
    window_shot(f"welcome{suffix}", "Velmora")

    app.press(button(20201))
    check(f"drive page{suffix}: instructions", text(20110) in labels(app), True)
    check(f"drive page{suffix}: group", app.find("panel", MESSAGE[11813]) is not None, True)
    items = combo_items(app)
    check(f"drive page{suffix}: cards", items, [f"{card} ({WORK}/machine/media/{card})" for card in cards])
    check(f"drive page{suffix}: combo labelled by its instructions", labelled_by(app.find("combo box")), MESSAGE[11814])
    window_shot(f"drives{suffix}", "Velmora")
    return app


def run_scenarios(prefix, scenarios):
    """Runs each (name, scenario) on a machine of its own, with only its
    cards, so that the card wanted is the one the drive page selects; the
    exit code of a script that ends there."""
    for name, scenario in scenarios:
        machine = Machine(os.path.join(WORK, prefix + name))
        try:
            scenario(machine)
        finally:
            machine.close()
    print(f"{len(failures)} failures; screenshots in {OUTPUT}")
    return 1 if failures else 0


def main():
    subprocess.run([CLI, "pack", "-o", os.path.join(WORK, "nav.vlm"), "--device", "Skyline 400", "--database",
                    "North Atlantic", "--major", "26", "--minor", "3", "1=" + CLI], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    refusals()

    return run_scenarios("", (("config", configuration_card), ("machine", cards)))


def configuration_card(machine):
    """The configuration card's greeting, and Cancel; Next on the drive page
    waits for a reader, which an empty one is."""
    machine.add_reader("sdb", 17)
    app = App("card.ini", environment=machine.environment())
    app.accessible()
    texts = labels(app)
    check("welcome config: greeting", text(2027, "Velmora") in texts, True)
    check("welcome config: no labels", [t for t in texts if t in (text(20100), text(20101), text(20102))], [])
    window_shot("welcome-config", "Velmora")
    app.press(button(20201))
    app.press(button(20201))
    check("transfer config: instructions", MESSAGE[2030] in labels(app), True)
    app.press(button(20203))
    check("config: exit code after Cancel", app.exit_code(), 1)


def cards(machine):
    machine.add_card("sdb", 17, "CARD")
    app = update_wizard(machine, ["CARD"])
    # A card plugged in later shows up by itself, in its reader's place, and
    # Find Drive reads the same list again.
    both = [f"CARD ({WORK}/machine/media/CARD)", f"AAA ({WORK}/machine/media/AAA)"]
    machine.add_card("sdc", 33, "AAA")
    check("live list: a card plugged in shows up", wait_until(lambda: combo_items(app) == both), True)
    app.press(button(20111))
    check("find drive: both cards", combo_items(app), both)
    window_shot("drives-found", "Velmora")

    app.press(button(9309, "Velmora"))
    about = app.find("dialog", text(9311, "Velmora"))
    check("about: box", about is not None, True)
    if about is not None:
        texts = labels(app, about)
        check("about: version line", any(t.startswith(text(9310, "")) for t in texts), True)
        check("about: legal notice", "Copyright © 2026 Velmora. All rights reserved." in texts, True)
        window_shot("about", text(9311, "Velmora"))
        app.press(button(20120))

    app.press(button(20201))
    check("transfer: instructions", MESSAGE[2001] in labels(app), True)
    check("transfer: button", app.find("push button", MESSAGE[2022]) is not None, True)
    finish = app.find("push button", button(20202))
    check("transfer: Finish disabled", finish is not None and not finish.getState().contains(pyatspi.STATE_ENABLED),
          True)
    window_shot("transfer", "Velmora")
    app.press(button(20203))
    check("update: exit code after Cancel", app.exit_code(), 1)

    # The same at 200 %: nothing clipped.
    app = update_wizard(machine, ["CARD", "AAA"], scale=2)
    app.press(button(20201))
    window_shot("transfer-200", "Velmora")
    app.press(button(20203))
    check("200%: exit code", app.exit_code(), 1)


if __name__ == "__main__":
    sys.exit(main())
