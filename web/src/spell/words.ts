// Which words spell checking looks at. Only runs of ASCII letters count, and only
// where they do not touch other letters or digits: "café", "Straße" and CJK text
// stay whole and unexamined instead of being marked in pieces ("caf", "Stra").

/**
 * A word: an ASCII letter, then ASCII letters, digits and "_", then any groups of
 * an apostrophe ("'" or "’") and ASCII letters; not next to another letter or digit.
 */
export const WORD_RE = /(?<![\p{L}\p{N}])[A-Za-z][A-Za-z0-9_]*(?:['’][A-Za-z]+)*(?![\p{L}\p{N}])/gu;

/** The part of a spell checker that finding misspellings uses. */
export interface WordChecker {
  /** Whether the dictionary accepts the word. */
  correct(word: string): boolean;
}

/** A word that the checker does not accept, with its offsets in the text it was found in. */
export interface Misspelling {
  word: string;
  from: number;
  to: number;
}

/** The words of `text` (matches of `WORD_RE`) with their offsets. */
export function* wordsOf(text: string): Generator<Misspelling> {
  for (const match of text.matchAll(WORD_RE)) {
    const from = match.index ?? 0;
    yield { word: match[0], from, to: from + match[0].length };
  }
}

/**
 * Whether a word is worth checking: at least 3 characters, no digit or "_", no
 * capital after the first character (which also leaves out words in capitals),
 * and its lower-case form not in `ignore`.
 */
export function shouldCheckWord(word: string, ignore: ReadonlySet<string>): boolean {
  if (word.length < 3 || /[0-9_]/.test(word)) return false;
  if (/[A-Z]/.test(word.slice(1)) || word === word.toUpperCase()) return false;
  return !ignore.has(word.toLowerCase());
}

/** The words of `text` worth checking that the checker does not accept. */
export function findMisspellings(text: string, checker: WordChecker, ignore: ReadonlySet<string>): Misspelling[] {
  const found: Misspelling[] = [];
  for (const word of wordsOf(text)) {
    if (shouldCheckWord(word.word, ignore) && !checker.correct(word.word)) found.push(word);
  }
  return found;
}
