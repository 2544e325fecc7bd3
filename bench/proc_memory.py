"""What a process holds, as the benchmarks count it."""


def memory_kib(pid):
    """(RSS, PSS) of one process in KiB from smaps_rollup, or None once it is gone (a zombie has no
    mappings and reads as (0, 0))."""
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        return None
    return rss, pss
