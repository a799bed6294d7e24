/// The page's text classes where JavaScript's own differ from the stated rules: whitespace is
/// Unicode's White_Space (JavaScript's `\s` adds U+FEFF and leaves out U+0085), and a word
/// boundary lies next to any letter, digit or "_" (JavaScript's `\b` knows only ASCII).

/** One whitespace character, inside a `u` pattern. */
export const WS = "\\p{White_Space}";
/** One character that is no whitespace, inside a `u` pattern. */
export const NON_WS = "[^\\p{White_Space}]";
/** A word boundary after a word character, inside a `u` pattern. */
export const WORD_END = "(?![\\p{L}\\p{Nd}_])";

/**
 * Whether the UTF-16 unit `c` is whitespace, a line break or U+FEFF: `[\p{White_Space}\uFEFF]`
 * unit by unit, which is exact since every White_Space character lies in the BMP.
 */
export function isPageSpace(c: number): boolean {
  if (c <= 0x20) return c === 0x20 || (c >= 0x09 && c <= 0x0d);
  if (c < 0x85) return false;
  return (
    c === 0x85 ||
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

/** Without whitespace, line breaks and U+FEFF at both ends. */
export function trimPage(text: string): string {
  // A scan from each end: an end-anchored pattern would try every position of a long text.
  let start = 0;
  let end = text.length;
  while (start < end && isPageSpace(text.charCodeAt(start))) start++;
  while (end > start && isPageSpace(text.charCodeAt(end - 1))) end--;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

/** Without whitespace, line breaks and U+FEFF at the start. */
export function trimPageStart(text: string): string {
  let start = 0;
  while (start < text.length && isPageSpace(text.charCodeAt(start))) start++;
  return start === 0 ? text : text.slice(start);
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
  return text.includes("\r") ? text.replace(/\r\n?/g, "\n") : text;
}
