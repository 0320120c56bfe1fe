// The page's decoder of what the host sends: UTF-8 where it is the UTF-8 of
// a PC character, else the PC's own characters, a sequence split across
// chunks held for the next. Run with node; 77 = node missing (CMake skips).
"use strict";

const assert = require("assert");
const path = require("path");
const { HostTextDecoder } = require(path.join(process.argv[2], "web", "cp437.js"));

// Each case: the chunks as they arrive, and the text the terminal is given
// (the held bytes flushed at the end).
const cases = [
  ["plain text and escapes", [[0x1b, 0x5b, 0x32, 0x4a, 0x41]], "\x1b[2JA"],
  ["PC bytes of a box edge", [[0xda, 0xc4, 0xbf]], "┌─┐"],
  ["PC bytes of shades and a block", [[0xb0, 0xb1, 0xb2, 0xdb]], "░▒▓█"],
  ["UTF-8 of a PC character", [[0xe2, 0x94, 0x8c, 0xe2, 0x96, 0x91]], "┌░"],
  ["UTF-8 split across chunks", [[0xe2], [0x94], [0x8c]], "┌"],
  ["UTF-8 of an accent the PC has", [[0x43, 0x61, 0x66, 0xc3, 0xa9]], "Café"],
  // U+013F is no PC character: the two bytes are the PC's.
  ["UTF-8 of a character the PC lacks", [[0xc4, 0xbf]], "─┐"],
  ["an overlong form", [[0xe0, 0x81, 0x81]], "αüü"],
  ["a surrogate", [[0xed, 0xa0, 0x80]], "φáÇ"],
  ["a lead byte before ASCII", [[0xe2, 0x41]], "ΓA"],
  ["a lone lead byte at the end", [[0xda]], "┌"],
  ["a four-byte form past Unicode", [[0xf4, 0x90, 0x80, 0x80]], "⌠ÉÇÇ"],
];

let failed = 0;
for (const [name, chunks, want] of cases) {
  const d = new HostTextDecoder();
  let got = "";
  for (const c of chunks) got += d.decode(Uint8Array.from(c));
  got += d.flush();
  try {
    assert.strictEqual(got, want);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: got ${JSON.stringify(got)}, want ${JSON.stringify(want)}`);
  }
}
process.exit(failed ? 1 : 0);
