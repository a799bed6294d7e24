// GB18030 as the WHATWG Encoding Standard defines it, in both directions, on our own table:
// Chromium 102's TextDecoder still has the mappings from before GB 18030-2022.
import { GB18030_FOUR_BYTE_FLAG, loadGb18030Table, type Gb18030Table } from "./gb18030-table";

/** Bytes of a text, and the distinct characters written as "?" in the order first met. */
export interface EncodedText {
  readonly bytes: Uint8Array;
  readonly unmappable: readonly string[];
}

/** Text read from bytes; `lossy` when some bytes were malformed and became U+FFFD. */
export interface Gb18030Decoded {
  readonly text: string;
  readonly lossy: boolean;
}

const REPLACEMENT = 0xfffd;
const QUESTION_MARK = 0x3f;
const FOUR_BYTE_ASTRAL_FIRST = 189000;
const FOUR_BYTE_LAST = 1237575; // U+10FFFF

// Turning the decoded UTF-16 units into a string is most of the decoder's work. TextDecoder
// does it about twice as fast as String.fromCharCode.apply on slices (bench/gb18030-node.mjs)
// but reads the units in the host's byte order, so it is used only where that is
// little-endian. ignoreBOM keeps a U+FEFF that begins a slice.
const LITTLE_ENDIAN = new Uint8Array(Uint16Array.of(1).buffer)[0] === 1;
const unitDecoder = LITTLE_ENDIAN ? new TextDecoder("utf-16le", { ignoreBOM: true }) : null;

/**
 * Decoded text is built in slices of this many UTF-16 units: big ones for TextDecoder, and
 * 8 Ki for String.fromCharCode.apply, which takes them as arguments.
 * @internal exported for the tests
 */
export const GB18030_SLICE_UNITS = unitDecoder ? 0x100000 : 0x2000;

function unitsToString(units: Uint16Array, count: number): string {
  const slice = units.subarray(0, count);
  return unitDecoder ? unitDecoder.decode(slice) : String.fromCharCode.apply(null, slice as unknown as number[]);
}

/**
 * The four bytes of a four-byte pointer: with t = floor(p / 1260) and n = p mod 1260,
 * 0x81 + floor(t / 10), 0x30 + t mod 10, 0x81 + floor(n / 10), 0x30 + n mod 10.
 */
export function gb18030FourBytes(pointer: number): Uint8Array {
  const t = Math.floor(pointer / 1260);
  const n = pointer % 1260;
  return Uint8Array.of(0x81 + Math.floor(t / 10), 0x30 + (t % 10), 0x81 + Math.floor(n / 10), 0x30 + (n % 10));
}

function writeFourBytes(out: Uint8Array, at: number, pointer: number): number {
  const t = (pointer / 1260) | 0;
  const n = pointer - t * 1260;
  const t10 = (t / 10) | 0;
  const n10 = (n / 10) | 0;
  out[at] = 0x81 + t10;
  out[at + 1] = 0x30 + t - t10 * 10;
  out[at + 2] = 0x81 + n10;
  out[at + 3] = 0x30 + n - n10 * 10;
  return at + 4;
}

/**
 * Decodes bytes with the WHATWG gb18030 decoder on a loaded table. Each malformed sequence
 * becomes one U+FFFD and sets `lossy`; the bytes the standard puts back are read again (an
 * ASCII trail byte, or the last two or three bytes of a broken four-byte code). A code that
 * stands for U+FFFD (84 31 A4 37) is valid text and leaves `lossy` false.
 */
export function decodeGb18030Bytes(table: Gb18030Table, bytes: Uint8Array): Gb18030Decoded {
  const twoByte = table.twoBytePointers;
  const fourByte = table.fourBytePointers;
  const n = bytes.length;
  const units = new Uint16Array(Math.min(n, GB18030_SLICE_UNITS) + 2);
  const slices: string[] = [];
  let count = 0;
  let lossy = false;
  let i = 0;

  while (i < n) {
    if (count >= GB18030_SLICE_UNITS) {
      slices.push(unitsToString(units, count));
      count = 0;
    }
    const b1 = bytes[i];
    if (b1 < 0x80) {
      units[count++] = b1;
      i++;
      continue;
    }
    if (b1 === 0x80) {
      units[count++] = 0x20ac;
      i++;
      continue;
    }
    if (b1 === 0xff || i + 1 >= n) {
      // 0xFF never starts a code; a lead byte at the very end is one error.
      units[count++] = REPLACEMENT;
      lossy = true;
      i++;
      continue;
    }
    const b2 = bytes[i + 1];
    if (b2 >= 0x30 && b2 <= 0x39) {
      // Four bytes: lead, digit, lead, digit. A sequence cut off by the end is one error.
      if (i + 2 >= n) {
        units[count++] = REPLACEMENT;
        lossy = true;
        break;
      }
      const b3 = bytes[i + 2];
      if (b3 < 0x81 || b3 > 0xfe) {
        units[count++] = REPLACEMENT;
        lossy = true;
        i++; // the digit and the third byte are read again
        continue;
      }
      if (i + 3 >= n) {
        units[count++] = REPLACEMENT;
        lossy = true;
        break;
      }
      const b4 = bytes[i + 3];
      if (b4 < 0x30 || b4 > 0x39) {
        units[count++] = REPLACEMENT;
        lossy = true;
        i++; // the last three bytes are read again
        continue;
      }
      const pointer = ((b1 - 0x81) * 10 + (b2 - 0x30)) * 1260 + (b3 - 0x81) * 10 + (b4 - 0x30);
      i += 4;
      if (pointer < fourByte.length) {
        const codePoint = fourByte[pointer];
        if (codePoint !== 0) {
          units[count++] = codePoint;
          continue;
        }
      } else if (pointer >= FOUR_BYTE_ASTRAL_FIRST && pointer <= FOUR_BYTE_LAST) {
        const offset = pointer - FOUR_BYTE_ASTRAL_FIRST;
        units[count++] = 0xd800 + (offset >> 10);
        units[count++] = 0xdc00 + (offset & 0x3ff);
        continue;
      }
      // Pointers 39420-188999 and above 1237575 stand for nothing.
      units[count++] = REPLACEMENT;
      lossy = true;
      continue;
    }
    // Two bytes. Every pointer of the current index maps, so only a bad trail byte fails.
    if ((b2 >= 0x40 && b2 <= 0x7e) || (b2 >= 0x80 && b2 <= 0xfe)) {
      units[count++] = twoByte[(b1 - 0x81) * 190 + b2 - (b2 < 0x7f ? 0x40 : 0x41)];
      i += 2;
      continue;
    }
    units[count++] = REPLACEMENT;
    lossy = true;
    i += b2 < 0x80 ? 1 : 2; // an ASCII trail byte is read again as itself
  }
  slices.push(unitsToString(units, count));
  return { text: slices.length === 1 ? slices[0] : slices.join(""), lossy };
}

/**
 * Encodes a text in GB18030 on a loaded table, walking it by code point (a surrogate pair is
 * one code point, an unpaired surrogate one of its own): ASCII as one byte, the two-byte part
 * first, then the four-byte part, code points above U+FFFF by pointer code point + 123464.
 * Anything else (U+E5E5, U+FFFD, 18 private-use code points, unpaired surrogates) is written
 * as "?" and listed once in `unmappable`.
 */
export function encodeGb18030Text(table: Gb18030Table, text: string): EncodedText {
  const byCodePoint = table.byCodePoint;
  const astralOffset = table.astralOffset;
  const n = text.length;
  let out = new Uint8Array(n * 2 + 8);
  let length = 0;
  let unmappable: Set<string> | null = null;

  for (let i = 0; i < n; i++) {
    if (length + 4 > out.length) {
      const grown = new Uint8Array(out.length * 2);
      grown.set(out.subarray(0, length));
      out = grown;
    }
    const unit = text.charCodeAt(i);
    if (unit < 0x80) {
      out[length++] = unit;
      continue;
    }
    if (unit >= 0xd800 && unit <= 0xdfff) {
      const next = i + 1 < n ? text.charCodeAt(i + 1) : 0;
      if (unit <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
        const codePoint = 0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00);
        length = writeFourBytes(out, length, codePoint + astralOffset);
        i++;
        continue;
      }
    } else {
      const code = byCodePoint[unit];
      if (code >= GB18030_FOUR_BYTE_FLAG) {
        length = writeFourBytes(out, length, code - GB18030_FOUR_BYTE_FLAG);
        continue;
      }
      if (code !== 0) {
        out[length++] = code >> 8;
        out[length++] = code & 0xff;
        continue;
      }
    }
    out[length++] = QUESTION_MARK;
    (unmappable ??= new Set()).add(String.fromCharCode(unit));
  }
  return { bytes: out.slice(0, length), unmappable: unmappable ? [...unmappable] : [] };
}

/** `decodeGb18030Bytes` after loading the table (once per run). */
export async function decodeGb18030(bytes: Uint8Array): Promise<Gb18030Decoded> {
  return decodeGb18030Bytes(await loadGb18030Table(), bytes);
}

/** `encodeGb18030Text` after loading the table (once per run). */
export async function encodeGb18030(text: string): Promise<EncodedText> {
  return encodeGb18030Text(await loadGb18030Table(), text);
}
