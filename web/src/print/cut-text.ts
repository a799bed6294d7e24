// Where a text may be cut: never inside a surrogate pair, and where the engine can tell,
// never inside a user-perceived character (an emoji with its modifiers or joiners).

type Segmenter = { segment(text: string): Iterable<{ index: number }> };

const graphemes: Segmenter | null = (() => {
  const Ctor = (Intl as unknown as { Segmenter?: new (l?: string, o?: { granularity: string }) => Segmenter }).Segmenter;
  return Ctor ? new Ctor(undefined, { granularity: "grapheme" }) : null;
})();

// How far around a cut the characters are looked at; longer clusters than this are not real text.
const CLUSTER_WINDOW = 32;

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/** Whether cutting `text` before index `at` splits a surrogate pair. */
export function splitsSurrogatePair(text: string, at: number): boolean {
  return at > 0 && at < text.length && isHighSurrogate(text.charCodeAt(at - 1)) && isLowSurrogate(text.charCodeAt(at));
}

/**
 * The cut position nearest to `at` from below that keeps characters whole; when none lies
 * above 0, the first one above `at`. 0 and `text.length` stay as they are.
 */
export function safeCut(text: string, at: number): number {
  if (at <= 0) return 0;
  if (at >= text.length) return text.length;
  let start = Math.max(0, at - CLUSTER_WINDOW);
  if (splitsSurrogatePair(text, start)) start--;
  const end = Math.min(text.length, at + CLUSTER_WINDOW);
  let before = 0;
  let after = end;
  if (graphemes) {
    for (const { index } of graphemes.segment(text.slice(start, end))) {
      const boundary = start + index;
      if (boundary <= at) before = boundary;
      else {
        after = boundary;
        break;
      }
    }
  } else {
    before = splitsSurrogatePair(text, at) ? at - 1 : at;
    after = splitsSurrogatePair(text, at) ? at + 1 : at;
  }
  if (before > 0) return before;
  return after;
}

/** `text` in pieces of at most `size` code units (fewer where a character would be split). */
export function hardPieces(text: string, size: number): string[] {
  const out: string[] = [];
  let pos = 0;
  while (pos < text.length) {
    let next = safeCut(text, pos + size);
    if (next <= pos) next = Math.min(text.length, pos + size);
    out.push(text.slice(pos, next));
    pos = next;
  }
  return out;
}
