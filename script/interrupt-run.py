#!/usr/bin/env python3
"""Runs quellora-dl and interrupts it once its transcript shows a text, as a user's Ctrl+C would.

Usage: interrupt-run.py linux|windows FOLDER TYPED TEXT COMMAND...

The program runs in FOLDER with its standard output and error in FOLDER/../<side>.out and .err.
As soon as standard output holds TEXT (in UTF-8 for linux, in code page 936 for windows), the
Linux program gets SIGINT; the Windows one, run under Wine on a terminal of its own (standard
input, its controlling terminal, so that Wine gives it a console), gets Ctrl+C typed on that
terminal, which reaches its console control handler. TYPED (UTF-8, one answer a line, may be
empty) is typed first: into a pipe that stays open for the Linux program, on the terminal (Enter
after each line) for the Windows one, whose console reads it. Prints the exit code. A program that never
shows TEXT, or does not end after the interrupt, is killed after a minute (so a fault cannot hang
the tests): its exit code is then -9.
"""
import fcntl
import os
import pty
import signal
import subprocess
import sys
import termios
import time

BOUND = 60  # seconds; only a guard against a hang


def on_own_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def wait_for(text, path, child):
    """Waits until the file at path holds text (or anything, for an empty text)."""
    deadline = time.monotonic() + BOUND
    while time.monotonic() < deadline and child.poll() is None:
        with open(path, "rb") as out:
            shown = out.read()
        if shown and text in shown:
            return True
        time.sleep(0.05)
    print(f"interrupt-run: the transcript never showed {text!r}", file=sys.stderr)
    return False


def main():
    side, folder, typed, text = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    command = sys.argv[5:]
    base = os.path.join(folder, os.pardir, side)
    with open(base + ".out", "wb") as out, open(base + ".err", "wb") as err:
        if side == "windows":
            terminal, own = pty.openpty()
            child = subprocess.Popen(command, cwd=folder, stdin=own, stdout=out, stderr=err,
                                     preexec_fn=on_own_terminal)
            os.close(own)
            # Typed once the program writes, when Wine's console has the terminal: before that
            # the terminal's own line editing would turn Enter into a line feed.
            if typed and wait_for(b"", base + ".out", child):
                os.write(terminal, typed.replace("\n", "\r").encode("utf-8"))
        else:
            child = subprocess.Popen(command, cwd=folder, stdin=subprocess.PIPE, stdout=out,
                                     stderr=err)
            child.stdin.write(typed.encode("utf-8"))
            child.stdin.flush()
        if wait_for(text.encode("gbk" if side == "windows" else "utf-8"), base + ".out", child):
            if side == "windows":
                os.write(terminal, b"\x03")
            else:
                child.send_signal(signal.SIGINT)
        try:
            code = child.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            child.kill()
            code = child.wait()
    print(code)


if __name__ == "__main__":
    main()
