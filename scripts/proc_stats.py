"""What the kernel says a running process has used, for the perf scripts."""
import os


def cpu_ms(pid):
    """CPU time the process has used: nanoseconds from its scheduler
    statistics where the kernel keeps them, else its clock-tick counts."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e6
    except (OSError, ValueError, IndexError):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])
        return ticks * 1000.0 / os.sysconf("SC_CLK_TCK")


def peak_rss_kib(pid):
    """The process's largest resident set so far, in KiB (-1 if unknown)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1
