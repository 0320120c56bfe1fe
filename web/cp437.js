// The PC's characters and the stream decoder of what the host sends. A
// caller of terminal type ANSI UTF-8 gets the PC's characters as UTF-8; the
// screens before logon, and callers of the other types, get the PC's bytes.
// The host's UTF-8 only ever carries characters of the PC's set, so a
// sequence is taken as UTF-8 only when it is one of those: "\xC4\xBF" is
// the PC's box edge and corner, not the UTF-8 of U+013F.
"use strict";

const CP437_HIGH =
  "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»" +
  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" +
  "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

const CP437_SET = new Set(CP437_HIGH);

function cp437Char(b) {
  return b < 0x80 ? String.fromCharCode(b) : CP437_HIGH[b - 0x80];
}

class HostTextDecoder {
  constructor() { this.pending = []; this.need = 0; }

  // Text for the bytes of one chunk; an unfinished UTF-8 sequence is held
  // for the next chunk (or flush()).
  decode(bytes) {
    let out = "";
    for (const b of bytes) {
      if (this.need > 0) {
        if (b >= 0x80 && b <= 0xbf) {
          this.pending.push(b);
          if (--this.need === 0) out += this.finish();
          continue;
        }
        out += this.flush();
      }
      if (b < 0x80) {
        out += String.fromCharCode(b);
      } else if (b >= 0xc2 && b <= 0xf4) {
        this.pending = [b];
        this.need = b < 0xe0 ? 1 : b < 0xf0 ? 2 : 3;
      } else {
        out += cp437Char(b);
      }
    }
    return out;
  }

  // The held bytes as the PC's characters.
  flush() {
    const out = this.pending.map(cp437Char).join("");
    this.pending = [];
    this.need = 0;
    return out;
  }

  finish() {
    const p = this.pending;
    let cp;
    if (p.length === 2) cp = ((p[0] & 0x1f) << 6) | (p[1] & 0x3f);
    else if (p.length === 3) cp = ((p[0] & 0x0f) << 12) | ((p[1] & 0x3f) << 6) | (p[2] & 0x3f);
    else cp = ((p[0] & 0x07) << 18) | ((p[1] & 0x3f) << 12) | ((p[2] & 0x3f) << 6) | (p[3] & 0x3f);
    // Overlong forms, surrogates and what lies past Unicode are no UTF-8.
    const min = p.length === 2 ? 0x80 : p.length === 3 ? 0x800 : 0x10000;
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return this.flush();
    if (!CP437_SET.has(String.fromCodePoint(cp))) return this.flush();
    this.pending = [];
    return String.fromCodePoint(cp);
  }
}

if (typeof module !== "undefined") module.exports = { HostTextDecoder, cp437Char };
