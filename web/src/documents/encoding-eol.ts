/** The line ending a save writes; a document's text itself always holds LF alone. */
export type Eol = "lf" | "crlf";

/** The line endings in menu order. */
export const EOLS: readonly Eol[] = ["lf", "crlf"];

/** "LF" or "CRLF", as menus and the status bar show it. */
export function eolLabel(eol: Eol): string {
  return eol === "crlf" ? "CRLF" : "LF";
}

/**
 * The line ending of a decoded text, before normalising: "crlf" when more LFs follow a CR
 * than not, else "lf" (so also on a tie and without line breaks). Lone CRs are not counted.
 */
export function detectEol(text: string): Eol {
  let crlf = 0;
  let lf = 0;
  for (let at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) {
    if (at > 0 && text.charCodeAt(at - 1) === 0x0d) crlf++;
    else lf++;
  }
  return crlf > lf ? "crlf" : "lf";
}

/** The text for editing: every CR LF pair, and every CR alone, becomes LF. */
export function normalizeEol(text: string): string {
  return text.replace(/\r\n?/g, "\n");
}

/** The text for saving: for "crlf" every LF becomes CR LF; "lf" leaves it as it is. */
export function applyEol(text: string, eol: Eol): string {
  return eol === "crlf" ? text.replace(/\n/g, "\r\n") : text;
}
