// The wireframe language: JSON that describes nested boxes by structure, its parser with
// the messages users and AI clients see, and its normalised text form. Nothing here
// touches the DOM: the Word export and a rendering worker parse with it too.

import { isRecord } from "../util/json";

/** Info words of wireframe fences, compared without regard to case. */
export const WIRE_FENCE_LANGS: readonly string[] = ["wire", "wireframe", "wiredsl"];

/** Looks of a node; "none" draws no frame. */
export const WIRE_KINDS = ["panel", "bar", "button", "input", "chip", "note", "none"] as const;
export type WireKind = (typeof WIRE_KINDS)[number];

/**
 * Largest canvas side in pixels. The box-drawing form allocates one cell per 8 × 18 px,
 * so one fence with a huge canvas would take the page (and every unsaved tab) down.
 */
export const WIRE_MAX_SIDE = 20000;
/** Most nodes in one diagram. */
export const WIRE_MAX_NODES = 2000;
/** Deepest nesting below the root; the renderers recurse once per level. */
export const WIRE_MAX_DEPTH = 64;

/** One box of a diagram; every field is optional. */
export interface WireNode {
  /** Absolute box on the canvas in pixels; used only when all four are given. */
  x?: number;
  y?: number;
  w?: number;
  h?: number;
  /** Children side by side ("row", the default) or stacked ("col"). */
  dir?: "row" | "col";
  /** Length along the parent's direction; "grow" or absent shares the rest. */
  size?: number | "grow";
  /** Gap between this node's children. */
  gap?: number;
  /** Padding inside this node. */
  pad?: number;
  title?: string;
  titleOn?: "inside" | "edge";
  lines?: string[];
  /** Defaults to "panel". */
  kind?: WireKind;
  dashed?: boolean;
  children?: WireNode[];
}

/** A whole diagram. */
export interface WireframeSpec {
  /** Language version; always 1 after parsing. */
  version: number;
  /** Canvas size in pixels, above 0. */
  w: number;
  h: number;
  title?: string;
  /** Draw double frames. */
  double?: boolean;
  /** Default inner padding of the root. */
  pad?: number;
  /** Default gap between children of every node. */
  gap?: number;
  root: WireNode;
}

/** Whether an info word (as written) names a wireframe fence. */
export function isWireLanguage(word: string): boolean {
  return WIRE_FENCE_LANGS.includes(word.toLowerCase());
}

const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/**
 * A number field's value: a JSON number, a text holding a decimal number (blanks around
 * it allowed, the empty text being 0), true as 1, false and null as 0. Anything else, and
 * anything not finite, answers null. Deliberately not `Number()`, which takes arrays,
 * hexadecimal and "Infinity".
 */
export function wireNumber(value: unknown): number | null {
  let n: number;
  if (typeof value === "number") n = value;
  else if (value === true) n = 1;
  else if (value === false || value === null) n = 0;
  else if (typeof value === "string") {
    const text = value.trim();
    if (text === "") return 0;
    if (!DECIMAL.test(text)) return null;
    n = Number(text);
  } else return null;
  return Number.isFinite(n) ? n : null;
}

const has = (record: Record<string, unknown>, key: string) => Object.prototype.hasOwnProperty.call(record, key);

function numberField(record: Record<string, unknown>, key: string, label: string): number {
  const n = wireNumber(record[key]);
  if (n === null) throw new Error(`${label} must be a finite number`);
  return n;
}

// A fence of three or more backticks or tildes, closed by as many of the same at the very
// end. Four backticks are what `wireframeFence` writes around text holding three.
const FENCED = /^(`{3,}(?!`)|~{3,}(?!~))[^\n]*\n([\s\S]*?)\n?\1$/;

/** The JSON text inside a fenced block, or the trimmed text itself. */
export function unfenceWireText(text: string): string {
  const trimmed = text.trim();
  const match = FENCED.exec(trimmed);
  return match ? match[2]! : trimmed;
}

/**
 * Parses a diagram: bare JSON or a whole fenced block. Throws an `Error` whose message
 * names the first problem found (the field's path, as in `root.children[1].dir`).
 */
export function parseWireframe(text: string): WireframeSpec {
  const source = unfenceWireText(text);
  let data: unknown;
  try {
    data = JSON.parse(source);
  } catch (error) {
    throw new Error(`DSL is not valid JSON: ${error instanceof Error ? error.message : String(error)}`);
  }
  if (!isRecord(data)) throw new Error("DSL must be a JSON object");
  const w = numberField(data, "w", "w");
  const h = numberField(data, "h", "h");
  if (w <= 0 || h <= 0) throw new Error("w and h must be positive");
  if (w > WIRE_MAX_SIDE || h > WIRE_MAX_SIDE) throw new Error(`w and h must be at most ${WIRE_MAX_SIDE}`);
  if (!isRecord(data.root)) throw new Error("root is required");
  const version = has(data, "version") ? numberField(data, "version", "version") : 1;
  if (version > 1) throw new Error(`unsupported DSL version ${version} (renderer supports 1)`);

  const spec: WireframeSpec = { version: 1, w, h, root: {} };
  if (typeof data.title === "string") spec.title = data.title;
  const counter = { nodes: 0 };
  spec.root = parseNode(data.root, "root", 0, counter);
  if (has(data, "double")) spec.double = Boolean(data.double);
  if (has(data, "pad")) spec.pad = numberField(data, "pad", "pad");
  if (has(data, "gap")) spec.gap = numberField(data, "gap", "gap");
  return spec;
}

const NODE_NUMBERS = ["x", "y", "w", "h", "gap", "pad"] as const;

function parseNode(value: unknown, path: string, depth: number, counter: { nodes: number }): WireNode {
  if (depth > WIRE_MAX_DEPTH) throw new Error(`${path} is nested deeper than ${WIRE_MAX_DEPTH} levels`);
  if (++counter.nodes > WIRE_MAX_NODES) throw new Error(`the diagram has more than ${WIRE_MAX_NODES} nodes`);
  if (!isRecord(value)) throw new Error(`${path} must be an object`);
  const node: WireNode = {};
  for (const key of NODE_NUMBERS) {
    if (has(value, key)) node[key] = numberField(value, key, `${path}.${key}`);
  }
  if (has(value, "dir")) {
    if (value.dir !== "row" && value.dir !== "col") throw new Error(`${path}.dir must be "row" or "col"`);
    node.dir = value.dir;
  }
  if (has(value, "size")) node.size = value.size === "grow" ? "grow" : numberField(value, "size", `${path}.size`);
  if (has(value, "title")) {
    if (typeof value.title !== "string") throw new Error(`${path}.title must be a string`);
    node.title = value.title;
  }
  if (has(value, "titleOn")) {
    if (value.titleOn !== "inside" && value.titleOn !== "edge") throw new Error(`${path}.titleOn must be "inside" or "edge"`);
    node.titleOn = value.titleOn;
  }
  if (has(value, "lines")) {
    const lines = value.lines;
    if (!Array.isArray(lines) || !lines.every((line) => typeof line === "string")) {
      throw new Error(`${path}.lines must be an array of strings`);
    }
    node.lines = [...(lines as string[])];
  }
  if (has(value, "kind")) {
    const kind = value.kind;
    if (typeof kind !== "string" || !(WIRE_KINDS as readonly string[]).includes(kind)) {
      throw new Error(`${path}.kind is unknown: ${String(kind)}`);
    }
    node.kind = kind as WireKind;
  }
  if (has(value, "dashed")) node.dashed = Boolean(value.dashed);
  if (has(value, "children")) {
    const children = value.children;
    if (!Array.isArray(children)) throw new Error(`${path}.children must be an array`);
    node.children = children.map((child, i) => parseNode(child, `${path}.children[${i}]`, depth + 1, counter));
  }
  return node;
}

/** Rounds half up to one decimal: ⌊10v + 0.5⌋ / 10. */
export function roundTenth(v: number): number {
  return Math.floor(v * 10 + 0.5) / 10;
}

/** The normalised text of a diagram: fixed key order, numbers to one decimal, empty parts left out. */
export function serializeWireframe(spec: WireframeSpec): string {
  const out: Record<string, unknown> = {
    version: spec.version ?? 1,
    w: roundTenth(spec.w),
    h: roundTenth(spec.h),
    root: serializeNode(spec.root),
  };
  if (spec.title) out.title = spec.title;
  if (spec.double === true) out.double = true;
  if (spec.pad !== undefined) out.pad = roundTenth(spec.pad);
  if (spec.gap !== undefined) out.gap = roundTenth(spec.gap);
  return JSON.stringify(out, null, 2);
}

function serializeNode(node: WireNode): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of ["x", "y", "w", "h"] as const) if (node[key] !== undefined) out[key] = roundTenth(node[key]!);
  if (node.dir) out.dir = node.dir;
  if (node.size !== undefined) out.size = node.size === "grow" ? "grow" : roundTenth(node.size);
  if (node.gap !== undefined) out.gap = roundTenth(node.gap);
  if (node.pad !== undefined) out.pad = roundTenth(node.pad);
  if (node.title) out.title = node.title;
  if (node.titleOn) out.titleOn = node.titleOn;
  if (node.lines && node.lines.length > 0) out.lines = [...node.lines];
  if (node.kind) out.kind = node.kind;
  if (node.dashed === true) out.dashed = true;
  if (node.children && node.children.length > 0) out.children = node.children.map(serializeNode);
  return out;
}

/** 1 + the counts of all children, recursively. */
export function countWireNodes(node: WireNode): number {
  let count = 1;
  for (const child of node.children ?? []) count += countWireNodes(child);
  return count;
}
