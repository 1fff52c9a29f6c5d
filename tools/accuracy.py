#!/usr/bin/env python3
"""Per-tick YM-2149 registers of moonplay against the reference traces of an
independent ST emulation: one line per file, then a summary by class.

For every trace REF in TRACES (default ../shared/traces/ym_psgplay) the music
file of the same name is looked up in MUSIC (../shared/music/sndh and
sndh_ice), `moonplay trace --track 1 --format tsv` writes as many ticks as the
reference holds into OUT/traces, and COMPARE (../shared/tools/
ym_trace_compare.py) pairs the two. A line gives the file, its class, the
ticks compared, the share of agreeing register cells, the tick offset the
comparison chose and the first divergent tick with its registers
(reference/candidate). The summary counts, per class, the files agreeing on at
least 99 % and on every cell, and the mean share. The report also goes to
OUT/accuracy.tsv.

Classes, from the reference's INDEX.tsv (its tick_comparable column and the
file's FLAG and timer tags):
  tick-comparable  the after-tick state depends only on the tune's code
  STE              DMA sound or MicroWire (FLAG e)
  timer effects    YM writes from timer interrupts (FLAG a, b or d, or
                   interrupts seen besides the replay's)
  other rates      a replay rate other than 50 Hz
  ICE              ICE-packed files not tick-comparable for any reason above
  other            the rest

Exit status: 0 when every file was traced and compared, 1 when some failed,
2 when the instruments are missing.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys

CLASSES = ("tick-comparable", "other rates", "timer effects", "STE", "ICE", "other")


def classify(kind, flag, reason):
    if reason == "yes":
        return "tick-comparable"
    if kind == "sndh_ice":
        return "ICE"
    flag = flag.lstrip("~")
    if "e" in flag or "STE sound" in reason:
        return "STE"
    if any(c in flag for c in "abd") or "interrupts besides" in reason:
        return "timer effects"
    if reason.startswith("no: timer TC"):
        return "other rates"
    return "other"


def read_index(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        col = {name: i for i, name in enumerate(header)}
        for line in f:
            cells = line.rstrip("\n").split("\t")
            if len(cells) < len(header):
                continue
            rows.append({
                "file": cells[col["file"]],
                "kind": cells[col["kind"]],
                "class": classify(cells[col["kind"]], cells[col["flag"]], cells[col["tick_comparable"]]),
            })
    return rows


def count_ticks(path):
    with open(path, encoding="ascii") as f:
        return max(0, sum(1 for line in f if line.strip()) - 1)


def run_one(args, row):
    name = row["file"]
    ref = os.path.join(args.traces, name + ".tsv")
    music = os.path.join(args.music, row["kind"], name)
    out = os.path.join(args.out, "traces", name + ".tsv")
    result = {"file": name, "class": row["class"], "ticks": 0, "share": None,
              "offset": "", "first": "", "error": ""}
    if not os.path.exists(ref) or not os.path.exists(music):
        result["error"] = "reference or music file missing"
        return result
    ticks = count_ticks(ref)
    try:
        with open(out, "w", encoding="ascii") as f:
            p = subprocess.run([args.moonplay, "trace", music, "--track", "1", "--ticks", str(max(ticks, 1)),
                                "--format", "tsv"], stdout=f, stderr=subprocess.PIPE, text=True,
                               timeout=600)
    except subprocess.TimeoutExpired:
        result["error"] = "moonplay trace timed out"
        return result
    if p.returncode != 0 or os.path.getsize(out) == 0:
        result["error"] = "moonplay trace: " + (p.stderr.strip().splitlines() or ["exit %d" % p.returncode])[-1]
        return result
    c = subprocess.run([sys.executable, args.compare, ref, out, "--show", "1"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if c.returncode == 2:
        result["error"] = "compare: " + c.stderr.strip()
        return result
    for line in c.stdout.splitlines():
        cells = line.split("\t")
        if cells[0] == "offset":
            result["offset"] = cells[1]
        elif cells[0] == "ticks":
            result["ticks"] = int(cells[1])
        elif cells[0] == "overall":
            result["share"] = float(cells[1])
        elif line.startswith("tick "):
            result["first"] = line.split("  (")[0]
    return result


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    shared = os.path.normpath(os.path.join(here, "..", "..", "shared"))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--moonplay", default=os.path.join(here, "..", "build", "tools", "moonplay", "moonplay"))
    ap.add_argument("--traces", default=os.path.join(shared, "traces", "ym_psgplay"))
    ap.add_argument("--music", default=os.path.join(shared, "music"))
    ap.add_argument("--compare", default=os.path.join(shared, "tools", "ym_trace_compare.py"))
    ap.add_argument("--out", default=os.path.join(here, "..", "out", "accuracy"))
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--only", default="", help="only files whose name contains this")
    args = ap.parse_args(argv)

    index = os.path.join(args.traces, "INDEX.tsv")
    for what, path in (("reference traces", index), ("compare tool", args.compare), ("moonplay", args.moonplay)):
        if not os.path.exists(path):
            print(f"accuracy: {what} not found at {path}: nothing measured", file=sys.stderr)
            return 2
    os.makedirs(os.path.join(args.out, "traces"), exist_ok=True)
    rows = [r for r in read_index(index) if args.only in r["file"]]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(lambda r: run_one(args, r), rows))

    lines = ["file\tclass\tticks\tagreement\toffset\tfirst divergence (reference/candidate)"]
    for r in sorted(results, key=lambda r: (CLASSES.index(r["class"]), r["file"])):
        if r["error"]:
            lines.append(f"{r['file']}\t{r['class']}\t-\t-\t-\t{r['error']}")
        else:
            lines.append(f"{r['file']}\t{r['class']}\t{r['ticks']}\t{r['share']:.4f}\t{r['offset']}\t"
                         f"{r['first'] or 'none'}")
    lines.append("")
    lines.append("class\tfiles\t>=99%\t100%\tmean\tfailed")
    total = [0, 0, 0, 0.0, 0]
    for cls in CLASSES:
        mine = [r for r in results if r["class"] == cls]
        if not mine:
            continue
        ok = [r for r in mine if r["share"] is not None]
        n99 = sum(1 for r in ok if r["share"] >= 0.99)
        n100 = sum(1 for r in ok if r["share"] >= 1.0)
        mean = sum(r["share"] for r in ok) / len(ok) if ok else 0.0
        failed = len(mine) - len(ok)
        lines.append(f"{cls}\t{len(mine)}\t{n99}\t{n100}\t{mean:.4f}\t{failed}")
        total = [total[0] + len(mine), total[1] + n99, total[2] + n100, total[3] + mean * len(ok), total[4] + failed]
    measured = total[0] - total[4]
    lines.append(f"all\t{total[0]}\t{total[1]}\t{total[2]}\t{total[3] / measured if measured else 0:.4f}\t{total[4]}")
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(os.path.join(args.out, "accuracy.tsv"), "w", encoding="utf-8") as f:
        f.write(text)
    return 1 if total[4] else 0


if __name__ == "__main__":
    sys.exit(main())
