#!/usr/bin/env python3
"""The control port: how soon a command takes effect, what an idle port costs, and what a stream
of messages costs a dense scene.

Latency: the dense scene of playing.py with --osc and --control-log; a bundle of
/quellvar/status and /quellvar/song/dense0/mute (then unmute) is sent, over and over. The status
reply gives the frames mixed when the bundle arrived, the control log the frame the command took
effect on; the difference is the frames from arrival to effect, and the mute's 0.05 s ramp comes
on top.

Idle port: the calm scene of stop.py (songs in long rests) with --osc: the wake-ups (voluntary
context switches, /proc/PID/task/TID/status) of the port's two threads, known by their names, over
a stretch with no packet, beside the whole program's.

Load: the dense scene twice at once, one receiving 1,000 messages a second (the songs' and the
mix's gain held where it stands, as a fader at rest sends it, and status requests), the other
none; CPU time (every thread) over the same stretch.

Goals: arrival to effect <= one buffer (512 frames) plus the ramp; no wake-up of an idle port;
CPU(receiving) / CPU(none) <= 1.1.

    bench/control.py [--seconds S] [--commands N]
"""

import argparse
import os
import socket
import struct
import sys
import time

sys.dont_write_bytecode = True  # keep bench/ free of caches
import limits  # noqa: E402

BUFFER_FRAMES = 512
RAMP_FRAMES = 1103  # 0.05 s at 22050 Hz


def padded(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def message(address, *values):
    """One OSC message: ints as int32, floats as float32."""
    tags = "," + "".join("i" if isinstance(v, int) else "f" for v in values)
    body = b"".join(struct.pack(">i", v) if isinstance(v, int) else struct.pack(">f", v)
                    for v in values)
    return padded(address) + padded(tags) + body


def bundle(*messages):
    data = padded("#bundle") + struct.pack(">Q", 1)
    for m in messages:
        data += struct.pack(">i", len(m)) + m
    return data


def read_strings_and_numbers(packet):
    """The arguments of an OSC message: strings, int32, int64 and float32."""
    end = packet.index(b"\0")
    at = (end + 4) & ~3
    tags_end = packet.index(b"\0", at)
    tags = packet[at + 1:tags_end].decode()
    at = (tags_end + 4) & ~3
    values = []
    for tag in tags:
        if tag == "s":
            end = packet.index(b"\0", at)
            values.append(packet[at:end].decode())
            at = (end + 4) & ~3
        elif tag == "i":
            values.append(struct.unpack(">i", packet[at:at + 4])[0])
            at += 4
        elif tag == "h":
            values.append(struct.unpack(">q", packet[at:at + 8])[0])
            at += 8
        elif tag == "f":
            values.append(struct.unpack(">f", packet[at:at + 4])[0])
            at += 4
    return packet[:packet.index(b"\0")].decode(), values


def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def log_lines(path):
    try:
        with open(path) as log:
            return log.read().splitlines()
    except FileNotFoundError:
        return []


def measure_latency(dense, commands):
    port = free_port()
    log = os.path.join(dense, "control.log")
    run = limits.Run([limits.tool("quellvar"), "--osc", str(port), "--control-log", log,
                      "playlist.txt"], dense)
    run.wait_for(limits.READY)
    time.sleep(0.5)
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind(("127.0.0.1", 0))
    peer.settimeout(5)
    delays = []
    for i in range(commands):
        command = "/quellvar/song/dense0/" + ("mute" if i % 2 == 0 else "unmute")
        logged = len(log_lines(log))
        peer.sendto(bundle(message("/quellvar/status"), message(command)), ("127.0.0.1", port))
        arrived = None
        while arrived is None:
            address, values = read_strings_and_numbers(peer.recv(65536))
            if address == "/quellvar/status/scene":
                arrived = values[2]
        deadline = time.monotonic() + 5
        while len(log_lines(log)) <= logged and time.monotonic() < deadline:
            time.sleep(0.002)
        took = int(log_lines(log)[logged].split()[0])
        delays.append(took - arrived)
        time.sleep(0.03 + (i % 7) * 0.003)  # anywhere within a buffer
    run.finish()
    return delays


def port_thread_wakeups(run):
    """Voluntary context switches of the control port's two threads (named quellvar-osc, the
    receiving one, and quellvar-ctl, the one that carries out)."""
    total = 0
    task_dir = "/proc/%d/task" % run.proc.pid
    for task in os.listdir(task_dir):
        with open(os.path.join(task_dir, task, "comm")) as comm:
            if comm.read().strip() not in ("quellvar-osc", "quellvar-ctl"):
                continue
        with open(os.path.join(task_dir, task, "status")) as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def measure_idle(calm, seconds):
    run = limits.Run([limits.tool("quellvar"), "--osc", str(free_port()), "playlist.txt"], calm)
    run.wait_for(limits.READY)
    time.sleep(1.0)
    before = (run.wakeups(), port_thread_wakeups(run))
    time.sleep(seconds)
    after = (run.wakeups(), port_thread_wakeups(run))
    run.finish()
    return (after[0] - before[0]) / seconds, (after[1] - before[1]) / seconds


def measure_load(dense, seconds):
    port = free_port()
    steered = limits.Run([limits.tool("quellvar"), "--osc", str(port), "playlist.txt"], dense)
    plain = limits.Run([limits.tool("quellvar"), "playlist.txt"], dense)
    steered.wait_for(limits.READY)
    plain.wait_for(limits.READY)
    time.sleep(0.5)
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.setblocking(False)
    kinds = [message("/quellvar/song/dense%d/gain" % (i % 8), 0) for i in range(8)]
    kinds += [message("/quellvar/gain", 0.0), message("/quellvar/status")]
    cpu0 = (steered.cpu_seconds(), plain.cpu_seconds())
    start = time.monotonic()
    sent = 0
    while time.monotonic() - start < seconds:
        due = int((time.monotonic() - start) * 1000)
        while sent < due:
            peer.sendto(kinds[sent % len(kinds)], ("127.0.0.1", port))
            sent += 1
            try:
                while True:
                    peer.recv(65536)  # the status replies
            except BlockingIOError:
                pass
        time.sleep(0.001)
    cpu1 = (steered.cpu_seconds(), plain.cpu_seconds())
    elapsed = time.monotonic() - start
    steered.finish()
    plain.finish()
    return (cpu1[0] - cpu0[0]) / elapsed, (cpu1[1] - cpu0[1]) / elapsed, sent / elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--commands", type=int, default=100)
    args = parser.parse_args()

    limits.build()
    dense = limits.make_dense_inputs()
    calm = limits.make_inputs("calm", "stop", 8)

    delays = measure_latency(dense, args.commands)
    worst = max(delays)
    print("arrival to effect over %d commands: median %d frames, worst %d, best %d "
          "(goal <= %d + the %d-frame ramp: %s)"
          % (len(delays), limits.median(delays), worst, min(delays), BUFFER_FRAMES, RAMP_FRAMES,
             limits.verdict(worst, BUFFER_FRAMES)))

    process, port = measure_idle(calm, args.seconds)
    print("idle wake-ups a second: %.1f of the whole program, %.1f of the port's threads "
          "(goal 0: %s)" % (process, port, limits.verdict(port, 0)))

    steered, plain, rate = measure_load(dense, args.seconds)
    ratio = steered / plain
    print("dense scene CPU: %.1f %% receiving %.0f messages a second, %.1f %% receiving none: "
          "%.3f x (goal <= 1.1: %s)"
          % (steered * 100, rate, plain * 100, ratio, limits.verdict(ratio, 1.1)))


if __name__ == "__main__":
    main()
