#!/usr/bin/env python3
"""Rendering: seconds of scene rendered per second of wall time by `quellvar --render`, for the
example scene and for eight dense endless songs (each plays four 20 ms files in turn with a 40 ms
rest after each, at its own angle), against bench/ref_mix.cpp, which mixes the same eight songs
alone: the samples started from the mixer's thread at their times, no players, trees or file.
Every run renders through SDL's disk driver into /dev/null with no delay, as the program does.
Median over the runs.

The dense songs and the example scene are rendered again on the rings of four and six speakers
(--speakers quad and 5.1), the dense songs against ref_mix on the same ring, which places every
note with the same gains by the least effect that can (bench/bench_mixer.h).

Goals: the dense songs within 1.5 times the cost of mixing alone, and the example scene at least
200 times real time in stereo and 100 times in 5.1.

With --events: the dense songs rendered in stereo with `--events` (into a file) against the same
render without it, goal at most 1.05 times its cost; and the peak memory (ru_maxrss) of a render
of --events-hours (24) hours with events against one of 1 hour, goal the same (within 2 %).

    bench/render.py [--runs N] [--seconds S] [--events] [--events-hours H]
"""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # keep bench/ free of caches
import limits  # noqa: E402

SONGS = limits.DENSE_SONGS
REST_MS = limits.DENSE_REST_MS
FILES = limits.DENSE_FILES


def disk_environment():
    env = limits.environment()
    env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null", SDL_DISKAUDIODELAY="0")
    return env


def wall_seconds(args, cwd):
    started = time.monotonic()
    proc = limits.subprocess.run(args, cwd=cwd, env=disk_environment(), stdin=limits.subprocess.DEVNULL,
                                 stdout=limits.subprocess.DEVNULL, stderr=limits.subprocess.DEVNULL)
    elapsed = time.monotonic() - started
    if proc.returncode != 0:
        sys.exit("%s failed with status %d" % (args[0], proc.returncode))
    return elapsed


def render_args(seconds, speakers="stereo", events=False, out_name="render.wav"):
    out = os.path.join(limits.work_dir(), out_name)
    args = [limits.tool("quellvar"), "--speakers", speakers, "--render", out, "--length",
            "%ds" % seconds]
    if events:
        args += ["--events", os.path.join(limits.work_dir(), "events.jsonl")]
    return args + ["playlist.txt"]


def render(cwd, seconds, runs, speakers="stereo", events=False):
    args = render_args(seconds, speakers, events)
    return limits.median([seconds / wall_seconds(args, cwd) for _ in range(runs)])


def peak_kb(args, cwd):
    proc = limits.subprocess.Popen(args, cwd=cwd, env=disk_environment(),
                                   stdin=limits.subprocess.DEVNULL,
                                   stdout=limits.subprocess.DEVNULL,
                                   stderr=limits.subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("%s failed with status %d" % (args[0], proc.returncode))
    return usage.ru_maxrss


def events_rows(dense, seconds, runs, hours):
    # Taking turns, so the machine's other load falls on both alike.
    plain, with_events = [], []
    for _ in range(runs):
        plain.append(seconds / wall_seconds(render_args(seconds), dense))
        with_events.append(seconds / wall_seconds(render_args(seconds, events=True), dense))
    ratio = limits.median(plain) / limits.median(with_events)
    print("stereo, events:")
    print("  render, %d dense songs:             %6.0f" % (SONGS, limits.median(plain)))
    print("  render with --events:               %6.0f" % limits.median(with_events))
    print("  cost with events / without %.3f  (goal <= 1.05: %s)"
          % (ratio, limits.verdict(ratio, 1.05)))
    # RF64 for both, as a day of stereo outgrows the 4 GB a WAV file can hold.
    hour = peak_kb(render_args(3600, events=True, out_name="render.rf64"), dense)
    day = peak_kb(render_args(int(hours * 3600), events=True, out_name="render.rf64"), dense)
    growth = day / hour
    print("  peak memory with events, 1 h: %d kB, %g h: %d kB, ratio %.3f  (goal <= 1.02: %s)"
          % (hour, hours, day, growth, limits.verdict(growth, 1.02)))


def mix_alone(cwd, seconds, runs, speakers="stereo"):
    args = [limits.tool("ref_mix"), "--speakers", speakers, str(SONGS), str(REST_MS), str(seconds),
            *FILES]
    return limits.median([seconds / wall_seconds(args, cwd) for _ in range(runs)])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=600)
    parser.add_argument("--events", action="store_true")
    parser.add_argument("--events-hours", type=float, default=24)
    args = parser.parse_args()

    limits.build()
    dense = limits.make_dense_inputs()
    limits.subprocess.run(["cmake", "--build", limits.BUILD, "--target", "example_scene"], check=True,
                          stdout=limits.subprocess.DEVNULL)
    scene = os.path.join(limits.BUILD, "examples", "scene")

    print("%d s of stream, median of %d runs (times real time)" % (args.seconds, args.runs))
    if args.events:
        events_rows(dense, args.seconds, args.runs, args.events_hours)
        return
    for speakers in ["stereo", "quad", "5.1"]:
        mixing = mix_alone(dense, args.seconds, args.runs, speakers)
        dense_speed = render(dense, args.seconds, args.runs, speakers)
        scene_speed = render(scene, args.seconds, args.runs, speakers)
        ratio = mixing / dense_speed
        goal = 200 if speakers == "stereo" else 100
        print("%s:" % speakers)
        print("  mixing alone, %d dense songs:   %6.0f" % (SONGS, mixing))
        print("  render, %d dense songs:         %6.0f" % (SONGS, dense_speed))
        print("  render, the example scene:      %6.0f" % scene_speed)
        print("  dense cost / mixing alone %.2f  (goal <= 1.5: %s)"
              % (ratio, limits.verdict(ratio, 1.5)))
        print("  example scene %.0f x  (goal >= %d: %s)"
              % (scene_speed, goal, "meets" if scene_speed >= goal else "MISSES"))


if __name__ == "__main__":
    main()
