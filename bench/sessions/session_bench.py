#!/usr/bin/python3
"""Times two moments of a scripted session, on the Linux program and on the
Windows build under Wine, on demo installations of the same map:

  call    from "call BoomControleBeheer" written to the dialog's state read
          back (the tree dialog shown, with one dump)
  draw    from "click frmBoomColors.cmdOK" of a DateProblemen presentation
          to its "prompt: Klaar!" (every tree drawn)

A benchmark, not a test. Run from the source folder after the dev, release
and win32 builds:

  bench/sessions/session_bench.py [--trees 10000] [--runs 3]
"""
import argparse
import os
import shutil
import sqlite3
import statistics
import subprocess
import tempfile
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ARVDEMO = os.path.join(SOURCE, "build/release/tools/demo/arvdemo")
LINUX = os.path.join(SOURCE, "build/release/app/arvelon")
WIN = os.path.join(SOURCE, "build/win32/app/win/arvelon/arvelon.exe")
SERVER = os.path.join(SOURCE, "build/win32/app/win/AcadArvelon2017.exe")
WINE_ENV = {
    "WINEPREFIX": os.path.join(SOURCE, "build/win32/wine"),
    "WINEARCH": "win32",
    "WINEDEBUG": "-all",
    "ODBCSYSINI": os.path.join(SOURCE, "build/win32/tests/app/win/odbc"),
}


def windows(path):
    return "Z:" + path.replace("/", "\\")


def make_demo(root, trees, wine):
    subprocess.run([ARVDEMO, "--root", root, "--trees", str(trees), "--login", "demo",
                    "--today", "2024-03-09", "--program", LINUX], check=True,
                   stdout=subprocess.DEVNULL)
    if wine:
        shutil.copy(SERVER, os.path.join(root, "acad15/vta"))
        db = sqlite3.connect(os.path.join(root, "Klvdata/freetables.db"))
        db.execute("update \"default\" set bestand = ? where username = 'demo'",
                   (windows(os.path.join(root, "project")),))
        db.commit()
        db.close()
        subprocess.run(["wine", os.path.join(root, "acad15/vta/AcadArvelon2017.exe"), "/RegServer"],
                       env={**os.environ, **WINE_ENV}, check=True)


def a_tree(root):
    db = sqlite3.connect(os.path.join(root, "project/dbf/kolvani.dbc"))
    handle = db.execute("select trim(handle) from elem where trim(handle) <> '' limit 1").fetchone()[0]
    db.close()
    return handle


class Session:
    def __init__(self, root, wine):
        drawing = os.path.join(root, "project/tekeningen/Centrum.dxf")
        settings = os.path.join(root, "settings.ini")
        if wine:
            command = ["wine", WIN, "--drawing", windows(drawing), "--settings", windows(settings)]
            env = {**os.environ, **WINE_ENV}
        else:
            command = [os.path.join(root, "acad15/vta/arvelon"), "--drawing", drawing, "--settings",
                       settings]
            env = dict(os.environ)
        command += ["--login", "demo", "--now", "2024-03-09 10:00:00", "--script", "-"]
        self.child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      env=env, text=True, bufsize=1)

    def write(self, text):
        self.child.stdin.write(text)
        self.child.stdin.flush()

    def until(self, start):
        for line in self.child.stdout:
            if line.startswith(start):
                return line
            if line.startswith("question:"):
                continue
        raise RuntimeError("the session ended before " + start)

    def end(self):
        self.child.stdin.close()
        self.child.wait(timeout=300)


def time_call(root, wine):
    session = Session(root, wine)
    session.write("select " + a_tree(root) + "\nanswer yes\nanswer yes\n")
    started = time.perf_counter()
    session.write("call BoomControleBeheer\ndump frmArvelon\n")
    session.until("state:")
    took = time.perf_counter() - started
    session.end()
    return took


def time_draw(root, wine):
    session = Session(root, wine)
    session.write("call DateProblemen\ndump frmBoomColors\n")
    session.until("state:")
    started = time.perf_counter()
    session.write("click frmBoomColors.cmdOK\n")
    session.until("prompt: Klaar!")
    took = time.perf_counter() - started
    session.end()
    return took


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--trees", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    print(f"{args.trees} trees, median of {args.runs}")
    for name, wine in (("Linux arvelon", False), ("arvelon.exe under Wine", True)):
        calls, draws = [], []
        for _ in range(args.runs):
            with tempfile.TemporaryDirectory() as root:
                make_demo(root, args.trees, wine)
                calls.append(time_call(root, wine))
                draws.append(time_draw(root, wine))
        print(f"{name:24s} call to dialog {statistics.median(calls) * 1000:8.0f} ms"
              f"   DateProblemen drawn {statistics.median(draws):7.2f} s")


if __name__ == "__main__":
    main()
