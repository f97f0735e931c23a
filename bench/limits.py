"""What the limit scripts (bench/startup.py, playing.py, render.py, memory.py, stop.py) share:
building the program and the reference programs, writing inputs (among them the dense scene of
playing.py and render.py), running a program while watching its output line by line, and reading
its CPU time and peak memory.

Every run uses SDL's dummy audio driver, so no sound card is needed and the mixer still mixes in
real time."""

import atexit
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
TOOLS = ("quellvar", "make_inputs", "ref_scan", "ref_alloc", "ref_player", "ref_decode",
         "ref_resample", "ref_mix", "ref_build")
# The line the program prints once start-up is done and its songs play; the reference programs
# print "ready".
READY = "type 'q' and enter to exit"


def tool(name):
    """The path of a built program: the program itself or one of bench/'s tools."""
    if name == "quellvar":
        return os.path.join(BUILD, "quellvar")
    return os.path.join(BUILD, "bench", name)


def build():
    """Configures and builds the Release tree build/bench with the benchmarks on."""
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DQUELLVAR_BENCHMARKS=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", *TOOLS], check=True,
                   stdout=subprocess.DEVNULL)


def work_dir():
    """A fresh temporary directory, removed when the script ends."""
    path = tempfile.mkdtemp(prefix="quellvar-limits-")
    atexit.register(shutil.rmtree, path, True)
    return path


def make_inputs(name, kind, *args):
    """A fresh folder called name in the work directory, holding the inputs make_inputs writes for
    kind and its arguments (bench/make_inputs.cpp); returns its path."""
    folder = os.path.join(work_dir(), name)
    os.mkdir(folder)
    subprocess.run([tool("make_inputs"), kind, folder, *map(str, args)], check=True)
    return folder


# The dense scene: DENSE_SONGS endless songs, each starting the four DENSE_NOTE_MS files in turn
# with a DENSE_REST_MS rest after each; the reference programs are given the same numbers.
DENSE_SONGS = 8
DENSE_REST_MS = 40
DENSE_NOTE_MS = 20
DENSE_FILES = ["a.wav", "b.wav", "c.wav", "d.wav"]


def make_dense_inputs():
    """The dense scene's folder in the work directory; returns its path."""
    return make_inputs("dense", "playing", DENSE_SONGS, DENSE_REST_MS, DENSE_NOTE_MS)


def environment():
    env = dict(os.environ)
    env["SDL_AUDIODRIVER"] = "dummy"
    return env


class Run:
    """One run of a program with its standard input on a pipe and its standard output read by a
    thread of its own, so a program that prints a lot never blocks on a full pipe."""

    def __init__(self, args, cwd):
        self.started = time.monotonic()
        self.proc = subprocess.Popen(args, cwd=cwd, env=environment(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = queue.Queue()
        self.seen = []  # the lines read so far, and when each was read
        self.moments = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.rusage = None
        self.status = None
        self.ended = None

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put((time.monotonic(), raw.decode("latin-1").rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def wait_for(self, line, count=1, bound=120.0):
        """The moment line had been printed count times; exits the script when it never is."""
        deadline = time.monotonic() + bound
        moments = [when for when, seen in zip(self.moments, self.seen) if seen == line]
        while len(moments) < count:
            try:
                when, got = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                got = None
            if got is None:
                self.kill()
                sys.exit("no line %r from %s; its last lines:\n%s"
                         % (line, self.proc.args[0], "\n".join(self.seen[-20:])))
            self.seen.append(got)
            self.moments.append(when)
            if got == line:
                moments.append(when)
        return moments[count - 1]

    def cpu_seconds(self):
        """Time on a CPU of the whole process so far, summed over its live threads from the
        scheduler's nanosecond counts (the tick-based counts of /proc/PID/stat are too coarse for
        a program that needs a few milliseconds a second)."""
        total = 0
        task_dir = "/proc/%d/task" % self.proc.pid
        for task in os.listdir(task_dir):
            try:
                with open(os.path.join(task_dir, task, "schedstat")) as stat:
                    total += int(stat.read().split()[0])
            except FileNotFoundError:
                pass  # the thread ended meanwhile
        return total / 1e9

    def wakeups(self):
        """Voluntary context switches of the live threads so far: each is one sleep or block, so
        their rate is how often the program wakes up (a busy wait would show as CPU time with
        few of them)."""
        total = 0
        task_dir = "/proc/%d/task" % self.proc.pid
        for task in os.listdir(task_dir):
            try:
                with open(os.path.join(task_dir, task, "status")) as status:
                    for line in status:
                        if line.startswith("voluntary_ctxt_switches:"):
                            total += int(line.split()[1])
            except FileNotFoundError:
                pass
        return total

    def peak_resident_bytes_so_far(self):
        """The peak resident size so far (VmHWM), while the program runs."""
        with open("/proc/%d/status" % self.proc.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        return 0

    def say(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def finish(self, text="q\n", bound=60.0):
        """Sends text, closes standard input and waits for the end; returns the moment of exit.
        The exit status and resource use are kept in status and rusage; a status other than 0
        exits the script."""
        try:
            self.say(text)
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        # A blocking wait notes the exit at once; the watchdog only ends a program that hangs.
        watchdog = threading.Timer(bound, self.proc.kill)
        watchdog.start()
        _, status, rusage = os.wait4(self.proc.pid, 0)
        self.ended = time.monotonic()
        watchdog.cancel()
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        self.status = self.proc.returncode
        self.rusage = rusage
        self.reader.join()
        if os.WIFSIGNALED(status):
            sys.exit("%s ended by signal %d (or did not end within %.0f s)"
                     % (self.proc.args[0], os.WTERMSIG(status), bound))
        if self.status != 0:
            sys.exit("%s ended with status %d" % (self.proc.args[0], self.status))
        return self.ended

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def peak_rss_mb(self):
        return self.rusage.ru_maxrss / 1024.0  # Linux reports kilobytes


def run_to_end(args, cwd):
    """Runs a program that ends by itself; returns (wall seconds, rusage, its output)."""
    started = time.monotonic()
    proc = subprocess.Popen(args, cwd=cwd, stdout=subprocess.PIPE, env=environment())
    output = proc.stdout.read().decode("latin-1")
    _, status, rusage = os.wait4(proc.pid, 0)
    elapsed = time.monotonic() - started
    if status != 0:
        sys.exit("%s failed with status %d" % (args[0], status))
    return elapsed, rusage, output


def median(values):
    return statistics.median(values)


def verdict(value, goal):
    return "meets" if value <= goal else "MISSES"


def table(rows):
    """Prints rows of strings as aligned columns; the first row is the heading."""
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    for row in rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
