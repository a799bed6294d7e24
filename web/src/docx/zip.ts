/** One file of a ZIP archive: its name and its bytes, whole or in chunks. */
export interface ZipEntry {
  name: string;
  bytes: Uint8Array | readonly Uint8Array[];
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

/** Carries a CRC-32 on over more bytes; start with 0. */
export function crc32Update(crc: number, bytes: Uint8Array): number {
  let c = ~crc;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

/** CRC-32 of ISO 3309 / ZIP (reflected polynomial 0xEDB88320), unsigned. */
export function crc32(bytes: Uint8Array): number {
  return crc32Update(0, bytes);
}

/**
 * A time as MS-DOS date and time fields, local time, two-second steps. DOS dates begin
 * in 1980 and end in 2107; an earlier clock reads as the first moment of 1980, a later
 * one as the last of 2107.
 */
export function dosDateTime(date: Date): { time: number; date: number } {
  const year = date.getFullYear();
  if (year < 1980) return { time: 0, date: (1 << 5) | 1 };
  if (year > 2107) return { time: (23 << 11) | (59 << 5) | 29, date: (127 << 9) | (12 << 5) | 31 };
  return {
    time: date.getHours() * 2048 + date.getMinutes() * 32 + Math.floor(date.getSeconds() / 2),
    date: (year - 1980) * 512 + (date.getMonth() + 1) * 32 + date.getDate(),
  };
}

const LOCAL_HEADER = 30;
const CENTRAL_HEADER = 46;
const END_RECORD = 22;
/** General-purpose flag: names are UTF-8. */
const UTF8_NAMES = 0x0800;
const VERSION = 20;
const STORED = 0;
const MAX_32 = 0xffffffff;
const MAX_ENTRIES = 0xffff;

function chunksOf(bytes: ZipEntry["bytes"]): readonly Uint8Array[] {
  return bytes instanceof Uint8Array ? [bytes] : bytes;
}

/**
 * A ZIP archive of `entries` in order, each stored uncompressed, dated `date`. No data
 * descriptors and no ZIP64: the archive must stay below 4 GiB and 65,535 entries.
 */
export function buildZip(entries: readonly ZipEntry[], date: Date): Uint8Array {
  const encoder = new TextEncoder();
  const { time, date: day } = dosDateTime(date);
  const names = entries.map((e) => encoder.encode(e.name));
  const sizes = entries.map((e) => chunksOf(e.bytes).reduce((sum, c) => sum + c.length, 0));
  let dataEnd = 0;
  for (let i = 0; i < entries.length; i++) dataEnd += LOCAL_HEADER + names[i].length + sizes[i];
  const directorySize = names.reduce((sum, n) => sum + CENTRAL_HEADER + n.length, 0);
  const total = dataEnd + directorySize + END_RECORD;
  if (entries.length > MAX_ENTRIES || total > MAX_32 || sizes.some((s) => s > MAX_32)) {
    throw new RangeError("The Word file would be larger than 4 GiB");
  }

  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  const offsets: number[] = [];
  const crcs: number[] = [];
  let at = 0;
  // The fields local and central headers share, from "version needed" on.
  const common = (pos: number, i: number) => {
    view.setUint16(pos, VERSION, true);
    view.setUint16(pos + 2, UTF8_NAMES, true);
    view.setUint16(pos + 4, STORED, true);
    view.setUint16(pos + 6, time, true);
    view.setUint16(pos + 8, day, true);
    view.setUint32(pos + 10, crcs[i], true);
    view.setUint32(pos + 14, sizes[i], true);
    view.setUint32(pos + 18, sizes[i], true);
    view.setUint16(pos + 22, names[i].length, true);
    view.setUint16(pos + 24, 0, true);
  };
  for (let i = 0; i < entries.length; i++) {
    offsets.push(at);
    const dataAt = at + LOCAL_HEADER + names[i].length;
    let pos = dataAt;
    for (const chunk of chunksOf(entries[i].bytes)) {
      out.set(chunk, pos);
      pos += chunk.length;
    }
    crcs.push(crc32(out.subarray(dataAt, pos)));
    view.setUint32(at, 0x04034b50, true);
    common(at + 4, i);
    out.set(names[i], at + LOCAL_HEADER);
    at = pos;
  }
  const directoryAt = at;
  for (let i = 0; i < entries.length; i++) {
    view.setUint32(at, 0x02014b50, true);
    view.setUint16(at + 4, VERSION, true);
    common(at + 6, i);
    // comment length, disk number, internal and external attributes stay 0
    view.setUint32(at + 42, offsets[i], true);
    out.set(names[i], at + CENTRAL_HEADER);
    at += CENTRAL_HEADER + names[i].length;
  }
  view.setUint32(at, 0x06054b50, true);
  view.setUint16(at + 8, entries.length, true);
  view.setUint16(at + 10, entries.length, true);
  view.setUint32(at + 12, directorySize, true);
  view.setUint32(at + 16, directoryAt, true);
  return out;
}
