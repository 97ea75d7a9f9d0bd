#!/usr/bin/env python3
"""Measures the terminal question of DOOR_CHARSET=auto on real runs of
build-perf/zarnkrow (through the end-to-end harness, as a BBS starts it):
the time from the door's start to its first screen (the first byte after the
question) with a terminal that answers at once, and with one that never
answers; the median of each, and the same without the question for scale.

    python3 scripts/perf_terminal.py [RUNS]
"""
import statistics
import sys
import time

from perf_call import Run, harness, workdir

QUESTION_END = b"\x1b[6n\x1b[2J\x1b[H"


def first_screen_ms(charset, answer):
    """Milliseconds from the door's start to the first byte after its
    question (or, unasked, to its first byte)."""
    run = Run()
    try:
        work = workdir()
        run.addCleanup(work.cleanup)
        t0 = time.perf_counter()
        call = harness.Call(run, work, ["door.sys"], env={"DOOR_CHARSET": charset})
        caller = call.caller
        deadline = time.monotonic() + 20
        answered = False
        while time.monotonic() < deadline and not caller.eof:
            caller.pump(0.001)
            raw = bytes(caller.raw)
            if charset != "auto":
                if raw:
                    return (time.perf_counter() - t0) * 1000
                continue
            end = raw.find(QUESTION_END)
            if end < 0:
                continue
            if answer is not None and not answered:
                caller.send(answer)
                answered = True
            if len(raw) > end + len(QUESTION_END):
                return (time.perf_counter() - t0) * 1000
        raise RuntimeError("no first screen")
    finally:
        run.close()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 21
    cases = [
        ("not asked (cp437)", "cp437", None, runs),
        ("asked, a UTF-8 terminal answering at once", "auto", b"\x1b[1;1R\x1b[24;80R", runs),
        ("asked, a terminal that never answers", "auto", None, max(3, runs // 4)),
    ]
    for name, charset, answer, n in cases:
        times = [first_screen_ms(charset, answer) for _ in range(n)]
        print("%-44s median %8.2f ms  (min %.2f, max %.2f, %d runs)" %
              (name, statistics.median(times), min(times), max(times), n))


if __name__ == "__main__":
    main()
