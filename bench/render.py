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

    bench/render.py [--runs N] [--seconds S]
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


def render(cwd, seconds, runs, speakers="stereo"):
    out = os.path.join(limits.work_dir(), "render.wav")
    args = [limits.tool("quellvar"), "--speakers", speakers, "--render", out, "--length",
            "%ds" % seconds, "playlist.txt"]
    return limits.median([seconds / wall_seconds(args, cwd) for _ in range(runs)])


def mix_alone(cwd, seconds, runs, speakers="stereo"):
    args = [limits.tool("ref_mix"), "--speakers", speakers, str(SONGS), str(REST_MS), str(seconds),
            *FILES]
    return limits.median([seconds / wall_seconds(args, cwd) for _ in range(runs)])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=600)
    args = parser.parse_args()

    limits.build()
    dense = limits.make_dense_inputs()
    limits.subprocess.run(["cmake", "--build", limits.BUILD, "--target", "example_scene"], check=True,
                          stdout=limits.subprocess.DEVNULL)
    scene = os.path.join(limits.BUILD, "examples", "scene")

    print("%d s of stream, median of %d runs (times real time)" % (args.seconds, args.runs))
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
