import { decodeAs, decodeFile, encodeText, type DecodedText, type EncodingId } from "./encoding";
import { normalizeEol, type Eol } from "./encoding-eol";

/**
 * Why saving a file's text unchanged would not write the file's bytes back: "malformed"
 * bytes that the encoding cannot decode became U+FFFD; "changed" bytes are valid but the
 * encoder writes them differently (GB18030 reads 80 as U+20AC and writes A2 E3, reads A3 A0
 * as U+3000 and writes A1 A1). False when a save gives the same bytes.
 */
export type Loss = false | "malformed" | "changed";

/** A file's bytes as a document holds them. */
export interface FileText {
  /** With LF line ends. */
  readonly text: string;
  readonly encoding: EncodingId;
  /** The file's line ending, which the next save writes. */
  readonly eol: Eol;
  readonly lossy: Loss;
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * Whether encoding the decoded text gives other bytes than the file's. Only GB18030 can: a
 * strict UTF-8 or UTF-16 decode is one to one, so those (often large) files are not encoded
 * a second time. Line ends are compared as the file has them (a save may normalise them),
 * and a byte-order mark that a reopen in a BOM encoding adds is no change either.
 */
async function rewritesBytes(bytes: Uint8Array, decoded: DecodedText): Promise<boolean> {
  if (decoded.encoding !== "gb18030") return false;
  const again = await encodeText(decoded.text, decoded.encoding);
  return !sameBytes(again.bytes, bytes);
}

/**
 * A file's bytes as a document's text, in its detected encoding or, for "Reopen with", in
 * the given one; every read of a file into a document goes through here (opening, the
 * refresh of an open tab, reopening, restoring a session). `lossy` tells whether a save of
 * the text unchanged would alter the file; such a document is never written silently.
 * Rejects only when the GB18030 table cannot be loaded.
 */
export async function readFileText(bytes: Uint8Array, encoding?: EncodingId): Promise<FileText> {
  const decoded = encoding ? await decodeAs(bytes, encoding) : await decodeFile(bytes);
  const lossy: Loss = decoded.lossy ? "malformed" : (await rewritesBytes(bytes, decoded)) ? "changed" : false;
  return { text: normalizeEol(decoded.text), encoding: decoded.encoding, eol: decoded.eol, lossy };
}
