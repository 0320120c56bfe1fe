#!/usr/bin/env python3
"""A caller in a real browser: headless Chromium loads the terminal page from
the run script's web gateway, registers as a new user of terminal type ANSI
UTF-8, sees a text of the PC's box drawings, posts a message typed on the
keyboard, reads it back and logs off. A screenshot of the terminal is kept in
the build directory. Skips itself when Chromium cannot start.

    browser_test.py BUILD_DIR SOURCE_DIR"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_support as ws  # noqa: E402

BUILD, SOURCE = sys.argv[1], sys.argv[2]
GREETING = "Professional Marlin(TM) - Version 3.0a"
BOX = "\u250c\u2500\u2510 \u2591\u2592\u2593"  # the PC's DA C4 BF and its shades
# How long a person reads a question before answering it with ENTER alone:
# longer than the host lets an ENTER after a single-key answer belong to it.
READS_QUESTION = 0.7


class Dialogue:
    """Prompts one after another in what the page gave the terminal."""

    def __init__(self, browser):
        self.browser, self.at = browser, 0

    def expect(self, text):
        def seen():
            found = self.browser.js("window.marlin.transcript()").find(text, self.at)
            if found >= 0:
                self.at = found + len(text)
            return found >= 0
        return ws.eventually(seen)

    def run(self, steps):
        for prompt, keys in steps:
            if not self.expect(prompt):
                return "no %r in:\n%s" % (prompt, self.browser.js("window.marlin.transcript()")[-1500:])
            if keys.startswith("\r"):
                time.sleep(READS_QUESTION)
            if keys:
                self.browser.type(keys)
        return ""


# Keys a person presses that are no text, and what the page must send for
# each: the forms of xterm-compatible terminals, which the host's key decoder
# knows (io/caller_keys_test.cpp decodes the same bytes). (key, code, virtual
# key code, modifiers, the bytes sent).
CTRL, SHIFT = 2, 8
KEYS = [("ArrowUp", "ArrowUp", 38, 0, "\x1b[A"), ("ArrowDown", "ArrowDown", 40, 0, "\x1b[B"),
        ("ArrowRight", "ArrowRight", 39, 0, "\x1b[C"), ("ArrowLeft", "ArrowLeft", 37, 0, "\x1b[D"),
        ("ArrowLeft", "ArrowLeft", 37, CTRL, "\x1b[1;5D"), ("Home", "Home", 36, 0, "\x1b[H"),
        ("End", "End", 35, 0, "\x1b[F"), ("PageUp", "PageUp", 33, 0, "\x1b[5~"),
        ("PageDown", "PageDown", 34, 0, "\x1b[6~"), ("Insert", "Insert", 45, 0, "\x1b[2~"),
        ("Delete", "Delete", 46, 0, "\x1b[3~"), ("Tab", "Tab", 9, SHIFT, "\x1b[Z")] + [
        ("F%d" % n, "F%d" % n, 111 + n, 0, seq) for n, seq in enumerate(
            ["\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
             "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"], 1)]


def ctrl(browser, letter):
    """Ctrl with a letter, as a keyboard gives it: the key and its control
    character."""
    browser.key(letter, "Key" + letter.upper(), ord(letter.upper()), chr(ord(letter.upper()) - 64), CTRL)


def keyboard_name(browser, name):
    """Types `name` at a name prompt the long way round: a wrong start that
    Ctrl-X takes back, every key of KEYS in the middle of it (none of which
    may become a letter), a stray letter that Backspace takes back. Returns
    what the page sent for each key that is no text, and for those three."""
    browser.js("window.sent = []; window.marlin.term.onData((d) => window.sent.push(d)); 0")
    browser.type("XYZ")
    ctrl(browser, "x")
    browser.type(name[:1])
    for key, code, vk, mods, _ in KEYS:
        browser.key(key, code, vk, modifiers=mods)
    browser.type(name[1:] + "Q")
    browser.key("Backspace", "Backspace", 8)
    ctrl(browser, "a")  # nothing at a name: Ctrl-A is no character
    sent = browser.js("window.sent")
    browser.type("\r")
    return [s for s in sent if s not in ("XYZ", name[:1], name[1:] + "Q")]


def registration(first, last, terminal):
    return [("What is your first name?", first + "\r"), ("What is your last name?", last + "\r"),
            ("Not found. Are you a new user <y,N>? ", "Y"), ("Does your terminal need line feeds <Y,n>? ", "Y"),
            ("Press <ENTER> to Continue: ", "\r"), ("Do you wish to register <Y,n>? ", "Y"),
            ("Which Terminal ? ", terminal), ("Enter Street Address: ", "1 Main St\r"),
            ("Enter City and State: ", "Springfield\r"), ("Enter Phone Number: ", "555-0100\r"),
            ("Enter Logon Password: ", "open1\r"), ("Select Item to Change or <ENTER> to Exit: ", "\r")]


class BrowserTest(unittest.TestCase):
    maxDiff = None
    def setUp(self):
        if not ws.chromium_path():
            raise unittest.SkipTest("Chromium is not installed")
        self.system = ws.System(BUILD, SOURCE)
        self.addCleanup(self.system.stop)
        # A text of the PC's box drawings, shown after the logon.
        with open(self.system.file("LOGON1.TXT"), "wb") as f:
            f.write(b"Welcome aboard! \xda\xc4\xbf \xb0\xb1\xb2\r\n")
        self.system.start()

    def open_page(self):
        try:
            browser = ws.Browser(self.system.url())
        except Exception as e:  # noqa: BLE001
            self.skipTest("Chromium cannot start here: %r" % e)
        self.addCleanup(browser.close)
        return browser

    def test_a_new_caller_registers_posts_reads_and_logs_off(self):
        b = self.open_page()
        d = Dialogue(b)
        self.assertTrue(b.expect(GREETING, where=b.screen), b.screen() + self.system.logs())
        self.assertEqual(b.state(), "open")
        self.assertEqual(b.js("[window.marlin.term.cols, window.marlin.term.rows]"), [80, 25])
        # Everything the page loaded came from the gateway.
        loaded = b.js("[location.href].concat(performance.getEntriesByType('resource').map((e) => e.name))")
        self.assertEqual([u for u in loaded if not u.startswith(self.system.url())], [], loaded)
        self.assertGreaterEqual(len(loaded), 5, loaded)
        # The first name typed with every key that is no text in it: each
        # reaches the host as its sequence, and none becomes part of the name.
        self.assertTrue(d.expect("What is your first name?"), b.js("window.marlin.transcript()"))
        self.assertEqual(keyboard_name(b, "WEB"), ["\x18"] + [k[4] for k in KEYS] + ["\x7f", "\x01"])
        self.assertEqual(d.run(registration("WEB", "CALLER", "E")[1:]), "")
        self.assertEqual(d.run([("welcomes WEB CALLER", ""), ("Welcome aboard! " + BOX, "")]), "")
        # The terminal's own screen shows the PC's characters.
        self.assertTrue(b.expect("Welcome aboard! " + BOX, where=b.screen), b.screen())
        b.screenshot(os.path.join(BUILD, "web-browser-test.png"))
        self.assertEqual(d.run([("Press <ENTER> to Continue: ", "\r"),
                                ("Check for personal mail now <Y,n>? ", "N"), ("Main menu command: ", "M"),
                                ("Message command: ", "E"),
                                ("Enter Message Board Number or <ENTER> to Exit: ", "1\r"),
                                ("Message Subject? ", "Boxes\r"), ("Is this message private <y,N>? ", "N"),
                                ("Enter Message Password, <ENTER> for None: ", "\r"),
                                ("Is this correct <Y,n>? ", "Y"),
                                ("01>", "Drawn in the browser\r"), ("02>", "\r"),
                                ("<L>ist, <C>ontinue, <E>dit, <S>ave, <H>elp or <A>bort? ", "S"),
                                ("saved.", ""), ("Forward this message to another user <y,N>? ", "N"),
                                ("Message command: ", "R"), ("Selection? ", "F"),
                                ("Pause after each message <Y,n>? ", "N"),
                                ("Starting Message Number or <ENTER> for First: ", "\r"),
                                ("Subj: BOXES", ""), ("Drawn in the browser", "")]), "")
        # What was read stays on the screen until the caller goes on.
        self.assertEqual(d.run([("Press <ENTER> to Continue: ", "\r"), ("Message command: ", "G"),
                                ("Log off now? ", "Y"), ("** CALL TERMINATED **", "")]), "")
        self.assertTrue(ws.eventually(lambda: b.state() == "closed"), b.state())
        self.assertIn("NEW USER: WEB CALLER SPRINGFIELD", self.system.read("SYSLOG.TXT"))


    def test_the_page_shows_busy_and_a_later_connect_gets_in(self):
        taken = ws.WsCaller(self.system.web)
        self.addCleanup(taken.close)
        self.assertTrue(taken.expect(GREETING), self.system.logs())
        b = self.open_page()
        self.assertTrue(b.expect("The line is busy. Please call again later.", where=b.screen), b.screen())
        self.assertTrue(ws.eventually(lambda: b.state() == "busy"), b.state())
        self.assertIn("busy", b.js("document.getElementById('state').textContent"))
        taken.close()
        # The caller's own retry: the page's Connect button.
        def retried():
            if b.state() != "open":
                b.js("document.getElementById('connect').click()")
            return b.expect(GREETING, 5, where=b.screen)
        self.assertTrue(ws.eventually(retried, 60), b.screen() + self.system.logs())


if __name__ == "__main__":
    result = unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(ws.SKIP if result.skipped and len(result.skipped) == result.testsRun else 0)
