#!/usr/bin/python3
"""Benchmark (c), build part: what embedding the payloads costs a build.
Assembles payload/payloads.S the way the build does, once with a synthetic
13 MB payload set of the payload table's sizes and once with files of a few
bytes, for both Windows targets, and links each object into a small program
(keeping the blocks as the product does). Prints wall time and peak memory of
each step (best of RUNS) and the differences. Judges nothing.

usage: embed_cost.py WORK_FOLDER [RUNS]
"""
import os
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = [("i686-w64-mingw32", "_"), ("x86_64-w64-mingw32", "")]
MAIN = "int main(void) { return 0; }\n"


def measure(command, runs):
    """Best wall time (s) and the largest peak RSS (MB) of command over runs."""
    best, peak = float("inf"), 0.0
    for _ in range(runs):
        start = time.perf_counter()
        process = subprocess.Popen(command)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        if status != 0:
            sys.exit("failed: " + " ".join(command))
        best = min(best, elapsed)
        peak = max(peak, usage.ru_maxrss / 1024.0)
    return best, peak


def assemble(compiler, folder, output):
    defines = {"PAYLOAD_SERVER_SETUP_FILE": "zj.exe", "PAYLOAD_ODBC_DRIVER_FILE": "OdbcFb.dll",
               "PAYLOAD_APP_ARCHIVE_FILE": "zwj.zip", "PAYLOAD_GRID_CONTROL_FILE": "FlexCell.ocx"}
    command = [compiler, "-c", os.path.join(REPO, "payload", "payloads.S"), "-o", output,
               '-DPAYLOAD_ODBC_SCRIPT_FILE="%s"' % os.path.join(REPO, "payloads", "az.cmd")]
    command += ['-D%s="%s"' % (key, os.path.join(folder, name)) for key, name in defines.items()]
    return command


def main():
    work = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    sets = {"13 MB": os.path.join(work, "payloads-13mb"), "tiny": os.path.join(work, "payloads-tiny")}
    maker = os.path.join(REPO, "bench", "make_payload_set.py")
    subprocess.run([sys.executable, maker, sets["13 MB"]], check=True)
    subprocess.run([sys.executable, maker, sets["tiny"], "--tiny"], check=True)
    size = sum(os.path.getsize(os.path.join(sets["13 MB"], f)) for f in os.listdir(sets["13 MB"]))
    print("synthetic payload set: %d bytes (+ az.cmd); best of %d runs" % (size, runs))
    main_c = os.path.join(work, "main.c")
    with open(main_c, "w") as f:
        f.write(MAIN)
    for triple, prefix in TARGETS:
        gcc = triple + "-gcc"
        results = {}
        for label, folder in sets.items():
            obj = os.path.join(work, "%s-%s.o" % (triple, label.replace(" ", "")))
            exe = obj[:-2] + ".exe"
            results[label] = (measure(assemble(gcc, folder, obj), runs),
                              measure([gcc, "-Os", main_c, obj, "-o", exe, "-static", "-s",
                                       "-Wl,--gc-sections", "-Wl,--undefined=%scorvane_payload_server_setup" % prefix],
                                      runs),
                              os.path.getsize(exe))
        print(triple)
        for label in sets:
            (at, am), (lt, lm), exe_size = results[label]
            print("  %-6s assemble %6.3f s %6.1f MB peak | link %6.3f s %6.1f MB peak | exe %9d bytes"
                  % (label, at, am, lt, lm, exe_size))
        (at13, am13), (lt13, lm13), _ = results["13 MB"]
        (att, amt), (ltt, lmt), _ = results["tiny"]
        print("  13 MB over tiny: +%.3f s to assemble and link (goal <= 1 s), assembler peak %+.1f MB, linker peak %+.1f MB"
              % ((at13 + lt13) - (att + ltt), am13 - amt, lm13 - lmt))


if __name__ == "__main__":
    main()
