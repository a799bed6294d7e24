/** Counts that the status bar shows for a text. */
export interface TextStats {
  lines: number;
  /** Code points: a surrogate pair counts once. */
  chars: number;
  words: number;
}

// Each of these characters is a word of its own: kana, CJK ideographs (with extension
// A and the compatibility block) and half-width katakana.
function isCjk(c: number): boolean {
  return (
    (c >= 0x3040 && c <= 0x30ff) ||
    (c >= 0x3400 && c <= 0x4dbf) ||
    (c >= 0x4e00 && c <= 0x9fff) ||
    (c >= 0xf900 && c <= 0xfaff) ||
    (c >= 0xff66 && c <= 0xff9f)
  );
}

// A run of these is one word: Latin letters and digits, underscore, apostrophe, Latin
// letters with diacritics and the Greek and Cyrillic blocks.
function isWordChar(c: number): boolean {
  if (c < 0x80) {
    return (c >= 0x61 && c <= 0x7a) || (c >= 0x41 && c <= 0x5a) || (c >= 0x30 && c <= 0x39) || c === 0x5f || c === 0x27;
  }
  return (c >= 0x00c0 && c <= 0x024f) || (c >= 0x0370 && c <= 0x03ff) || (c >= 0x0400 && c <= 0x04ff);
}

// One pass over the UTF-16 code units without allocating: the status bar counts the whole
// document after every change, so this runs on each keystroke.
function count(text: string): TextStats {
  if (text === "") return { lines: 0, chars: 0, words: 0 };
  let lines = 1;
  let chars = 0;
  let words = 0;
  let inRun = false;
  let prevHigh = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    const low = c >= 0xdc00 && c <= 0xdfff;
    // A low surrogate after a high one completes one code point already counted.
    if (!(low && prevHigh)) chars++;
    prevHigh = c >= 0xd800 && c <= 0xdbff;
    if (c === 0x0a) lines++;
    if (isWordChar(c)) {
      if (!inRun) words++;
      inRun = true;
    } else {
      inRun = false;
      if (isCjk(c)) words++;
    }
  }
  return { lines, chars, words };
}

let lastText: string | null = null;
let lastStats: TextStats = { lines: 0, chars: 0, words: 0 };

/**
 * Lines, characters and words of `text`. The answer for the last text is kept, so that
 * the status bar's redraw after a caret move does not count the document again.
 */
export function textStats(text: string): TextStats {
  if (text !== lastText) {
    lastStats = count(text);
    lastText = text;
  }
  return lastStats;
}

/** Texts longer than this are counted after a pause in typing rather than on every change. */
export const TEXT_STATS_DEFER_CHARS = 200_000;
/** The pause, in milliseconds, after which a long text is counted. */
export const TEXT_STATS_DELAY_MS = 250;

let deferredTimer: ReturnType<typeof setTimeout> | null = null;
let deferredText: string | null = null;

/**
 * `textStats` for the status bar. Counting a long document takes tens of milliseconds, too
 * much for every keystroke: such a text is counted once typing pauses, and `onCounted` then
 * redraws; until then the last counts stand.
 */
export function textStatsSoon(text: string, onCounted: () => void): TextStats {
  if (text === lastText || text.length <= TEXT_STATS_DEFER_CHARS) return textStats(text);
  deferredText = text;
  if (deferredTimer !== null) clearTimeout(deferredTimer);
  deferredTimer = setTimeout(() => {
    deferredTimer = null;
    const pending = deferredText;
    deferredText = null;
    if (pending !== null) textStats(pending);
    onCounted();
  }, TEXT_STATS_DELAY_MS);
  return lastStats;
}
