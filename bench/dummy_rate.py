#!/usr/bin/env python3
"""The rate of the silent output stream: frames mixed on SDL's dummy driver against the clock.

A multi-room server reads the program's named pipe at the true sample rate, so the stream the
dummy driver mixes must keep that rate over months. Each run plays the dense scene of playing.py
at one rate with --record into a named pipe, which this script reads as fast as the program
writes it, noting the monotonic time and the bytes of every read. The frames' rate is the slope
of a least-squares line through those points over S seconds, once the first two have passed (the
start and the pipe's tenth of a second of silence left out), and the drift is how far it stands
from the nominal rate, in percent and in the seconds it gains or loses a day. A reader this fast
never fills the pipe, so nothing is dropped and the rate seen is the rate mixed.

By default the program of build/bench (the system's SDL 1.2) is built and measured; --tree
measures an existing build tree's program instead (configured with -DQUELLVAR_BENCHMARKS=ON, for
make_inputs), and --program adds others, such as build/compat/quellvar, built on the SDL 1.2
compatibility layer. Each program's SDL library is told as its --version says.

    bench/dummy_rate.py [--seconds S] [--rates 22050,44100,48000] [--tree DIR] [--program PATH]...
"""

import argparse
import os
import select
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep bench/ free of caches
import limits  # noqa: E402

SKIP_SECONDS = 2.0
CHANNELS = 2
FRAME_BYTES = 2 * CHANNELS


def sdl_library(program):
    """The SDL library a program runs with, from its --version ("SDL 1.2.15", ...)."""
    output = subprocess.run([program, "--version"], capture_output=True, text=True).stdout
    for line in output.splitlines():
        if line.startswith("running with "):
            return line[len("running with "):].split(" and SDL_mixer")[0]
    return "unknown SDL"


def slope(points):
    """The least-squares slope of (seconds, frames) points."""
    n = len(points)
    mean_t = sum(t for t, _ in points) / n
    mean_f = sum(f for _, f in points) / n
    covariance = sum((t - mean_t) * (f - mean_f) for t, f in points)
    variance = sum((t - mean_t) ** 2 for t, _ in points)
    return covariance / variance


def measure(program, scene, rate, seconds):
    """Frames per second the program streams at rate, and the lines it said on standard error."""
    fifo = os.path.join(limits.work_dir(), "snapfifo")
    os.mkfifo(fifo)
    proc = subprocess.Popen([program, "--rate", str(rate), "--record", fifo, "playlist.txt"],
                            cwd=scene, env=limits.environment(), stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # The program holds the pipe open for reading and writing, so this open does not wait.
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    points = []
    total = 0
    first = None
    try:
        while True:
            select.select([reader], [], [], 0.5)
            now = time.monotonic()
            try:
                got = os.read(reader, 1 << 20)
            except BlockingIOError:
                got = b""
            if proc.poll() is not None:
                sys.exit("%s ended early:\n%s" % (program, proc.stderr.read().decode()))
            if not got:
                continue
            total += len(got)
            if first is None:
                first = now
            elapsed = now - first
            if elapsed >= SKIP_SECONDS:
                points.append((now, total // FRAME_BYTES))
            if elapsed >= SKIP_SECONDS + seconds:
                break
    finally:
        proc.stdin.write(b"q\n")
        proc.stdin.close()
        said = proc.stderr.read().decode()
        proc.wait()
        os.close(reader)
    return slope(points), said


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--rates", default="22050,44100,48000")
    parser.add_argument("--tree", help="a build tree to measure, not built by this script")
    parser.add_argument("--program", action="append", default=[],
                        help="another built quellvar to measure (repeatable)")
    args = parser.parse_args()

    if args.tree:
        limits.BUILD = os.path.abspath(args.tree)
    else:
        limits.build()
    programs = [limits.tool("quellvar")] + [os.path.abspath(path) for path in args.program]
    scene = limits.make_dense_inputs()
    rows = [["SDL", "rate", "frames per second", "drift", "a day", "dropped"]]
    for program in programs:
        library = sdl_library(program)
        for rate in map(int, args.rates.split(",")):
            measured, said = measure(program, scene, rate, args.seconds)
            drift = measured / rate - 1
            rows.append([library, str(rate), "%.1f" % measured, "%+.3f %%" % (drift * 100),
                         "%+.0f s" % (drift * 86400),
                         "yes" if "does not keep up" in said else "no"])
    limits.table(rows)


if __name__ == "__main__":
    main()
