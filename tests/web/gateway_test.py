#!/usr/bin/env python3
"""The web gateway as one more caller of the hunt group, without a browser:
with every node taken a WebSocket caller hears busy and a later one gets in;
bad input from the WebSocket side (binary frames of random bytes, a flood of
frames, connections dropped at every step of the opening) leaves the node
ready for the next caller.

    gateway_test.py BUILD_DIR SOURCE_DIR"""

import os
import random
import shutil
import socket
import ssl
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_support as ws  # noqa: E402

BUILD, SOURCE = sys.argv[1], sys.argv[2]
GREETING = "Professional Marlin(TM) - Version 3.0a"
BUSY = "The line is busy. Please call again later."


class GatewayTest(unittest.TestCase):
    def setUp(self):
        self.system = ws.System(BUILD, SOURCE)
        self.addCleanup(self.system.stop)
        self.system.start()

    def caller(self):
        c = ws.WsCaller(self.system.web)
        self.addCleanup(c.close)
        return c

    def assert_node_answers(self):
        """A caller after a call that ended gets the greeting."""
        def answered():
            c = self.caller()
            ok = c.expect(GREETING, 10)
            c.close()
            return ok
        self.assertTrue(ws.eventually(answered, 60), self.system.logs())

    def test_all_nodes_taken_is_busy_and_a_later_caller_gets_in(self):
        first = self.caller()
        self.assertTrue(first.expect(GREETING), self.system.logs())
        second = self.caller()
        self.assertTrue(second.expect(BUSY), second.got)
        self.assertTrue(ws.eventually(lambda: second.pump() or second.closed), "the busy caller is let go")
        first.close()
        self.assert_node_answers()

    def test_bad_websocket_input_leaves_the_node_ready(self):
        rnd = random.Random(34)
        # Binary frames of random bytes from a caller at the greeting.
        c = self.caller()
        self.assertTrue(c.expect(GREETING), self.system.logs())
        for _ in range(20):
            c.send(bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, 200))))
        c.close()
        self.assert_node_answers()
        # A flood of frames.
        c = self.caller()
        self.assertTrue(c.expect(GREETING), self.system.logs())
        burst = b"".join(c.ws.frame(2, bytes([rnd.randrange(256)])) for _ in range(20000))
        try:
            c.ws.socket.sendall(burst)
        except OSError:
            pass  # the gateway may close on it
        c.close()
        self.assert_node_answers()
        # Dropped at every step: before the request, in the middle of it,
        # after the handshake, in the middle of a frame, with a frame that is
        # no WebSocket frame at all.
        request = ("GET /websockify HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n").encode()
        for cut in (0, 10, len(request) // 2, len(request) - 1):
            s = socket.create_connection(("127.0.0.1", self.system.web))
            s.sendall(request[:cut])
            s.close()
        for tail in (b"", b"\x82\xfe\x10", b"\xff" * 64):
            c = self.caller()
            if tail:
                c.ws.socket.sendall(tail)
            c.ws.socket.close()
        self.assert_node_answers()
        self.assertEqual(self.system.run.poll(), None, self.system.logs())


class GatewayStartTest(unittest.TestCase):
    def test_a_gateway_that_cannot_start_is_tried_again_slowly_until_it_can(self):
        system = ws.System(BUILD, SOURCE)
        self.addCleanup(system.stop)
        # Something else holds the gateway's address at first.
        squatter = socket.socket()
        squatter.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        squatter.bind(("127.0.0.1", system.web))
        squatter.listen()
        self.addCleanup(squatter.close)
        system.start()
        time.sleep(3)
        starts = system.read("marlin-web.log").count("WebSocket server settings")
        self.assertLessEqual(starts, 2, system.logs())
        self.assertIn("the web gateway ended at once", system.read("run.log"))
        squatter.close()

        def answered():
            try:
                c = ws.WsCaller(system.web)
            except OSError:
                return False
            ok = c.expect(GREETING, 5)
            c.close()
            return ok
        self.assertTrue(ws.eventually(answered, 20), system.logs())


class TlsTest(unittest.TestCase):
    """The gateway behind TLS of its own, as the README shows it: the
    certificate options in MARLIN_WEB_OPTIONS."""

    def test_the_gateway_speaks_tls_with_the_certificate_it_is_given_and_only_tls(self):
        if not shutil.which("openssl"):
            self.skipTest("openssl is not installed")
        self.system = ws.System(BUILD, SOURCE)
        self.addCleanup(self.system.stop)
        cert, key = self.system.file("web.pem"), self.system.file("web.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        self.system.start(MARLIN_WEB_OPTIONS="--cert %s --key %s --ssl-only" % (cert, key))
        # The client trusts only that certificate, for the name in it.
        tls = ssl.create_default_context(cafile=cert)
        c = ws.WsCaller(self.system.web, tls=tls)
        self.addCleanup(c.close)
        self.assertTrue(c.expect(GREETING), self.system.logs())
        c.close()
        # Without TLS the gateway opens no WebSocket.
        with self.assertRaises((ConnectionError, OSError)):
            ws.WsCaller(self.system.web).close()


if __name__ == "__main__":
    result = unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
