/** Counts that the status bar shows for a text. */
export interface TextStats {
  lines: number;
  /** Code points: a surrogate pair counts once. */
  chars: number;
  words: number;
}

// Each of these characters is a word of its own: kana, CJK ideographs (with extension
// A and the compatibility block) and half-width katakana.
const CJK = "\\u3040-\\u30ff\\u3400-\\u4dbf\\u4e00-\\u9fff\\uf900-\\ufaff\\uff66-\\uff9f";
// A run of these is one word: Latin letters and digits, underscore, apostrophe, Latin
// letters with diacritics and the Greek and Cyrillic blocks.
const WORD_CHARS = "A-Za-z0-9_'\\u00c0-\\u024f\\u0370-\\u03ff\\u0400-\\u04ff";
const WORD = new RegExp(`[${CJK}]|[${WORD_CHARS}]+`, "g");

function count(text: string): TextStats {
  if (text === "") return { lines: 0, chars: 0, words: 0 };
  let lines = 1;
  for (let at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) lines++;
  let chars = 0;
  for (const _ of text) chars++;
  const words = text.match(WORD)?.length ?? 0;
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
