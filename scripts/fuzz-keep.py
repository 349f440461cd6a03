#!/usr/bin/env python3
"""Keeps, among a fuzz target's seeds, the smallest inputs of a long run that reach lines the
seeds made by scripts/make-fuzz-corpus.sh do not: in fuzz/deep/TARGET/ and the target's corpus.

usage: scripts/fuzz-keep.py TARGET BUDGET_BYTES RUN_CORPUS...
  e.g. scripts/fuzz-keep.py picture_fuzz 30000 build/fuzz/long/picture_fuzz.min

Replaces the target's earlier kept inputs. libFuzzer's merge runs the made seeds first and then
the run's inputs, smallest first, and names for each input the lines no input before it reached;
the inputs that name any are kept in that order until the budget is spent. Needs the fuzz
preset's build (scripts/fuzz.sh builds it).
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    if len(sys.argv) < 4 or not sys.argv[2].isdigit():
        sys.exit(__doc__.split("\n\n")[1])
    target, budget = sys.argv[1], int(sys.argv[2])
    runs = [os.path.abspath(d) for d in sys.argv[3:]]
    binary = f"{root}/build/fuzz/fuzz/{target}"
    corpus = f"{root}/fuzz/corpus/{target}"
    deep = f"{root}/fuzz/deep/{target}"
    for path in [binary, corpus] + runs:
        if not os.path.exists(path):
            sys.exit(f"fuzz-keep: {path}: not there")

    # The made seeds alone: the corpus without the earlier kept inputs (findings stay).
    if os.path.isdir(deep):
        for name in os.listdir(deep):
            if os.path.exists(f"{corpus}/{name}"):
                os.remove(f"{corpus}/{name}")
        shutil.rmtree(deep)

    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(corpus, f"{work}/seeds")
        control = f"{work}/control"
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1")
        merge = subprocess.run(
            [binary, "-malloc_limit_mb=1024", "-rss_limit_mb=2560", "-timeout=60", "-merge=1",
             f"-merge_control_file={control}", f"{work}/seeds"] + runs,
            env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if merge.returncode != 0 or not os.path.exists(control):
            sys.exit(f"fuzz-keep: {target}: the merge failed:\n{merge.stderr[-2000:]}")
        lines = open(control).read().split("\n")
        count = int(lines[0])
        files = lines[2:2 + count]  # the seeds first, then the run's inputs, smallest first
        new_lines = {}
        for line in lines[2 + count:]:
            if line.startswith("COV "):
                fields = line.split()
                new_lines[int(fields[1])] = len(fields) - 2

        kept = spent = reached = 0
        for index, path in enumerate(files):
            if path.startswith(f"{work}/seeds/") or new_lines.get(index, 0) == 0:
                continue
            size = os.path.getsize(path)
            if spent + size > budget:
                break
            data = open(path, "rb").read()
            name = hashlib.sha1(data).hexdigest()[:16]
            os.makedirs(deep, exist_ok=True)
            for folder in (deep, corpus):
                with open(f"{folder}/{name}", "wb") as out:
                    out.write(data)
            kept += 1
            spent += size
            reached += new_lines[index]
    print(f"{target}: kept {kept} inputs ({spent} bytes) that reach {reached} lines more")


main()
