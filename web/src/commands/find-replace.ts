import { isRecord } from "../util/json";

/// One find/replace edit, checked.
export interface FindReplaceEdit {
  find: string;
  replace: string;
  /// Every non-overlapping occurrence instead of the first.
  replaceAll: boolean;
}

/// What a run of edits did to a text.
export interface FindReplaceOutcome {
  text: string;
  /// Number of edits whose find text occurred.
  applied: number;
  /// The find texts that did not occur, in order.
  skipped: string[];
}

/// Check the `edits` argument as it comes from outside (an MCP client): a
/// non-empty array of objects, each with a non-empty `find` text and a
/// `replace` text. `replaceAll` counts only when it is exactly true; other keys
/// are ignored. Throws at the first bad element, naming its index, so a call
/// is refused before anything changes.
export function checkEdits(edits: unknown): FindReplaceEdit[] {
  if (!Array.isArray(edits) || edits.length === 0) {
    throw new Error("edits must be a non-empty array of { find, replace, replaceAll? }");
  }
  return edits.map((edit: unknown, i) => {
    if (!isRecord(edit)) throw new Error(`edits[${i}] must be an object`);
    const { find, replace, replaceAll } = edit;
    if (typeof find !== "string" || find === "") throw new Error(`edits[${i}].find must be a non-empty string`);
    if (typeof replace !== "string") throw new Error(`edits[${i}].replace must be a string`);
    return { find, replace, replaceAll: replaceAll === true };
  });
}

// A document's text holds line feeds only (the line ending is applied when it
// is saved), and the editor would turn CR LF into LF on loading anyway; doing
// it here keeps a background document the same as a shown one.
const lineBreaks = (text: string) => text.replace(/\r\n?/g, "\n");

/// Apply edits in order, each to the result of the ones before it. The
/// replacement is inserted literally: slicing and split/join, never
/// `String.prototype.replace`, whose "$&" and "$1" would rewrite what the
/// client asked to insert.
export function applyFindReplace(text: string, edits: readonly FindReplaceEdit[]): FindReplaceOutcome {
  let current = text;
  let applied = 0;
  const skipped: string[] = [];
  for (const edit of edits) {
    const at = current.indexOf(edit.find);
    if (at < 0) {
      skipped.push(edit.find);
      continue;
    }
    const replace = lineBreaks(edit.replace);
    current = edit.replaceAll
      ? current.split(edit.find).join(replace)
      : current.slice(0, at) + replace + current.slice(at + edit.find.length);
    applied++;
  }
  return { text: current, applied, skipped };
}
