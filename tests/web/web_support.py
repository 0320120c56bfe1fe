"""What the browser tests share: a system made by marlin-sysop init run by the
run script with its web gateway, WebSocket callers (a small client of our own),
and headless Chromium driven through its DevTools protocol."""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import base64
import struct

DEADLINE = 20.0
SKIP = 77


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def eventually(done, seconds=DEADLINE):
    end = time.monotonic() + seconds
    while True:
        value = done()
        if value:
            return value
        if time.monotonic() > end:
            return value
        time.sleep(0.05)


class System:
    """A system directory with the run script serving it (N nodes, the
    gateway on a free port); stop() ends the script's whole process group."""

    def __init__(self, build, source, nodes=1):
        self.build, self.source = build, source
        self.dir = tempfile.mkdtemp(prefix="marlin-web-")
        self.telnet, self.raw, self.web = free_port(), free_port(), free_port()
        self.nodes = nodes
        self.run = None
        subprocess.run([os.path.join(build, "marlin-sysop"), "init", self.dir, "--sysop", "ADA SYSOP",
                        "--password", "SECRET"], check=True, stdout=subprocess.DEVNULL)

    def file(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        try:
            with open(self.file(name), "rb") as f:
                return f.read().decode("latin-1")
        except OSError:
            return ""

    def start(self, **settings):
        """Runs the script; `settings` are more of its MARLIN_ variables."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("MARLIN_")}
        env.update(settings)
        env.update(MARLIN_BIN_DIR=self.build, MARLIN_CONSOLE="headless",
                   MARLIN_TELNET="127.0.0.1:%d" % self.telnet, MARLIN_RAW="127.0.0.1:%d" % self.raw,
                   MARLIN_WEB_DIR=os.path.join(self.source, "web"))
        with open(self.file("run.log"), "ab") as log:
            self.run = subprocess.Popen([os.path.join(self.source, "scripts", "run.sh"), self.dir,
                                         "--nodes", str(self.nodes), "--web", "127.0.0.1:%d" % self.web],
                                        env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        ready = eventually(lambda: self.nodes_ready() >= self.nodes and self.gateway_listens())
        if not ready:
            raise AssertionError("the system did not start:\n" + self.logs())

    def nodes_ready(self):
        return self.read("SYSLOG.TXT").count("SYSTEM READY FOR ACCESS ON")

    def gateway_listens(self):
        try:
            socket.create_connection(("127.0.0.1", self.web), timeout=1).close()
            return True
        except OSError:
            return False

    def logs(self):
        return "".join("--- %s\n%s\n" % (n, self.read(n)[-3000:])
                       for n in ("run.log", "marlin-modem.log", "marlin-web.log", "SYSLOG.TXT"))

    def url(self):
        return "http://127.0.0.1:%d/" % self.web

    def stop(self):
        if self.run and self.run.poll() is None:
            self.run.send_signal(signal.SIGTERM)
            try:
                self.run.wait(15)
            except subprocess.TimeoutExpired:
                pass
        if self.run:
            # Whatever the script left behind goes with its group.
            try:
                os.killpg(self.run.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.run.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class WebSocket:
    """A small WebSocket client: the opening handshake, masked frames out,
    whole messages in (continuations joined, pings answered)."""

    def __init__(self, host, port, path, protocol=None, timeout=DEADLINE, tls=None):
        """`tls`: an ssl.SSLContext for wss, which checks the name localhost."""
        self.socket = socket.create_connection((host, port), timeout=timeout)
        try:
            self._open(host, port, path, protocol, tls)
        except Exception:
            self.socket.close()
            raise

    def _open(self, host, port, path, protocol, tls):
        if tls:
            self.socket = tls.wrap_socket(self.socket, server_hostname="localhost")
        key = base64.b64encode(os.urandom(16)).decode()
        request = ("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n" % (path, host, port, key))
        if protocol:
            request += "Sec-WebSocket-Protocol: %s\r\n" % protocol
        self.socket.sendall((request + "\r\n").encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.socket.recv(4096)
            if not chunk:
                raise ConnectionError("closed during the handshake")
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        self.message = b""  # the frames of a message so far
        if not head.startswith(b"HTTP/1.1 101"):
            raise ConnectionError("refused: " + head.decode("latin-1"))

    def frame(self, opcode, data):
        mask = os.urandom(4)
        n = len(data)
        head = bytes([0x80 | opcode])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))

    def send(self, data, opcode=None):
        if isinstance(data, str):
            data, opcode = data.encode(), opcode or 1
        self.socket.sendall(self.frame(opcode or 2, data))

    def _frame(self):
        """The next whole frame (fin, opcode, payload), taken from the buffer
        only once all of it is there, so that a time-out between reads
        loses nothing."""
        while True:
            b = self.buffer
            if len(b) >= 2:
                n, at = b[1] & 0x7F, 2
                if n == 126 and len(b) >= 4:
                    n, at = struct.unpack(">H", b[2:4])[0], 4
                elif n == 127 and len(b) >= 10:
                    n, at = struct.unpack(">Q", b[2:10])[0], 10
                if (n < 126 or at > 2) and len(b) >= at + n:
                    self.buffer = b[at + n:]
                    return b[0] & 0x80, b[0] & 0x0F, b[at:at + n]
            chunk = self.socket.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk

    def recv(self):
        """The next message's bytes; None when the other side closed."""
        while True:
            try:
                fin, opcode, data = self._frame()
            except ConnectionError:
                return None
            if opcode == 8:
                return None
            if opcode == 9:
                self.socket.sendall(self.frame(10, data))
                continue
            if opcode == 10:
                continue
            self.message += data
            if fin:
                message, self.message = self.message, b""
                return message

    def close(self):
        try:
            self.socket.sendall(self.frame(8, b"\x03\xe8"))
        except OSError:
            pass
        self.socket.close()


class WsCaller:
    """A caller over the gateway's WebSocket, reading what the host sends."""

    def __init__(self, port, tls=None):
        self.ws = WebSocket("127.0.0.1", port, "/websockify", "binary", tls=tls)
        self.ws.socket.settimeout(0.2)
        self.got = b""
        self.closed = False

    def pump(self):
        try:
            data = self.ws.recv()
        except socket.timeout:
            return
        except OSError:
            data = None
        if data is None:
            self.closed = True
        else:
            self.got += data if isinstance(data, bytes) else data.encode()

    def expect(self, text, seconds=DEADLINE):
        want = text.encode("latin-1") if isinstance(text, str) else text

        def seen():
            if want in self.got:
                return True
            if not self.closed:
                self.pump()
            return want in self.got
        return eventually(seen, seconds)

    def send(self, data):
        self.ws.send(data.encode("latin-1") if isinstance(data, str) else data)

    def close(self):
        self.ws.close()


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def chromium_path():
    return os.environ.get("MARLIN_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")


class Browser:
    """Headless Chromium on a page, driven over its DevTools WebSocket."""

    def __init__(self, url):
        self.profile = tempfile.mkdtemp(prefix="marlin-chromium-")
        args = [chromium_path(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                "--remote-allow-origins=*", "--window-size=900,700"]
        # Chromium refuses to start as root without this, which turns off its
        # own protection; the system's users never run it as root.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        self.log = open(os.path.join(self.profile, "chromium.log"), "wb")
        self.proc = subprocess.Popen(args + ["about:blank"], stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.next_id = 0
        self.ws = None
        try:
            self._attach(url)
        except Exception:
            self.close()
            raise

    def _attach(self, url):
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        started = eventually(lambda: read_text(port_file).count("\n") >= 1 or self.proc.poll() is not None, 15)
        if not started or self.proc.poll() is not None:
            how = "ended with status %s" % self.proc.returncode if self.proc.poll() is not None else \
                "opened no DevTools port in 15 s"
            raise RuntimeError("%s %s; its output: %s" % (chromium_path(), how, read_text(self.log.name)[-2000:]))
        port = int(read_text(port_file).split("\n")[0])
        import urllib.request
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=5))
        pages = [t for t in targets if t.get("type") == "page"]
        if not pages:
            raise RuntimeError("Chromium has no page: %r" % targets)
        page = pages[0]
        self.ws = WebSocket("127.0.0.1", port, "/devtools/page/" + page["id"])
        self.call("Page.enable")
        self.call("Page.navigate", url=url)

    def call(self, method, **params):
        self.next_id += 1
        me = self.next_id
        self.ws.send(json.dumps({"id": me, "method": method, "params": params}))
        while True:
            message = self.ws.recv()
            if message is None:
                raise RuntimeError("DevTools connection closed")
            reply = json.loads(message)
            if reply.get("id") == me:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def js(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            raise RuntimeError("%s: %s" % (expression, r["exceptionDetails"]))
        return r["result"].get("value")

    def screen(self):
        """The terminal's screen: its 25 rows as text."""
        return self.js("""(() => { const t = window.marlin && window.marlin.term; if (!t) return "";
            const b = t.buffer.active, rows = [];
            for (let y = 0; y < t.rows; y++) { const l = b.getLine(b.baseY + y);
              rows.push(l ? l.translateToString(true) : ""); }
            return rows.join("\\n"); })()""") or ""

    def history(self):
        """Everything the terminal holds, scrolled-off lines too."""
        return self.js("""(() => { const t = window.marlin && window.marlin.term; if (!t) return "";
            const b = t.buffer.active, rows = [];
            for (let y = 0; y < b.length; y++) rows.push(b.getLine(y).translateToString(true));
            return rows.join("\\n"); })()""") or ""

    def expect(self, text, seconds=DEADLINE, where=None):
        where = where or self.history
        return eventually(lambda: text in where(), seconds)

    def state(self):
        return self.js("window.marlin ? window.marlin.state() : ''")

    def type(self, text):
        """Keys as a person types them: printable text into the focused
        terminal, ENTER as the key."""
        for part in text.replace("\r", "\0\r\0").split("\0"):
            if part == "\r":
                self.key("Enter", "Enter", 13, "\r")
            elif part:
                self.call("Input.insertText", text=part)

    def key(self, key, code, vk, text="", modifiers=0):
        """One key pressed and let go (modifiers: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift)."""
        base = {"key": key, "code": code, "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk,
                "modifiers": modifiers}
        down = dict(base, type="keyDown" if text else "rawKeyDown")
        if text:
            down.update(text=text, unmodifiedText=text)
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", **dict(base, type="keyUp"))

    def screenshot(self, path):
        import base64
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        if self.ws:
            try:
                self.ws.socket.close()
            except OSError:
                pass
        try:
            if self.proc.poll() is None:
                os.killpg(self.proc.pid, signal.SIGTERM)
                try:
                    self.proc.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                    self.proc.wait()
        except ProcessLookupError:
            self.proc.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
