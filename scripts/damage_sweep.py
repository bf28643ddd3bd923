#!/usr/bin/env python3
"""Damage sweep: writes the demo level, then truncates and flips bytes of its
scene, texture directory and texel files at many offsets and runs
`quored-tool check` on each damaged copy. Meant for a sanitizer build
(-DQUORED_SANITIZE=ON): a crash, a sanitizer report, a hang or a huge
allocation is a failure; a load that fails with its own message is not.

usage: damage_sweep.py BUILD_DIR [--points N] [--jobs N] [--timeout S]
                       [--objects N] [--seed N] [--keep DIR] [--only grf|pid|swp]
                       [--check-args "OPTIONS"]
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

SAN_ENV = {
    # A sanitizer report must not look like the tool's own "load failed" (1).
    "ASAN_OPTIONS": "exitcode=86:detect_leaks=0:allocator_may_return_null=0:"
                    "max_allocation_size_mb=1024:hard_rss_limit_mb=2048",
    "UBSAN_OPTIONS": "halt_on_error=1:exitcode=87:print_stacktrace=1",
}


def offsets(size, points, rng):
    """Header offsets one by one, then an even spread, then random ones."""
    picked = set(range(min(size, 64)))
    if size > 0:
        step = max(1, size // max(1, points // 2))
        picked.update(range(0, size, step))
        for _ in range(points // 2):
            picked.add(rng.randrange(size))
    return sorted(picked)


def damages(data, points, rng):
    """(label, damaged bytes) pairs."""
    size = len(data)
    for off in offsets(size, points, rng):
        yield "truncate@%d" % off, data[:off]
    for off in offsets(size, points, rng):
        b = bytearray(data)
        b[off] ^= 0xFF
        yield "flip@%d" % off, bytes(b)
        b = bytearray(data)
        # A large word: counts, sizes and offsets that point far away.
        for i, v in enumerate((0xF0, 0xFF, 0xFF, 0x7F)):
            if off + i < size:
                b[off + i] = v
        yield "big@%d" % off, bytes(b)


def run_one(tool, level_dir, victim, label, damaged, timeout, keep, check_args):
    work = tempfile.mkdtemp(prefix="sweep-")
    try:
        for name in os.listdir(level_dir):
            src = os.path.join(level_dir, name)
            dst = os.path.join(work, name)
            if name == victim:
                with open(dst, "wb") as f:
                    f.write(damaged)
            else:
                os.symlink(src, dst)
        swp = [n for n in os.listdir(work) if n.endswith("-130.swp")][0]
        env = dict(os.environ, **SAN_ENV)
        try:
            p = subprocess.run([tool, "check", os.path.join(work, swp)] + check_args, cwd=work, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               timeout=timeout)
        except subprocess.TimeoutExpired:
            verdict = "HANG"
            err = b""
        else:
            err = p.stderr
            if p.returncode in (0, 1, 2) and b"Sanitizer" not in err and b"runtime error" not in err:
                return p.returncode
            verdict = "EXIT %d" % p.returncode
        if keep:
            os.makedirs(keep, exist_ok=True)
            out = os.path.join(keep, "%s.%s" % (victim, label))
            with open(out, "wb") as f:
                f.write(damaged)
        tail = err.decode("utf-8", "replace").strip().splitlines()
        summary = [l for l in tail if "ERROR" in l or "SUMMARY" in l or "runtime error" in l]
        return "%s %s: %s %s" % (victim, label, verdict, " | ".join(summary[:3]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--points", type=int, default=400)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--objects", type=int, default=60)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", default="")
    ap.add_argument("--only", default="", help="grf, pid or swp")
    ap.add_argument("--check-args", default="", help="more options for quored-tool check")
    args = ap.parse_args()

    tool = os.path.join(args.build, "src", "quored-tool")
    level = tempfile.mkdtemp(prefix="sweep-level-")
    subprocess.run([tool, "make-demo", level, "--objects", str(args.objects)], check=True,
                   stdout=subprocess.DEVNULL)
    victims = sorted(n for n in os.listdir(level)
                     if n.endswith((".grf", ".pid", ".swp")) and
                     (not args.only or n.endswith("." + args.only)))
    rng = random.Random(args.seed)
    failures = []
    total = 0
    outcomes = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = []
        for victim in victims:
            with open(os.path.join(level, victim), "rb") as f:
                data = f.read()
            for label, damaged in damages(data, args.points, rng):
                futures.append(pool.submit(run_one, tool, level, victim, label, damaged,
                                           args.timeout, args.keep, args.check_args.split()))
        for fut in concurrent.futures.as_completed(futures):
            total += 1
            r = fut.result()
            if isinstance(r, int):
                outcomes[r] = outcomes.get(r, 0) + 1
            elif r:
                failures.append(r)
                print(r, flush=True)
    print("%d damaged levels checked, %d failures" % (total, len(failures)))
    print("check exit status: " + ", ".join("%d: %d" % kv for kv in sorted(outcomes.items())) +
          " (0 loaded, 1 load failed, 2 files not found)")
    shutil.rmtree(level, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
