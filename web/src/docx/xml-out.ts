/** Where the XML writers put their text. */
export interface XmlOut {
  push(text: string): void;
}

/** Collects the text in one string (small parts and tests). */
export class XmlString implements XmlOut {
  text = "";
  push(text: string): void {
    this.text += text;
  }
}

/** Characters held before they are encoded into a chunk. */
const CHUNK_CHARS = 1 << 18;

/**
 * Collects the text as UTF-8 byte chunks. A large document's body would not fit into one
 * string: the web view refuses strings of 2^29 characters.
 */
export class XmlChunks implements XmlOut {
  readonly chunks: Uint8Array[] = [];
  private pending = "";
  private readonly encoder = new TextEncoder();

  push(text: string): void {
    this.pending += text;
    if (this.pending.length >= CHUNK_CHARS) this.flush();
  }

  /** The bytes written so far, the last partial chunk included. */
  finish(): Uint8Array[] {
    this.flush();
    return this.chunks;
  }

  private flush(): void {
    if (this.pending === "") return;
    this.chunks.push(this.encoder.encode(this.pending));
    this.pending = "";
  }
}

/** The result of a writer that takes an `XmlOut`, as one string. */
export function xmlString(write: (out: XmlOut) => void): string {
  const out = new XmlString();
  write(out);
  return out.text;
}
