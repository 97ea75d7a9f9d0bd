"""The program of a tmux pane in the end-to-end tests: plays the BBS.

It connects to the test's socket (the caller's line), starts the door with
the pane's terminal as its controlling terminal and the line where the door
entry says, writes the door's pid and, when it ends, its exit status. Like a
BBS it keeps its own copy of the line open afterwards, and it stays until the
tmux server goes, so the pane keeps the door's last screen.
"""
import json
import os
import signal
import socket
import subprocess
import sys
import termios
import time


def write_atomically(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text + "\n")
    os.rename(tmp, path)


def terminal_modes():
    """The pane terminal's modes, to see that the door gives them back."""
    try:
        attrs = termios.tcgetattr(0)
    except termios.error:
        return None
    attrs[6] = [c if isinstance(c, int) else c.hex() for c in attrs[6]]
    return attrs


def main():
    ctrl = sys.argv[1]
    with open(os.path.join(ctrl, "launch.json")) as f:
        launch = json.load(f)
    conn = None
    kwargs = {}
    stdin = stdout = subprocess.DEVNULL
    if launch["line"] != "none":
        conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        conn.connect(launch["sock"])
    # The test starts logging the pane's output, and may drop the caller,
    # before the door starts.
    go = os.path.join(ctrl, "go")
    deadline = time.monotonic() + 20
    while not os.path.exists(go) and time.monotonic() < deadline:
        time.sleep(0.01)
    if conn is not None:
        if launch["line"] == "stdio":
            stdin = stdout = conn
        else:
            src, dst = conn.fileno(), launch["fd"]

            def place():
                os.dup2(src, dst)

            kwargs["preexec_fn"] = place
            kwargs["pass_fds"] = (dst,)
    modes_before = terminal_modes()
    with open(launch["stderr"], "wb") as err:
        proc = subprocess.Popen(launch["argv"], cwd=launch["cwd"], env=launch["env"], stdin=stdin,
                                stdout=stdout, stderr=err, **kwargs)
        write_atomically(os.path.join(ctrl, "pid"), str(proc.pid))
        while True:
            try:
                status = proc.wait()
                break
            except KeyboardInterrupt:
                continue
    write_atomically(os.path.join(ctrl, "modes"),
                     json.dumps({"before": modes_before, "after": terminal_modes()}))
    write_atomically(os.path.join(ctrl, "status"), str(status))
    # Stay (holding the line, as the BBS does) until the test ends the server.
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline:
        time.sleep(1)
    del conn


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    main()
