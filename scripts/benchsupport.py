"""What the scripts that measure the workstation on a display share: builds
of this tree and of an earlier commit, a virtual X display, a home of its
own for each program started, the workstation on the demo amplifier with
the generated camera, and the keys and windows it is driven through."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def build_release(targets=()):
    """Builds optimised into build-release/, as scripts/bench does: everything, or the targets named."""
    script = ('source "$1/scripts/common.sh"; VM_TARGET="$2" vm_build build-release -DCMAKE_BUILD_TYPE=Release '
              '-DVM_TESTS=OFF -DVM_BENCH=ON')
    first, rest = (targets[0], list(targets[1:])) if targets else ("", [])
    run(["bash", "-c", script, "_", TOP, first], stdout=subprocess.DEVNULL)
    folder = os.path.join(TOP, "build-release")
    if rest:
        run(["cmake", "--build", folder, "-j", str(os.cpu_count() or 2), "--target", *rest],
            stdout=subprocess.DEVNULL)
    return folder


def disk_folder(prefix):
    """A new folder for a run's homes on the disk the build is on: the slow disk spares memory (tmpfs), where a
    desktop keeps its runtime folder and where /tmp may lie."""
    return tempfile.mkdtemp(prefix=prefix, dir=os.path.join(TOP, "build-release"))


def build_before(rev, root, targets, options=("-DVM_TESTS=OFF",), prepare=None):
    """The given targets of commit rev, built optimised from its own tree in root with the CMake options
    given; prepare, when given, is called with the tree's folder before it is configured. The build folder."""
    source = os.path.join(root, "src")
    stamp = os.path.join(root, "rev")
    full = subprocess.run(["git", "-C", TOP, "rev-parse", rev], check=True, capture_output=True,
                          text=True).stdout.strip()
    if not os.path.exists(stamp) or open(stamp).read().strip() != full:
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(source)
        archive = subprocess.Popen(["git", "-C", TOP, "archive", full], stdout=subprocess.PIPE)
        run(["tar", "-x", "-C", source], stdin=archive.stdout)
        if archive.wait() != 0:
            sys.exit("git archive %s failed" % rev)
        with open(stamp, "w") as f:
            f.write(full + "\n")
    if prepare:
        prepare(source)
    folder = os.path.join(root, "build")
    run(["cmake", "-S", source, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", *options],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", folder, "-j", str(os.cpu_count() or 2), "--target", *targets],
        stdout=subprocess.DEVNULL)
    return folder


class Display:
    """A virtual X display of its own (on the given cores, when named)."""

    def __init__(self, size, cores=None):
        read, write = os.pipe()
        pin = ["taskset", "-c", cores] if cores else []
        self.process = subprocess.Popen(
            [*pin, "Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % size, "-nolisten", "tcp",
             "-br"], pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class Desktop(Display):
    """A virtual X display of its own with a window manager, openbox."""

    def __init__(self, size):
        super().__init__(size)
        self.manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=self.name),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.manager.terminate()
        self.manager.wait(10)
        super().close()


def home_environment(home, display):
    """The environment of a program started in home (its XDG folders below it) on display."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "DBUS_", "QT_", "VELMORA_")) and k not in ("HOME", "DISPLAY")}
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home + "/runtime", DISPLAY=display,
               QT_QPA_PLATFORM="xcb")
    os.makedirs(home + "/runtime", mode=0o700, exist_ok=True)
    return env


# The demo amplifier, and the generated camera for the capture window.
SETTINGS = "\r\n".join([
    "Windows Registry Editor Version 5.00", "",
    r"[HKEY_CURRENT_USER\Software\Tarvik\Velmora 6\Velmora]", '"DriverNumber"=dword:0000008c', "",
    r"[HKEY_CURRENT_USER\Software\Tarvik\Velmora 6\VideoCapture]", '"VideoDeviceName"="Generated Camera"',
    ""])


def folders_of(build):
    """The programs of a build folder: the workstation, vmtool, the benchmarks' folder and the window's pinger."""
    return {"velmora": os.path.join(build, "shell", "velmora"),
            "vmtool": os.path.join(build, "tools", "vmtool", "vmtool"), "bench": os.path.join(build, "bench"),
            "window_ping": os.path.join(build, "bench", "window_ping")}


def build_programs(targets, before_rev, before_root, before_targets):
    """The programs of targets built optimised from this tree, "now", and with before_rev "before": those of
    before_targets built from that commit in before_root, the others from this tree."""
    now = folders_of(build_release(targets))
    if not before_rev:
        return {"now": now}
    before = folders_of(build_before(before_rev, before_root, before_targets))
    return {"before": {key: (before if key in before_targets else now)[key] for key in now}, "now": now}


def start_workstation(program, home, display, **environment):
    """The workstation started in home on display, on the demo amplifier with the generated camera, with
    environment added to its environment; the process and that environment."""
    env = home_environment(home, display.name)
    registry = os.path.join(home, ".config", "registry.reg")
    if not os.path.exists(registry):
        os.makedirs(os.path.dirname(registry), exist_ok=True)
        with open(registry, "w", newline="") as f:
            f.write(SETTINGS)
        os.chmod(registry, 0o600)
    env.update(VELMORA_REGISTRY=registry, VELMORA_SIMULATE="camera", **environment)
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return process, env


def end_program(process, limit_s):
    """Ends process with SIGTERM, or SIGKILL when it did not end within limit_s; the seconds it took, None when it
    was killed."""
    began = time.time()
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(limit_s)
        return time.time() - began
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def menu_keys(item, menu=129):
    """The keys that choose the item numbered item in the English menus of the main window (menu 129: while
    a record's window is active)."""
    text = open(os.path.join(TOP, "resources", "menus", "en.txt"), encoding="utf-8").read()
    block = re.search(r"^MENU\s+%d\s*$(.*?)^END\s*$" % menu, text, re.M | re.S)
    popup = block and re.search(r"^\s*POPUP\s+(\S*&\S*)\s*$((?:(?!^\s*POPUP\s).)*?^\s*ITEM\s+%d\s+(.*)$)" % item,
                                block.group(1), re.M | re.S)
    if not popup:
        sys.exit("no item %d in the menus" % item)

    def letter(label):
        return label[label.index("&") + 1].lower()

    return "alt+" + letter(popup.group(1)), letter(popup.group(3).strip())


def xdotool(env, *args):
    """What xdotool printed; nothing when it did not end within 20 s."""
    try:
        return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=20).stdout.strip()
    except subprocess.TimeoutExpired:
        return ""


def find_window(env, pid, title):
    """A visible window of the process pid whose title matches title, or None."""
    found = xdotool(env, "search", "--all", "--pid", str(pid), "--onlyvisible", "--name", title).split()
    return found[0] if found else None


def main_window(env, pid, limit_s=60, title="^Velmora 6"):
    """The first visible window of pid whose title matches title within limit_s, or None."""
    end = time.time() + limit_s
    while time.time() < end:
        found = find_window(env, pid, title)
        if found:
            return found
        time.sleep(0.2)
    return None


def press(env, window, key):
    """Sends key to window and returns when it was sent."""
    xdotool(env, "windowactivate", "--sync", window)
    sent = time.time()
    xdotool(env, "key", key)
    return sent


def choose(env, window, item):
    """Chooses the menu item numbered item in the main window."""
    menu, key = menu_keys(item)
    press(env, window, menu)
    time.sleep(0.5)
    xdotool(env, "key", key)


def open_camera(env, window):
    """Opens Video > Capture video and gives the camera time to show."""
    choose(env, window, 33032)
    time.sleep(4)


def longest_unanswered(path, begin, end):
    """The longest a ping that window_ping sent from begin to end waited for its answer, in ms."""
    longest = 0.0
    for line in open(path):
        kind, sent, waited = line.split()
        sent = float(sent) / 1000.0
        if begin - 0.1 <= sent <= end:
            longest = max(longest, float(waited))
    return longest
