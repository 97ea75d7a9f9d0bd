#!/usr/bin/env python3
"""The caller's terminal for the UTF-8 tests: runs in a tmux pane, takes the
caller's end of the line from the test (passed over a Unix socket), shows
every byte the door sends on the pane's terminal and sends the pane's keys
back, as a telnet client in a modern terminal does. The pane, a real
terminal emulator, renders the door's bytes; the test reads its cells.

    utf8_terminal.py CONTROL_DIR

CONTROL_DIR/hand.sock is where the test waits to hand the line over; every
byte received is also kept in CONTROL_DIR/received, and CONTROL_DIR/closed
appears when the door hangs up.
"""
import os
import select
import socket
import sys
import termios
import tty


def main():
    ctrl = sys.argv[1]
    hand = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    hand.connect(os.path.join(ctrl, "hand.sock"))
    _, fds, _, _ = socket.recv_fds(hand, 16, 1)
    hand.close()
    line = socket.socket(fileno=fds[0])
    modes = termios.tcgetattr(0)
    tty.setraw(0)
    received = open(os.path.join(ctrl, "received"), "wb")
    try:
        while True:
            r, _, _ = select.select([line, 0], [], [])
            if line in r:
                data = line.recv(65536)
                if not data:
                    break
                received.write(data)
                received.flush()
                os.write(1, data)
            if 0 in r:
                keys = os.read(0, 1024)
                if keys:
                    line.sendall(keys)
        with open(os.path.join(ctrl, "closed"), "w") as f:
            f.write("closed\n")
        # The last screen stays in the pane until the test has read it.
        while True:
            select.select([0], [], [])
            if not os.read(0, 1024):
                break
    finally:
        termios.tcsetattr(0, termios.TCSANOW, modes)


if __name__ == "__main__":
    main()
