import { base64ToBytes } from "../util/base64";

/** The two-byte codes in index gb18030: lead 0x81-0xFE times 190 trail bytes. */
export const GB18030_TWO_BYTE_POINTERS = 23940;
/** Four-byte pointers 0 .. 39419 stand for BMP code points; 189000 and up for the rest. */
export const GB18030_FOUR_BYTE_BMP_POINTERS = 39420;
/** Marks a four-byte pointer in `Gb18030Table.byCodePoint`; two-byte codes stay below it. */
export const GB18030_FOUR_BYTE_FLAG = 0x10000;

/**
 * The unpacked GB18030 table: the two stored parts as they are, and the lookup arrays that
 * decoder and encoder index directly.
 */
export interface Gb18030Table {
  /** Two-byte part: flat (code point, two-byte code with the lead byte high) pairs, sorted by code point. */
  readonly twoByte: Uint16Array;
  /** Four-byte part: flat (code point, four-byte pointer) pairs, sorted by code point. */
  readonly fourByte: Uint16Array;
  /** A code point above U+FFFF has the four-byte pointer code point + this (123464). */
  readonly astralOffset: number;
  /** Decoder: the code point of each two-byte pointer, (lead - 0x81) * 190 + trail index. */
  readonly twoBytePointers: Uint16Array;
  /** Decoder: the code point of each BMP four-byte pointer; 0 where none. */
  readonly fourBytePointers: Uint16Array;
  /**
   * Encoder, by BMP code point: its two-byte code, or `GB18030_FOUR_BYTE_FLAG` + its
   * four-byte pointer, or 0 when GB18030 has no code for it (then "?" is written).
   */
  readonly byCodePoint: Uint32Array;
}

/** The generated module's exports (web/tools/generate.mjs writes it at build time). */
export interface Gb18030Asset {
  readonly GB18030_TWO_BYTE: string;
  readonly GB18030_FOUR_BYTE: string;
  readonly GB18030_FOUR_BYTE_DECODE_ONLY: readonly number[];
  readonly GB18030_ASTRAL_OFFSET: number;
}

let loading: Promise<Gb18030Table> | null = null;

/**
 * Loads and unpacks the GB18030 table on the first call and keeps it for the rest of the run.
 * The table (about 330 KB) is its own chunk, fetched through a dynamic `import()` only when a
 * GB18030 document is first read or written. Calls made while the load is under way share
 * it. A failed load rejects every waiting call; the next call tries again.
 */
export function loadGb18030Table(): Promise<Gb18030Table> {
  if (!loading) {
    const attempt = import("./generated/gb18030-index").then(unpackGb18030Table);
    loading = attempt;
    attempt.catch(() => {
      if (loading === attempt) loading = null;
    });
  }
  return loading;
}

/** Reads a stored part: base64 of big-endian 16-bit numbers, into one flat array. */
function readPairs(base64: string): Uint16Array {
  const bytes = base64ToBytes(base64);
  if (bytes.length % 4 !== 0) throw new Error(`GB18030 table part of ${bytes.length} bytes is not made of pairs`);
  const numbers = new Uint16Array(bytes.length / 2);
  for (let i = 0, j = 0; i < numbers.length; i++, j += 2) numbers[i] = (bytes[j] << 8) | bytes[j + 1];
  return numbers;
}

/** Index of a two-byte code in `twoBytePointers`; the code's bytes are assumed valid. */
function twoBytePointer(code: number): number {
  const trail = code & 0xff;
  return ((code >> 8) - 0x81) * 190 + trail - (trail < 0x7f ? 0x40 : 0x41);
}

/** Builds the lookup arrays from the stored parts. */
function unpackGb18030Table(asset: Gb18030Asset): Gb18030Table {
  const twoByte = readPairs(asset.GB18030_TWO_BYTE);
  const fourByte = readPairs(asset.GB18030_FOUR_BYTE);
  const twoBytePointers = new Uint16Array(GB18030_TWO_BYTE_POINTERS);
  const fourBytePointers = new Uint16Array(GB18030_FOUR_BYTE_BMP_POINTERS);
  const byCodePoint = new Uint32Array(0x10000);

  for (let i = 0; i < twoByte.length; i += 2) {
    const codePoint = twoByte[i];
    const code = twoByte[i + 1];
    twoBytePointers[twoBytePointer(code)] = codePoint;
    // Ties are stored in pointer order; the first code is the one the encoder writes.
    if (byCodePoint[codePoint] === 0) byCodePoint[codePoint] = code;
  }
  for (let i = 0; i < fourByte.length; i += 2) {
    const codePoint = fourByte[i];
    const pointer = fourByte[i + 1];
    fourBytePointers[pointer] = codePoint;
    // The two-byte part wins: U+9FB4-U+9FBB and U+FE10-U+FE19 are in both.
    if (byCodePoint[codePoint] === 0) byCodePoint[codePoint] = GB18030_FOUR_BYTE_FLAG + pointer;
  }
  const decodeOnly = asset.GB18030_FOUR_BYTE_DECODE_ONLY;
  for (let i = 0; i + 1 < decodeOnly.length; i += 2) fourBytePointers[decodeOnly[i]] = decodeOnly[i + 1];

  return {
    twoByte,
    fourByte,
    astralOffset: asset.GB18030_ASTRAL_OFFSET,
    twoBytePointers,
    fourBytePointers,
    byCodePoint,
  };
}
