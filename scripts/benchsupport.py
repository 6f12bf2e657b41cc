"""What the scripts that measure the workstation on a display share: builds
of this tree and of an earlier commit, a virtual X display, and a home of
its own for each program started."""

import os
import shutil
import subprocess
import sys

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


def home_environment(home, display):
    """The environment of a program started in home (its XDG folders below it) on display."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "DBUS_", "QT_", "VELMORA_")) and k not in ("HOME", "DISPLAY")}
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home + "/runtime", DISPLAY=display,
               QT_QPA_PLATFORM="xcb")
    os.makedirs(home + "/runtime", mode=0o700, exist_ok=True)
    return env
