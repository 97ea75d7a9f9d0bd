"""The caller's end of the line in the end-to-end tests: the bytes the door
sent, what a terminal makes of them (ANSI, AVATAR, telnet), and typing."""
import os
import re
import select
import socket
import time

# Generous: the test build runs under the sanitizers, often beside other
# tests on a small machine.
EXPECT_TIMEOUT = float(os.environ.get("ZARN_E2E_TIMEOUT", "20"))

IAC = 255


def plain(raw):
    """The bytes a caller sees with the ANSI and AVATAR codes taken out."""
    raw = re.sub(rb"\x1b\[[0-9;?]*[ -/]*[@-~]", b"", bytes(raw))
    return re.sub(rb"\x16(?:\x01.|\x08..|[\x02-\x07])", b"", raw, flags=re.S)


def as_bytes(text):
    return text if isinstance(text, (bytes, bytearray)) else text.encode("cp437")


# --------------------------------------------------------------------------
# The caller's screen


class AnsiScreen:
    """Enough of an ANSI terminal to read the card table off the caller's
    bytes: positioned text, clears, line ends."""

    ROWS, COLS = 25, 80

    def __init__(self):
        self.clear()
        self.row = self.col = 1

    def clear(self):
        self.cells = [[" "] * (self.COLS + 1) for _ in range(self.ROWS + 1)]

    def line(self, row, col=1, width=80):
        return "".join(self.cells[row][col:col + width])

    def _newline(self):
        self.row += 1
        if self.row > self.ROWS:
            self.cells = [self.cells[0]] + self.cells[2:] + [[" "] * (self.COLS + 1)]
            self.row = self.ROWS

    def feed(self, data):
        data = bytes(data)
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B and i + 1 < len(data) and data[i + 1] == ord("["):
                m = re.match(rb"\x1b\[([0-9;?]*)([ -/]*)([@-~])", data[i:])
                if not m:
                    break
                self._csi(m.group(1).decode(), m.group(3).decode())
                i += m.end()
                continue
            i += 1
            if b == 13:
                self.col = 1
            elif b == 10:
                self._newline()
            elif b == 8:
                self.col = max(1, self.col - 1)
            elif b == 12:
                self.clear()
                self.row = self.col = 1
            elif b < 32 and b not in (3, 4, 5, 6):
                continue
            else:
                if self.col > self.COLS:
                    self.col = 1
                    self._newline()
                self.cells[self.row][self.col] = bytes([b]).decode("cp437")
                self.col += 1

    def _csi(self, params, final):
        nums = csi_numbers(params)
        if final == "J" and nums[:1] == [2]:
            self.clear()
        elif final == "K":
            for c in range(self.col, self.COLS + 1):
                self.cells[self.row][c] = " "
        self.row, self.col = cursor_after(self.row, self.col, nums, final, self.ROWS, self.COLS)


def csi_numbers(params):
    """The numbers of a control sequence's parameters (an empty one is 0)."""
    return [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []


def cursor_after(row, col, nums, final, rows, cols):
    """Where an ANSI terminal's cursor stands after a control sequence:
    positioned (H, f), homed by a clear (2J), moved (A, B, C, D)."""
    first = nums[0] if nums else 0
    if final in "Hf":
        return (min(max(nums[0] if nums and nums[0] else 1, 1), rows),
                min(max(nums[1] if len(nums) > 1 and nums[1] else 1, 1), cols))
    if final == "J" and first == 2:
        return 1, 1
    if final == "A":
        return max(1, row - (first or 1)), col
    if final == "B":
        return min(rows, row + (first or 1)), col
    if final == "C":
        return row, min(cols, col + (first or 1))
    if final == "D":
        return row, max(1, col - (first or 1))
    return row, col


def telnet_decode(raw):
    """What a telnet client shows of the bytes: IAC IAC is one 255, other
    commands are dropped."""
    out = bytearray()
    i = 0
    while i < len(raw):
        b = raw[i]
        if b != IAC:
            out.append(b)
            i += 1
            continue
        if i + 1 >= len(raw):
            break
        cmd = raw[i + 1]
        if cmd == IAC:
            out.append(IAC)
            i += 2
        elif cmd in (251, 252, 253, 254):
            i += 3
        else:
            i += 2
    return bytes(out)


# --------------------------------------------------------------------------
# The caller


class Caller:
    """The caller's end of the line: everything the door sent, and typing."""

    def __init__(self, sock, telnet=False):
        self.sock = sock
        self.telnet = telnet
        self.raw = bytearray()
        self.eof = sock.fileno() < 0  # the caller may have gone already
        if not self.eof:
            self.sock.setblocking(False)
        self.cursor = 0  # expect() matches after the end of the last match

    def pump(self, timeout=0.0):
        """Reads what has arrived, waiting up to `timeout` for the first."""
        if self.eof:
            return False
        r, _, _ = select.select([self.sock], [], [], timeout)
        got = False
        while r:
            try:
                data = self.sock.recv(65536)
            except BlockingIOError:
                break
            except ConnectionResetError:
                data = b""
            if not data:
                self.eof = True
                break
            self.raw += data
            got = True
            r, _, _ = select.select([self.sock], [], [], 0)
        return got

    @property
    def shown(self):
        """The bytes as the caller's terminal takes them (telnet decoded)."""
        return telnet_decode(self.raw) if self.telnet else bytes(self.raw)

    @property
    def text(self):
        return plain(self.shown)

    def screen(self):
        s = AnsiScreen()
        s.feed(self.shown)
        return s

    def expect(self, what, timeout=None):
        """Waits until the visible text shows `what` after the last match."""
        what = as_bytes(what)
        deadline = time.monotonic() + (EXPECT_TIMEOUT if timeout is None else timeout)
        while True:
            text = self.text
            at = text.find(what, self.cursor)
            if at >= 0:
                self.cursor = at + len(what)
                return at
            left = deadline - time.monotonic()
            if left <= 0 or self.eof:  # at the end of the line all has been read
                raise AssertionError("the caller never saw %r; the last it saw: %r" %
                                     (what, text[-1500:]))
            self.pump(min(left, 0.2))

    def wait_for(self, test, timeout=None, what="a condition"):
        """Waits until test(self) is true."""
        deadline = time.monotonic() + (EXPECT_TIMEOUT if timeout is None else timeout)
        while not test(self):
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("the caller never saw %s; the last it saw: %r" %
                                     (what, self.text[-1500:]))
            self.pump(min(left, 0.2))

    def saw(self, what):
        self.pump(0)
        return as_bytes(what) in self.text

    def send(self, data):
        data = as_bytes(data)
        self.sock.setblocking(True)
        try:
            self.sock.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        finally:
            self.sock.setblocking(False)

    def wait_eof(self, timeout):
        """True when the door closed the line within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while not self.eof and time.monotonic() < deadline:
            self.pump(min(0.2, max(0, deadline - time.monotonic())))
        return self.eof

    def hang_up(self):
        """The caller drops the line."""
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.eof = True


class PtyEnd:
    """The far end of a pseudo-terminal, with the socket calls Caller uses:
    a serial line the door opens itself."""

    def __init__(self):
        self.fd, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        # The device end stays open until the door has it, or its modes reset.

    def fileno(self):
        return self.fd

    def setblocking(self, flag):
        os.set_blocking(self.fd, flag)

    def recv(self, n):
        try:
            return os.read(self.fd, n)
        except BlockingIOError:
            raise
        except OSError:
            return b""  # EIO: the door has closed the device

    def sendall(self, data):
        while data:
            data = data[os.write(self.fd, data):]

    def shutdown(self, how):
        pass

    def close(self):
        for fd in (self.fd, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        self.fd = self.slave = -1
