// The three ways box-drawing text enters: a paste into the editor, the menu command that
// converts the clipboard, and the MCP tool. Tables convert deterministically, layouts by
// the rebuild heuristics; what cannot be rebuilt is reported, never guessed.
import { toast } from "../app/hooks";
import { boxBlockToWireframe } from "./box-layout";
import { blockLines, boxBlockToTable, classifyBoxBlock, type BoxClassification } from "./box-rows";
import { wireframeFence } from "./fence";
import { displayWidth } from "./measure";
import { countWireNodes, serializeWireframe } from "./model";

/** Most lines of a block that is converted. */
export const BOX_MAX_LINES = 2000;
/** Most display columns of one line of a block that is converted. */
export const BOX_MAX_COLUMNS = 1000;

/** The tool's failure texts. */
export const BOX_TOOL_ERRORS = {
  empty: "block is empty",
  tooLarge: `block is too large to convert (at most ${BOX_MAX_LINES} lines of ${BOX_MAX_COLUMNS} columns)`,
} as const;

const BOX_DRAWING = /[│┃║┌┐└┘├┤┬┴┼─━═╔╗╚╝╠╣╦╩╬]/;

/** Whether a block is within the size that is converted. */
export function boxBlockFits(text: string): boolean {
  const lines = blockLines(text);
  // A line of at most half the limit in code units cannot be wider than the limit.
  return lines.length <= BOX_MAX_LINES && lines.every((line) => line.length <= BOX_MAX_COLUMNS / 2 || displayWidth(line) <= BOX_MAX_COLUMNS);
}

/** A text cut into the lines before its first box-drawing line, the block itself, and the lines after it. */
export function splitAroundBox(text: string): { before: string[]; block: string; after: string[] } | null {
  const lines = blockLines(text);
  const first = lines.findIndex((line) => BOX_DRAWING.test(line));
  if (first < 0) return null;
  let last = lines.length - 1;
  while (!BOX_DRAWING.test(lines[last]!)) last--;
  return { before: lines.slice(0, first), block: lines.slice(first, last + 1).join("\n"), after: lines.slice(last + 1) };
}

/** What a converted block becomes. */
export interface BoxConversion {
  kind: "table" | "wireframe";
  replacement: string;
}

/**
 * A box-drawing block as a Markdown table, else (unless it is no box block at all) as a
 * wire fence; null when neither works or the block is too large.
 */
export function convertPastedBox(text: string): BoxConversion | null {
  if (!boxBlockFits(text)) return null;
  const { kind } = classifyBoxBlock(text);
  if (kind === "table") {
    const table = boxBlockToTable(text);
    if (table !== null) return { kind: "table", replacement: table };
  }
  if (kind === "unknown") return null;
  const spec = boxBlockToWireframe(text);
  return spec ? { kind: "wireframe", replacement: wireframeFence(serializeWireframe(spec)) } : null;
}

/**
 * A paste converted: its box-drawing block replaced by its conversion, the lines before
 * and after it kept (a blank line between them and the block), or null to paste as is.
 */
export function convertPastedText(text: string): BoxConversion | null {
  const parts = splitAroundBox(text);
  if (!parts) return null;
  const converted = convertPastedBox(parts.block);
  if (!converted) return null;
  const { before, after } = parts;
  if (before.length === 0 && after.length === 0) return converted;
  const head = before.length === 0 ? "" : before.join("\n") + (before[before.length - 1]!.trim() === "" ? "\n" : "\n\n");
  const body = converted.replacement.replace(/\n$/, "");
  const tail = after.length === 0 ? "" : (after[0]!.trim() === "" ? "\n" : "\n\n") + after.join("\n");
  return { kind: converted.kind, replacement: head + body + tail };
}

/** What the paste step and the menu command need of the App. */
export interface BoxConvertHost {
  /** The active document, or null. */
  active(): unknown;
  insertText(text: string, at: "cursor"): void;
}

/**
 * The menu command "Convert Box Block from Clipboard": the clipboard's box block inserted
 * at the cursor as a table or a diagram, or a toast saying why nothing was inserted.
 * `readText` answers the clipboard's text; its failure counts as an empty clipboard.
 */
export async function convertClipboardBox(host: BoxConvertHost, readText: () => Promise<string>): Promise<void> {
  let text: string;
  try {
    text = (await readText()).trim();
  } catch {
    text = "";
  }
  if (text === "") {
    toast("wireframe.noClipboard");
    return;
  }
  const block = splitAroundBox(text)?.block ?? text;
  if (!boxBlockFits(block)) {
    toast("wireframe.tooLarge", { lines: BOX_MAX_LINES, columns: BOX_MAX_COLUMNS });
    return;
  }
  const insert = (value: string): boolean => {
    if (!host.active()) {
      toast("msg.noDoc");
      return false;
    }
    host.insertText(value, "cursor");
    return true;
  };
  const { kind } = classifyBoxBlock(block);
  if (kind === "table") {
    const table = boxBlockToTable(block);
    if (table !== null) {
      if (insert(`\n${table}\n`)) toast("wireframe.convertedTable");
      return;
    }
  } else if (kind === "wireframe") {
    const spec = boxBlockToWireframe(block);
    if (!spec) toast("wireframe.cannotRestore");
    else if (insert(wireframeFence(serializeWireframe(spec)))) toast("wireframe.convertedDiagram");
    return;
  }
  // Unlike a paste, a table that does not convert is not tried as a diagram.
  toast("wireframe.noBlock");
}

/**
 * The wireframe step of the editor's paste: while diagrams show in the editor, a pasted
 * box block becomes a table or a diagram, with a toast naming the undo. Null (no result)
 * lets the paste fall through to the next step.
 */
export function wireframePasteStep(wireframeEdit: boolean, text: string): string | null {
  if (!wireframeEdit) return null;
  const converted = convertPastedText(text);
  if (!converted) return null;
  toast(converted.kind === "table" ? "wireframe.pasteTable" : "wireframe.pasteDiagram");
  return converted.replacement;
}

/** The answer of `convert_ascii_block`. */
export type AsciiBlockResult =
  | { kind: "table"; ok: boolean; reason: string; markdown: string | null }
  | { kind: "wireframe"; ok: true; reason: string; dsl: string; nodes: number }
  | { kind: "wireframe"; ok: false; reason: string; dsl: null }
  | { kind: "unknown"; ok: false; reason: string };

/**
 * The tool `convert_ascii_block`: `mode` "table" or "diagram" forces the target, anything
 * else takes the classification's. The reason is always the classification's.
 */
export function convertAsciiBlock(block: unknown, mode: unknown): AsciiBlockResult {
  const text = typeof block === "string" ? block : "";
  if (text.trim() === "") throw new Error(BOX_TOOL_ERRORS.empty);
  if (!boxBlockFits(text)) throw new Error(BOX_TOOL_ERRORS.tooLarge);
  const classification: BoxClassification = classifyBoxBlock(text);
  const { reason } = classification;
  const target = mode === "table" ? "table" : mode === "diagram" ? "wireframe" : classification.kind;
  if (target === "table") {
    const markdown = boxBlockToTable(text);
    return { kind: "table", ok: markdown !== null, reason, markdown };
  }
  if (target === "wireframe") {
    const spec = boxBlockToWireframe(text);
    if (!spec) return { kind: "wireframe", ok: false, reason, dsl: null };
    return { kind: "wireframe", ok: true, reason, dsl: serializeWireframe(spec), nodes: countWireNodes(spec.root) };
  }
  return { kind: "unknown", ok: false, reason };
}

