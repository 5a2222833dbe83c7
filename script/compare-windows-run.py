#!/usr/bin/env python3
"""Compares a run of quellora-dl.exe under Wine with the Linux build's run.

The Windows transcript is in the console's code page (936 under Wine's Chinese locale); the Linux
one in UTF-8. Where the Windows system has no code page 54936 (GB18030), a character outside GBK
is expected as "?" (one per UTF-16 unit) in the transcript and "_" in file names; nothing else may
differ. An events file (*.jsonl) is compared without its times.
Usage: compare-windows-run.py WORK LINUX_EXIT WINDOWS_EXIT
"""
import hashlib
import json
import os
import sys


def in_gbk(char):
    try:
        char.encode("gbk")
        return True
    except UnicodeEncodeError:
        return False


def without_gb18030(text, replacement):
    out = []
    for char in text:
        if in_gbk(char):
            out.append(char)
        else:
            out.append(replacement * (2 if ord(char) > 0xFFFF else 1))
    return "".join(out)


def comparable_events(events, folder, gbk_only):
    """An events file's lines without their times (they differ from run to run), with each path
    relative to the run's folder (Wine's "Z:\\..." made a Linux path first). The workers'
    track_started lines fall between the others as the threads happen to run, so they are compared
    as a set, after the rest in their order."""
    lines = []
    started = []
    for line in events.splitlines():
        event = json.loads(line)
        event.pop("time", None)
        if "path" in event:
            path = event["path"]
            if path.startswith("Z:"):
                path = path[2:].replace("\\", "/")
            event["path"] = os.path.relpath(path, folder)
        if gbk_only:
            for key, replacement in (("title", "?"), ("path", "_")):
                if key in event:
                    event[key] = without_gb18030(event[key], replacement)
        line = json.dumps(event, ensure_ascii=False, sort_keys=True)
        (started if event.get("type") == "track_started" else lines).append(line)
    return "\n".join(lines + sorted(started)).encode("utf-8")


def files(folder, gbk_only=False):
    """The SHA-256 of each file by its path, made as Wine without GB18030 would when gbk_only."""
    found = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as data:
                content = data.read()
            if name.endswith(".jsonl"):
                content = comparable_events(content, folder, gbk_only)
            relative = os.path.relpath(path, folder)
            if gbk_only:
                relative = without_gb18030(relative, "_")
            found[relative] = hashlib.sha256(content).hexdigest()
    return {k: v for k, v in found.items() if not k.startswith("archive.db")}


def main():
    work, linux_code, windows_code = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = []
    if linux_code != windows_code:
        failures.append(f"exit codes differ: Linux {linux_code}, Windows {windows_code}")
    with open(os.path.join(work, "linux.out"), "rb") as f:
        linux_out = f.read().decode("utf-8")
    with open(os.path.join(work, "windows.out"), "rb") as f:
        windows_out = f.read().decode("gb18030")
    # The archive is an SQLite database: its bytes differ from run to run (times, page layout),
    # so files() leaves it out.
    linux_files = files(os.path.join(work, "linux"))
    windows_files = files(os.path.join(work, "windows"))
    exact = linux_out == windows_out and linux_files == windows_files
    if not exact:
        linux_out = without_gb18030(linux_out, "?")
        linux_files = files(os.path.join(work, "linux"), gbk_only=True)
        print("compare-windows-run: Wine lacks GB18030: characters outside GBK compared as '?' "
              "in the transcript and '_' in file names")
    if linux_out != windows_out:
        failures.append("the transcripts differ")
    if linux_files != windows_files:
        failures.append("the saved files differ: " +
                        str(sorted(set(linux_files.items()) ^ set(windows_files.items()))[:4]))
    with open(os.path.join(work, "linux.err"), "rb") as a, \
            open(os.path.join(work, "windows.err"), "rb") as b:
        if a.read() != b.read():
            failures.append("standard error differs")
    for failure in failures:
        print("compare-windows-run: FAILED: " + failure)
    print(f"compare-windows-run: {len(windows_files)} files, transcript of "
          f"{len(windows_out.splitlines())} lines: " + ("FAILED" if failures else "same"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
