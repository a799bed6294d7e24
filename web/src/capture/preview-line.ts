import { trimPage } from "./text";

/** How many UTF-16 units of the line a preview shows before "…". */
export const PREVIEW_UNITS = 88;

/** The first line that is not blank, trimmed and cut to 88 UTF-16 units; "" without one. */
export function clipboardPreview(text: string): string {
  for (const line of (text ?? "").split(/\r?\n/)) {
    const t = trimPage(line);
    if (t) return t.length > PREVIEW_UNITS ? t.slice(0, PREVIEW_UNITS) + "…" : t;
  }
  return "";
}
