/// The page's text classes where JavaScript's own differ from the stated rules: whitespace is
/// Unicode's White_Space (JavaScript's `\s` adds U+FEFF and leaves out U+0085), and a word
/// boundary lies next to any letter, digit or "_" (JavaScript's `\b` knows only ASCII).

/** One whitespace character, inside a `u` pattern. */
export const WS = "\\p{White_Space}";
/** One character that is no whitespace, inside a `u` pattern. */
export const NON_WS = "[^\\p{White_Space}]";
/** A word boundary after a word character, inside a `u` pattern. */
export const WORD_END = "(?![\\p{L}\\p{Nd}_])";

const TRIM_START = /^[\p{White_Space}\uFEFF]+/u;
const TRIM_END = /[\p{White_Space}\uFEFF]+$/u;

/** Without whitespace, line breaks and U+FEFF at both ends. */
export function trimPage(text: string): string {
  return text.replace(TRIM_START, "").replace(TRIM_END, "");
}

/** Whether nothing but whitespace, line breaks and U+FEFF is left. */
export function isBlank(text: string | null | undefined): boolean {
  return !text || !NOT_BLANK.test(text);
}

const NOT_BLANK = /[^\p{White_Space}\uFEFF]/u;

/** Lines split at LF with an optional CR before it. */
export function splitLf(text: string): string[] {
  return text.split(/\r?\n/);
}

/** CRLF and lone CRs as LF. */
export function toLf(text: string): string {
  return text.replace(/\r\n?/g, "\n");
}
