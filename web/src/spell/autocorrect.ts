import { wordsOf } from "./words";

/** Common misspellings and the word each stands for. */
export const TYPO_MAP: ReadonlyMap<string, string> = new Map([
  ["teh", "the"],
  ["hte", "the"],
  ["adn", "and"],
  ["nad", "and"],
  ["taht", "that"],
  ["thier", "their"],
  ["wich", "which"],
  ["wih", "with"],
  ["recieve", "receive"],
  ["seperate", "separate"],
  ["definately", "definitely"],
  ["occured", "occurred"],
  ["untill", "until"],
  ["becuase", "because"],
  ["freind", "friend"],
  ["tomorow", "tomorrow"],
  ["allways", "always"],
  ["belive", "believe"],
  ["thsi", "this"],
  ["jsut", "just"],
  ["widht", "width"],
]);

/** The answer of `autocorrectText`: the corrected text and how many places changed. */
export interface AutocorrectResult {
  text: string;
  changes: number;
}

const isAllCapitals = (word: string) => word === word.toUpperCase();
const capitalised = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

/**
 * A word corrected: a known misspelling becomes its word in the same case (all
 * capitals, a capital first letter, or as listed); then two capitals before a small
 * letter lose the second ("THe" → "The"), except for capitals plus a plural "s"
 * ("IDs", "PCs"); then a lone "i" becomes "I".
 */
export function correctWord(word: string): string {
  let result = word;
  const fix = TYPO_MAP.get(word.toLowerCase());
  if (fix !== undefined) result = isAllCapitals(word) ? fix.toUpperCase() : /^[A-Z]/.test(word) ? capitalised(fix) : fix;
  if (/^[A-Z]{2}[a-z]/.test(result) && !/^[A-Z]+s$/.test(result)) result = result[0] + result[1].toLowerCase() + result.slice(2);
  if (result === "i") result = "I";
  return result;
}

type Span = readonly [number, number];

// Inline code, link destinations and addresses are not prose: a "fix" there breaks them.
const LINK_DESTINATION = /\]\(\s*(<[^>\n]*>|(?:[^\s()]|\([^\s()]*\))*)/g;
const BARE_ADDRESS =
  /(?:\b[A-Za-z][A-Za-z0-9+.-]*:\/\/|\bwww\.)[^\s<>]*[^\s<>.,;:!?'")\]]|\b[\w.+-]+@[\w-]+(?:\.[\w-]+)+/g;

/** The parts of a line that auto-correction leaves alone. */
function protectedSpans(line: string): Span[] {
  const spans: Span[] = [];
  // Code spans: a run of backticks up to the next run of the same length.
  for (let i = 0; i < line.length; ) {
    if (line[i] !== "`") {
      i++;
      continue;
    }
    let n = 0;
    while (line[i + n] === "`") n++;
    let close = -1;
    for (let j = i + n; j < line.length; ) {
      if (line[j] !== "`") {
        j++;
        continue;
      }
      let m = 0;
      while (line[j + m] === "`") m++;
      if (m === n) {
        close = j;
        break;
      }
      j += m;
    }
    if (close < 0) {
      i += n;
      continue;
    }
    spans.push([i, close + n]);
    i = close + n;
  }
  for (const match of line.matchAll(LINK_DESTINATION)) {
    const start = (match.index ?? 0) + match[0].length - match[1].length;
    spans.push([start, start + match[1].length]);
  }
  for (const match of line.matchAll(BARE_ADDRESS)) spans.push([match.index ?? 0, (match.index ?? 0) + match[0].length]);
  return spans;
}

const inside = (spans: readonly Span[], at: number) => spans.some(([from, to]) => at >= from && at < to);

/** The end of a sentence: a stop, closing marks, white space, then a small letter. */
const SENTENCE_END = /[.!?][)"'”’\]]*\s+([a-z])/g;
/** Abbreviations whose stop ends no sentence, up to (not including) that stop. */
const ABBREVIATION = /(?:^|[^A-Za-z.])(?:e\.g|i\.e|etc|vs|cf)$/i;
/** The start of a line: white space and one optional marker, then a small letter. */
const LINE_START = /^(\s*(?:#{1,6}\s+|[-*+]\s+|\d+[.)]\s+|>\s*)?)([a-z])/;

function correctLine(line: string, paragraphStart: boolean): AutocorrectResult {
  let changes = 0;
  let spans = protectedSpans(line);
  let text = "";
  let last = 0;
  for (const { word, from, to } of wordsOf(line)) {
    if (inside(spans, from)) continue;
    // The "i" of "i.e." is no pronoun.
    if (word === "i" && line.startsWith(".e.", to)) continue;
    const fixed = correctWord(word);
    if (fixed === word) continue;
    text += line.slice(last, from) + fixed;
    last = to;
    changes++;
  }
  text += line.slice(last);

  // A fix changes letters only, so the protected parts keep their shape; their offsets may move.
  spans = protectedSpans(text);
  // Capitalising an ASCII letter keeps every offset.
  let out = text;
  for (const match of text.matchAll(SENTENCE_END)) {
    const stop = match.index ?? 0;
    const letter = stop + match[0].length - 1;
    if (inside(spans, stop) || inside(spans, letter) || ABBREVIATION.test(text.slice(0, stop))) continue;
    out = out.slice(0, letter) + out[letter].toUpperCase() + out.slice(letter + 1);
    changes++;
  }
  if (paragraphStart) {
    const start = LINE_START.exec(out);
    if (start && !inside(spans, start[1].length)) {
      out = start[1] + start[2].toUpperCase() + out.slice(start[0].length);
      changes++;
    }
  }
  return { text: out, changes };
}

const FENCE = /^\s*(?:```|~~~)/;

/**
 * Fixes common misspellings and missing capitals, line by line: known misspellings
 * (`correctWord`), a small letter after the end of a sentence, and a small letter at
 * the start of a paragraph (after a list, heading or quote marker). Fenced code,
 * inline code, link destinations and addresses stay as they are, and so does the
 * word after "e.g.", "i.e.", "etc.", "vs." and "cf.".
 */
export function autocorrectText(input: string): AutocorrectResult {
  let paragraphStart = true;
  let fenced = false;
  let changes = 0;
  const lines = input.split("\n").map((line) => {
    if (FENCE.test(line)) {
      fenced = !fenced;
      paragraphStart = false;
      return line;
    }
    if (fenced) {
      paragraphStart = false;
      return line;
    }
    const result = correctLine(line, paragraphStart);
    changes += result.changes;
    paragraphStart = result.text.trim() === "";
    return result.text;
  });
  return { text: lines.join("\n"), changes };
}
