#!/usr/bin/env python3
"""CPU share of planemux demodulating a real-time rtl_tcp stream.

Serves a recording, repeated, as an rtl_tcp server on 127.0.0.1 at 4,000,000 bytes/s (2 MS/s
of I/Q pairs), runs planemux with one rtl_tcp input on it, and reads the process's user and
system time from /proc/<pid>/stat over the measured seconds.

usage: scripts/rtl_tcp_cpu.py PLANEMUX_BINARY [RECORDING] [SECONDS]
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

RATE = 4_000_000  # bytes per second
PIECE = 16_000    # bytes per write: 250 writes a second


def serve(listener, samples, connected, stop):
    connection, _ = listener.accept()
    connection.sendall(b"RTL0" + (5).to_bytes(4, "big") + (29).to_bytes(4, "big"))
    commands = connection.recv(10)  # the two 5-byte tuning commands
    connected.set()
    print("commands:", commands.hex(), file=sys.stderr)
    start = time.monotonic()
    sent = 0
    offset = 0
    while not stop.is_set():
        piece = samples[offset:offset + PIECE]
        offset = (offset + PIECE) % (len(samples) - len(samples) % 2)
        try:
            connection.sendall(piece)
        except OSError:
            return
        sent += len(piece)
        delay = start + sent / RATE - time.monotonic()
        if delay > 0:
            time.sleep(delay)
    connection.close()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


def main():
    binary = os.path.abspath(sys.argv[1])
    recording = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(__file__), "..", "..", "shared", "testdata", "modes1.bin")
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    with open(recording, "rb") as file:
        samples = file.read()
    samples = samples * (1 + PIECE // len(samples)) + samples[:PIECE]

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    connected, stop = threading.Event(), threading.Event()
    server = threading.Thread(target=serve, args=(listener, samples, connected, stop))
    server.start()

    with tempfile.TemporaryDirectory() as directory:
        config = os.path.join(directory, "planemux.json")
        with open(config, "w") as file:
            json.dump({"input": [{"type": "rtl_tcp", "name": "rtl_tcp", "host": "127.0.0.1", "port": port}],
                       "output": []}, file)
        process = subprocess.Popen([binary, config], cwd=directory, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL)
        if not connected.wait(20):
            process.kill()
            sys.exit("planemux did not connect")
        time.sleep(1)  # start-up done
        cpu0, wall0 = cpu_seconds(process.pid), time.monotonic()
        time.sleep(seconds)
        cpu1, wall1 = cpu_seconds(process.pid), time.monotonic()
        stop.set()
        process.stdin.write(b"adsb\n")
        process.stdin.close()
        try:
            process.wait(15)
        except subprocess.TimeoutExpired:
            process.kill()
    server.join()
    listener.close()
    share = (cpu1 - cpu0) / (wall1 - wall0)
    print(f"{cpu1 - cpu0:.3f} s of CPU in {wall1 - wall0:.1f} s at {RATE} bytes/s: {100 * share:.3f} % of one core")


if __name__ == "__main__":
    main()
