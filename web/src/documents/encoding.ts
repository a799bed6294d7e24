import { detectEol, type Eol } from "./encoding-eol";
import { decodeGb18030, encodeGb18030, type EncodedText } from "./gb18030";

export type { EncodedText } from "./gb18030";

/** The encodings a document can carry, in the order of every encoding menu. */
export const ENCODINGS = ["utf-8", "utf-8-bom", "utf-16le", "utf-16be", "gb18030"] as const;

/** One of `ENCODINGS`: the encoding a document was read in and that its next save writes. */
export type EncodingId = (typeof ENCODINGS)[number];

const LABELS: Readonly<Record<EncodingId, string>> = {
  "utf-8": "UTF-8",
  "utf-8-bom": "UTF-8 BOM",
  "utf-16le": "UTF-16 LE",
  "utf-16be": "UTF-16 BE",
  gb18030: "GB18030",
};

/** The name that menus, the status bar and messages show for an encoding. */
export function encodingLabel(id: EncodingId): string {
  return LABELS[id];
}

/** Whether a stored or received value names one of the five encodings. */
export function isEncodingId(value: unknown): value is EncodingId {
  return typeof value === "string" && (ENCODINGS as readonly string[]).includes(value);
}

/**
 * A file's bytes as text. `text` keeps the file's own line ends (normalise it for editing);
 * `eol` is `detectEol(text)`. `lossy` is true when malformed bytes had to be replaced by
 * U+FFFD, so the text no longer says what the file held and saving it back would lose data;
 * a U+FFFD that the bytes encode correctly does not count.
 */
export interface DecodedText {
  readonly text: string;
  readonly encoding: EncodingId;
  readonly eol: Eol;
  readonly lossy: boolean;
}

const UTF8_BOM = [0xef, 0xbb, 0xbf] as const;
const UTF16LE_BOM = [0xff, 0xfe] as const;
const UTF16BE_BOM = [0xfe, 0xff] as const;

function startsWith(bytes: Uint8Array, prefix: readonly number[]): boolean {
  if (bytes.length < prefix.length) return false;
  for (let i = 0; i < prefix.length; i++) if (bytes[i] !== prefix[i]) return false;
  return true;
}

type Utf = "utf-8" | "utf-16le" | "utf-16be";
const decoders = new Map<string, TextDecoder>();

// ignoreBOM keeps a byte-order mark in the text: ours is stripped by hand, and a second one
// is content that has to survive a save.
function decoder(label: Utf, fatal: boolean): TextDecoder {
  const key = `${label}/${fatal}`;
  let found = decoders.get(key);
  if (!found) {
    found = new TextDecoder(label, { fatal, ignoreBOM: true });
    decoders.set(key, found);
  }
  return found;
}

/** The text when the bytes are well-formed, else null. */
function decodeStrict(bytes: Uint8Array, label: Utf): string | null {
  try {
    return decoder(label, true).decode(bytes);
  } catch {
    return null;
  }
}

function decodeUtf(bytes: Uint8Array, label: Utf): { text: string; lossy: boolean } {
  const strict = decodeStrict(bytes, label);
  if (strict !== null) return { text: strict, lossy: false };
  return { text: decoder(label, false).decode(bytes), lossy: true };
}

function result(text: string, encoding: EncodingId, lossy: boolean): DecodedText {
  return { text, encoding, eol: detectEol(text), lossy };
}

function byteOrderMark(bytes: Uint8Array): EncodingId | null {
  if (startsWith(bytes, UTF8_BOM)) return "utf-8-bom";
  if (startsWith(bytes, UTF16LE_BOM)) return "utf-16le";
  if (startsWith(bytes, UTF16BE_BOM)) return "utf-16be";
  return null;
}

/**
 * The encoding of a file: a UTF-8 or UTF-16 byte-order mark, else "utf-8" when all of the
 * bytes are well-formed UTF-8 (the empty file too), else "gb18030". UTF-16 without a
 * byte-order mark is not recognised.
 */
export function detectEncoding(bytes: Uint8Array): EncodingId {
  return byteOrderMark(bytes) ?? (decodeStrict(bytes, "utf-8") !== null ? "utf-8" : "gb18030");
}

/** Detects the encoding of a file's bytes and decodes them in it. */
export async function decodeFile(bytes: Uint8Array): Promise<DecodedText> {
  const marked = byteOrderMark(bytes);
  if (marked) return decodeAs(bytes, marked);
  // Detecting UTF-8 is decoding it: keep that text rather than decode twice.
  const text = decodeStrict(bytes, "utf-8");
  return text !== null ? result(text, "utf-8", false) : decodeAs(bytes, "gb18030");
}

/**
 * Decodes bytes in a given encoding, without detection (reopening a file in another
 * encoding). Only the encoding's own byte-order mark is dropped: EF BB BF for both UTF-8
 * ids, FF FE for UTF-16 LE, FE FF for UTF-16 BE, nothing for GB18030. Malformed input
 * never fails; it becomes U+FFFD and the result is `lossy`. GB18030 loads its table first.
 */
export async function decodeAs(bytes: Uint8Array, encoding: EncodingId): Promise<DecodedText> {
  switch (encoding) {
    case "utf-8":
    case "utf-8-bom": {
      const body = startsWith(bytes, UTF8_BOM) ? bytes.subarray(3) : bytes;
      const { text, lossy } = decodeUtf(body, "utf-8");
      return result(text, encoding, lossy);
    }
    case "utf-16le":
    case "utf-16be": {
      const bom = encoding === "utf-16le" ? UTF16LE_BOM : UTF16BE_BOM;
      const body = startsWith(bytes, bom) ? bytes.subarray(2) : bytes;
      const { text, lossy } = decodeUtf(body, encoding);
      return result(text, encoding, lossy);
    }
    case "gb18030": {
      const { text, lossy } = await decodeGb18030(bytes);
      return result(text, encoding, lossy);
    }
  }
}

/**
 * UTF-16 with its byte-order mark (FF FE little-endian, FE FF big-endian), then every code
 * unit of the text in that order, unpaired surrogates included: 2 + 2 x length bytes.
 */
export function encodeUtf16(text: string, littleEndian = true): Uint8Array {
  const bytes = new Uint8Array(2 + text.length * 2);
  const [low, high] = littleEndian ? [0, 1] : [1, 0];
  bytes[low] = 0xff; // U+FEFF
  bytes[high] = 0xfe;
  for (let i = 0, at = 2; i < text.length; i++, at += 2) {
    const unit = text.charCodeAt(i);
    bytes[at + low] = unit & 0xff;
    bytes[at + high] = unit >> 8;
  }
  return bytes;
}

const utf8Encoder = new TextEncoder();

function encodeUtf8(text: string, bom: boolean): Uint8Array {
  const body = utf8Encoder.encode(text); // an unpaired surrogate becomes EF BF BD
  if (!bom) return body;
  const bytes = new Uint8Array(body.length + 3);
  bytes.set(UTF8_BOM);
  bytes.set(body, 3);
  return bytes;
}

/**
 * The bytes a save writes for a text (with its line ends already applied). `unmappable`
 * lists the characters GB18030 had to write as "?" and is empty for the other encodings,
 * which can write every text. Rejects only when the GB18030 table fails to load.
 */
export async function encodeText(text: string, encoding: EncodingId): Promise<EncodedText> {
  switch (encoding) {
    case "utf-8":
    case "utf-8-bom":
      return { bytes: encodeUtf8(text, encoding === "utf-8-bom"), unmappable: [] };
    case "utf-16le":
    case "utf-16be":
      return { bytes: encodeUtf16(text, encoding === "utf-16le"), unmappable: [] };
    case "gb18030":
      return encodeGb18030(text);
  }
}
