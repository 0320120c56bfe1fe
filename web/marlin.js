// The browser terminal: an 80x25 xterm.js screen joined over a WebSocket to
// the gateway beside the system, which passes the bytes both ways to the
// modem bank. Keys go as the terminal emulator sends them (VT100/xterm
// sequences, which the host's key decoder knows); the host's bytes are shown
// as UTF-8 or the PC's characters (cp437.js).
"use strict";

(function () {
  const stateEl = document.getElementById("state");
  const button = document.getElementById("connect");
  const term = new Terminal({
    cols: 80,
    rows: 25,
    convertEol: false,
    cursorBlink: true,
    scrollback: 1000,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, "Courier New", monospace',
    fontSize: 16,
    theme: { background: "#000000", foreground: "#aaaaaa" },
  });
  term.open(document.getElementById("terminal"));

  // The gateway's WebSocket is on the page's own host and port.
  const url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/websockify";
  const encoder = new TextEncoder();
  let socket = null;
  let decoder = null;
  let flushTimer = 0;
  let busy = false;

  function show(state, text) {
    stateEl.dataset.state = state;
    stateEl.textContent = text;
    button.textContent = state === "open" || state === "connecting" ? "Hang up" : "Connect";
  }

  function write(bytes) {
    term.write(decoder.decode(bytes));
    // A lone lead byte at the end of a chunk is the PC's character unless
    // the rest of its sequence follows at once.
    clearTimeout(flushTimer);
    if (decoder.need > 0) flushTimer = setTimeout(() => term.write(decoder.flush()), 50);
    if (!busy) {
      const line = term.buffer.active;
      for (let y = Math.max(0, line.cursorY - 3); y <= line.cursorY; y++) {
        const row = line.getLine(line.baseY + y);
        if (row && row.translateToString(true).includes("The line is busy")) busy = true;
      }
    }
  }

  function connect() {
    if (socket) return;
    busy = false;
    decoder = new HostTextDecoder();
    term.reset();
    show("connecting", "Connecting...");
    const ws = new WebSocket(url, ["binary"]);
    ws.binaryType = "arraybuffer";
    socket = ws;
    ws.onopen = () => { show("open", "Connected"); term.focus(); };
    ws.onmessage = (e) => {
      if (e.data instanceof ArrayBuffer) write(new Uint8Array(e.data));
    };
    ws.onclose = () => {
      if (socket !== ws) return;
      socket = null;
      if (decoder.need > 0) term.write(decoder.flush());
      if (busy) show("busy", "Every line is busy: connect again later");
      else show("closed", "Disconnected");
    };
    ws.onerror = () => {};
  }

  function hangUp() {
    if (socket) socket.close();
  }

  function send(bytes) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(bytes);
  }
  term.onData((text) => send(encoder.encode(text)));
  // Bytes the emulator sends as they are (some mouse reports).
  term.onBinary((text) => send(Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff)));

  button.addEventListener("click", () => (socket ? hangUp() : connect()));
  // For whoever drives the page (the tests, a person at the browser's console).
  window.marlin = { term, connect, hangUp, state: () => stateEl.dataset.state };
  connect();
})();
