#!/usr/bin/env python3
"""Takes one telnet call on localhost and hands it to the door, the way a BBS
does with DOOR32.SYS (comm type 2, the socket as the handle).

    python3 scripts/try_remote.py [port]      then: telnet localhost 2323

The door runs in play-remote/, a scratch working directory of its own (seeded
from data/ when missing), never one a BBS uses; the terminal you start
this from is the sysop's console.
"""
import os
import shutil
import socket
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
port = int(sys.argv[1]) if len(sys.argv) > 1 else 2323
play = os.path.join(ROOT, "play-remote")
os.makedirs(play, exist_ok=True)
for name in os.listdir(os.path.join(ROOT, "data")):
    if os.path.isfile(os.path.join(ROOT, "data", name)) and \
            not os.path.exists(os.path.join(play, name)):
        shutil.copy(os.path.join(ROOT, "data", name), play)

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(1)
print("waiting for a telnet call on localhost port %d ..." % port, flush=True)
conn, _ = server.accept()
server.close()
# Character mode with the door doing the echo: WILL ECHO, WILL SUPPRESS-GO-AHEAD.
conn.sendall(bytes([255, 251, 1, 255, 251, 3]))
fd = conn.detach()
os.set_inheritable(fd, True)
door32 = ["2", str(fd), "38400", "Try BBS", "1", "Telnet Caller", "Telnet Caller", "10", "60", "1", "1"]
with open(os.path.join(play, "DOOR32.SYS"), "w") as f:
    f.write("\n".join(door32) + "\n")
os.chdir(play)
env = dict(os.environ)
env.pop("DOOR_LINE", None)
binary = os.path.join(ROOT, "build", "zarnkrow")
os.execve(binary, [binary, "DOOR32.SYS"], env)
