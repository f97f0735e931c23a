#!/usr/bin/env python3
"""Playing cost against a minimal SDL_mixer player.

Eight endless songs of dense notes and short rests (each song starts four 20 ms samples in turn,
a 40 ms rest after each, at its own angle), against bench/ref_player.cpp, which opens the mixer
the same way and starts the same samples at the same rate on the same 16 channels from eight
threads. Both are measured the same way: CPU time (user + system, every thread) over the same
stretch of wall time once they are playing, so start-up and shutdown are left out. The programs
run in turns, several times; each figure is the median.

Goal: CPU(program) / CPU(reference) <= 1.2, and no busy waiting: with nothing to play (songs in
long rests) the program's CPU time is the mixer's alone.

    bench/playing.py [--runs N] [--seconds S]
"""

import argparse
import os
import time

import limits

SONGS = 8
REST_MS = 40
NOTE_MS = 20
FILES = ["a.wav", "b.wav", "c.wav", "d.wav"]


def measure(run, ready_line, seconds):
    """CPU seconds and wake-ups per second of wall time, over seconds of playing."""
    run.wait_for(ready_line)
    time.sleep(0.5)  # past the first buffers and thread starts
    cpu0, wake0, wall0 = run.cpu_seconds(), run.wakeups(), time.monotonic()
    time.sleep(seconds)
    cpu1, wake1, wall1 = run.cpu_seconds(), run.wakeups(), time.monotonic()
    run.finish()
    if run.status != 0:
        raise SystemExit("%s ended with status %d" % (run.proc.args[0], run.status))
    wall = wall1 - wall0
    return (cpu1 - cpu0) / wall, (wake1 - wake0) / wall


def program(directory, seconds):
    run = limits.Run([limits.tool("quellvar"), "playlist.txt"], directory)
    figures = measure(run, "type 'q' and enter to exit", seconds)
    failed = sum(1 for line in run.seen if "Unable to play channel" in line)
    return figures, failed


def reference(directory, seconds, songs):
    run = limits.Run([limits.tool("ref_player"), str(songs), str(REST_MS), *FILES], directory)
    return measure(run, "ready", seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()

    limits.build()
    dense = os.path.join(limits.work_dir(), "dense")
    os.mkdir(dense)
    limits.make_inputs("playing", dense, SONGS, REST_MS, NOTE_MS)
    calm = os.path.join(limits.work_dir(), "calm")
    os.mkdir(calm)
    limits.make_inputs("stop", calm, SONGS)

    kinds = ["program", "reference", "program resting", "mixer alone"]
    cpu = {kind: [] for kind in kinds}
    wakes = {kind: [] for kind in kinds}
    failures = 0
    for _ in range(args.runs):
        (figures, failed) = program(dense, args.seconds)
        failures += failed
        results = {"program": figures,
                   "reference": reference(dense, args.seconds, SONGS),
                   "program resting": program(calm, args.seconds)[0],
                   "mixer alone": reference(dense, args.seconds, 0)}
        for kind, (c, w) in results.items():
            cpu[kind].append(c)
            wakes[kind].append(w)

    med = limits.median
    described = {
        "program": "program, %d dense songs" % SONGS,
        "reference": "reference, same notes",
        "program resting": "program, %d songs in long rests" % SONGS,
        "mixer alone": "reference, mixer open, no notes",
    }
    rows = [["", "CPU ms per s", "wake-ups per s", "CPU per run"]]
    for kind in kinds:
        rows.append([described[kind], "%.2f" % (med(cpu[kind]) * 1e3),
                     "%.0f" % med(wakes[kind]),
                     " ".join("%.2f" % (v * 1e3) for v in cpu[kind])])
    limits.table(rows)
    print()
    print("about %.0f note starts per second; %d starts found no free channel"
          % (SONGS * 1000.0 / REST_MS, failures))
    ratio = med(cpu["program"]) / med(cpu["reference"])
    print("CPU(program) / CPU(reference) = %.2f  (goal <= 1.2: %s)"
          % (ratio, limits.verdict(ratio, 1.2)))
    extra = med(wakes["program resting"]) - med(wakes["mixer alone"])
    print("resting songs wake %.1f times a second each beyond the mixer (500 ms slices: 2)"
          % (extra / SONGS))


if __name__ == "__main__":
    main()
