// Text measuring shared by the SVG renderer, the box-drawing form and the rebuild of
// diagrams from box-drawing text: wide (CJK, emoji) code points count two columns.

const WIDE_RANGES: readonly (readonly [number, number])[] = [
  [0x1100, 0x115f],
  [0x2e80, 0xa4cf],
  [0xac00, 0xd7a3],
  [0xf900, 0xfaff],
  [0xfe30, 0xfe6f],
  [0xff00, 0xff60],
  [0xffe0, 0xffe6],
  [0x1f300, 0x1f64f],
  [0x1f900, 0x1f9ff],
  [0x20000, 0x3fffd],
];

/** Display width of one code point: 2 for the wide ranges, else 1. */
export function codePointWidth(cp: number): number {
  if (cp < 0x1100) return 1;
  for (const [from, to] of WIDE_RANGES) if (cp >= from && cp <= to) return 2;
  return 1;
}

/** Display width of a text: the sum over its code points. */
export function displayWidth(text: string): number {
  let width = 0;
  for (let i = 0; i < text.length; i++) {
    const cp = text.codePointAt(i)!;
    if (cp > 0xffff) i++;
    width += codePointWidth(cp);
  }
  return width;
}

/** Width in pixels of a text at font size `size`: display width × size × 0.52. */
export function textPixelWidth(text: string, size: number): number {
  return displayWidth(text) * size * 0.52;
}

/**
 * The text itself when it fits `maxWidth` pixels at font size `size` (or when `maxWidth`
 * is 0 or less); else as many code points from its start as leave room for an ellipsis,
 * followed by "…", but never fewer than `min` (defaults to 4) characters.
 */
export function fitText(text: string, maxWidth: number, size: number, min = 4): string {
  if (maxWidth <= 0 || textPixelWidth(text, size) <= maxWidth) return text;
  const unit = size * 0.52;
  const room = maxWidth - unit;
  let kept = "";
  let width = 0;
  for (const ch of text) {
    const w = codePointWidth(ch.codePointAt(0)!);
    if ((width + w) * unit > room) break;
    kept += ch;
    width += w;
  }
  if (width < min) kept = Array.from(text).slice(0, min).join("");
  return kept + "…";
}
