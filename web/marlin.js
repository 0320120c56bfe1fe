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

  function show(state, text) {
    stateEl.dataset.state = state;
    stateEl.textContent = text;
    button.textContent = state === "open" || state === "connecting" ? "Hang up" : "Connect";
  }

  // The latest text the host sent, as the terminal was given it, for
  // whoever drives the page to follow a dialogue across cleared screens.
  let transcript = "";
  function shown(text) {
    transcript = (transcript + text).slice(-65536);
    term.write(text);
  }

  function write(bytes) {
    shown(decoder.decode(bytes));
    // A lone lead byte at the end of a chunk is the PC's character unless
    // the rest of its sequence follows at once.
    clearTimeout(flushTimer);
    if (decoder.need > 0) flushTimer = setTimeout(() => shown(decoder.flush()), 50);
  }

  function connect() {
    if (socket) return;
    decoder = new HostTextDecoder();
    transcript = "";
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
      if (decoder.need > 0) shown(decoder.flush());
      // The modem's answer when no node is free, just before it lets go.
      if (transcript.slice(-200).includes("The line is busy")) show("busy", "Every line is busy: connect again later");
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
  window.marlin = { term, connect, hangUp, state: () => stateEl.dataset.state, transcript: () => transcript };
  connect();
})();
