#!/usr/bin/env python3
"""Reloading the example scene while it plays, against reading and building it alone.

The program plays the example scene; the script writes an edited playlist (one song changed),
sends SIGUSR1 and takes the time from the start of the write to the moment the program's line
"quellvar: reloaded ..." is read: the new version is then ready to take over. Two cases: no sound
file changed, and one sound file (wav/chirp.wav) saved anew (renamed over the old one), which the
reload decodes again. The reference, bench/ref_build.cpp, reads and builds the same scene with its
sounds decoded already, timed the same way from outside (the playlist written, SIGUSR1, until its
line "built" is read), so that the signal's and the line's trip between the processes counts on
both sides; it also times, inside its process, building alone and decoding chirp.wav alone.
Medians over the runs. The same is measured for a generated 1 MB playlist (bench/make_inputs.cpp,
as for start-up).

Goals: reload <= 1.2 x building; reload with a changed sound <= 1.2 x building + its decode.

Memory: the program's peak resident size once it has loaded each scene, and over its reloads;
and the 1 MB playlist's scene given an edit of 10 MB of empty items (ten million rests of no
length in one sequence, past the memory budget), timed to its line "... was not reloaded ..."
with the peak after it.

    bench/reload.py [--runs N]
"""

import argparse
import os
import queue
import shutil
import signal
import sys
import time

sys.dont_write_bytecode = True  # keep bench/ free of caches
import limits  # noqa: E402

CHANGED_SOUND = "wav/chirp.wav"
SETTLE_SECONDS = 0.5
LARGE_BYTES = 1000000  # a generated playlist whose building costs far more than a signal's trip
RELOADED = "quellvar: reloaded "


def wait_for_reload(run, count, bound=60.0):
    """The moment the count-th reload line was read (standard error is read with the output)."""
    deadline = time.monotonic() + bound
    seen = sum(1 for line in run.seen if line.startswith(RELOADED))
    moment = None
    while seen < count:
        try:
            when, line = run.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            line = None
        if line is None:
            run.kill()
            sys.exit("no reload line; the last lines:\n%s" % "\n".join(run.seen[-20:]))
        run.seen.append(line)
        run.moments.append(when)
        if "was not reloaded" in line:
            run.kill()
            sys.exit("the reload failed:\n%s" % "\n".join(run.seen[-20:]))
        if line.startswith(RELOADED):
            seen += 1
            moment = when
    return moment


def write(path, text):
    with open(path, "w") as out:
        out.write(text)


def save_anew(path):
    """Saves the file as an editor does: a new file with the same bytes, renamed over the old."""
    shutil.copyfile(path, path + ".new")
    os.replace(path + ".new", path)


def timed_edits(run, scene, edited, original, sound, runs, ready):
    """Medians of the time from the playlist's write (with sound saved anew first, or not) to the
    moment ready(n) gives for the n-th edit, the playlist switching between its two versions, in
    seconds."""
    playlist = os.path.join(scene, "playlist.txt")
    plain, with_sound = [], []
    edits = 0
    for _ in range(runs):
        for times, change_sound in ((plain, False), (with_sound, True)):
            began = time.monotonic()
            if change_sound:
                save_anew(os.path.join(scene, sound))
            write(playlist, edited if edits % 2 == 0 else original)
            run.proc.send_signal(signal.SIGUSR1)
            edits += 1
            times.append(ready(edits) - began)
            # What an edit frees after its line is not the next one's cost.
            time.sleep(SETTLE_SECONDS)
    return limits.median(plain), limits.median(with_sound)


def measure(scene, edit, sound, runs):
    """Medians of the reload with no sound changed and with sound saved anew, of the reference's
    building timed alike (it decodes no sound), and of its building and decoding inside its
    process, in seconds."""
    playlist = os.path.join(scene, "playlist.txt")
    with open(playlist) as read:
        original = read.read()
    edited = original.replace(edit[0], edit[1], 1)
    assert edited != original

    run = limits.Run([limits.tool("quellvar"), "playlist.txt"], scene)
    run.wait_for(limits.READY)
    loaded = run.peak_resident_bytes_so_far() / 2**20
    plain, with_sound = timed_edits(run, scene, edited, original, sound, runs,
                                    lambda n: wait_for_reload(run, n))
    run.finish()
    peaks = (loaded, run.peak_rss_mb())

    reference = limits.Run([limits.tool("ref_build"), "--on-signal", "playlist.txt"], scene)
    reference.wait_for("ready")
    outside, outside_saved = timed_edits(reference, scene, edited, original, sound, runs,
                                         lambda n: reference.wait_for("built", count=n))
    reference.finish("")
    write(playlist, original)

    _, _, output = limits.run_to_end([limits.tool("ref_build"), "playlist.txt", sound,
                                      str(runs)], scene)
    figures = dict(line.split() for line in output.splitlines())
    return (plain, with_sound, outside, outside_saved,
            float(figures["build"]) / 1e3, float(figures["decode"]) / 1e3, peaks)


HOSTILE_ITEMS = 10000000


def refused_edit(scene):
    """The time from writing an edit of HOSTILE_ITEMS empty items to the line that refuses it, and
    the peak resident size before and after, in seconds and MB."""
    playlist = os.path.join(scene, "playlist.txt")
    with open(playlist) as read:
        original = read.read()
    run = limits.Run([limits.tool("quellvar"), "playlist.txt"], scene)
    run.wait_for(limits.READY)
    before = run.peak_resident_bytes_so_far() / 2**20
    began = time.monotonic()
    write(playlist, original + "hostile=(_main=(" + "," * HOSTILE_ITEMS + ");x=1);\n")
    run.proc.send_signal(signal.SIGUSR1)
    refused = run.wait_for("quellvar: playlist.txt was not reloaded: the scene plays on as it was")
    after = run.peak_resident_bytes_so_far() / 2**20
    run.finish()
    write(playlist, original)
    return refused - began, before, after


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()

    limits.build()
    limits.subprocess.run(["cmake", "--build", limits.BUILD, "--target", "example_scene"],
                          check=True, stdout=limits.subprocess.DEVNULL)
    example = os.path.join(limits.work_dir(), "scene")
    shutil.copytree(os.path.join(limits.BUILD, "examples", "scene"), example)
    large = limits.make_inputs("large", "startup", LARGE_BYTES)
    scenes = [("example scene", example, ("200to1200", "200to1100"), CHANGED_SOUND),
              ("1 MB playlist", large, ("250", "251"), "a.wav")]

    rows = [["scene", "case", "reload ms", "reference ms", "ratio", "in-process build, decode ms"]]
    ratios = []
    memory = [["scene", "peak RSS once loaded, MB", "over the reloads, MB"]]
    for label, folder, edit, sound in scenes:
        plain, with_sound, build, saved, inside, decode, peaks = measure(folder, edit, sound,
                                                                         args.runs)
        memory.append([label, "%.1f" % peaks[0], "%.1f" % peaks[1]])
        rows.append([label, "no sound changed", "%.2f" % (plain * 1e3), "%.2f" % (build * 1e3),
                     "%.2f" % (plain / build), "%.2f" % (inside * 1e3)])
        rows.append([label, "one sound changed", "%.2f" % (with_sound * 1e3),
                     "%.2f" % ((saved + decode) * 1e3), "%.2f" % (with_sound / (saved + decode)),
                     "%.2f" % (decode * 1e3)])
        ratios.append((label, plain / build, with_sound / (saved + decode)))
    limits.table(rows)
    print()
    for label, plain, with_sound in ratios:
        print("%s: reload / building = %.2f, with a changed sound / (building + decoding) = %.2f"
              "  (goal <= 1.2: %s, %s)" % (label, plain, with_sound, limits.verdict(plain, 1.2),
                                           limits.verdict(with_sound, 1.2)))
    print()
    limits.table(memory)
    took, before, after = refused_edit(large)
    print()
    print("an edit of %d empty items to the 1 MB playlist: refused in %.0f ms; peak RSS %.1f MB "
          "before it, %.1f MB after" % (HOSTILE_ITEMS, took * 1e3, before, after))


if __name__ == "__main__":
    main()
