// Puts rendered Markdown into the preview by replacing only the top-level blocks that
// changed. A long document re-rendered as a whole costs the browser a full style and
// layout pass over every block (about a second for 10,000 lines); an edit changes one
// or two blocks, and every block after an inserted or deleted line differs only in its
// line attributes, which are shifted in place.

import { collectBlockAnchors, collectBlockLineRanges, type LineRange, type PreviewAnchor } from "./anchors";

/** What the preview holds after a patch: the whole HTML and, per top-level block, its HTML, line-relative key and element. */
interface PreviewBlocks {
  source: string;
  html: string[];
  /** Where each block ends in `source`. */
  ends: number[];
  keys: (string | undefined)[];
  elements: Element[];
  /** Each block's anchors and line ranges, once asked for. */
  maps: (BlockMaps | undefined)[];
}

interface BlockMaps {
  anchors: PreviewAnchor[];
  ranges: LineRange[];
}

const rendered = new WeakMap<HTMLElement, PreviewBlocks>();

/** Void elements: never closed, so they never open a level. */
const VOID_TAGS = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"]);
/** Elements whose content the HTML parser does not read as tags; the pipeline never writes them. */
const RAW_TEXT_TAGS = new Set(["script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript", "plaintext"]);
/** Foreign content, where "/>" closes an element. */
const FOREIGN_ROOTS = new Set(["svg", "math"]);

/**
 * Splits rendered HTML into its top-level elements, each with the white space after it.
 * Null when the text is not the well-formed output this expects (then the caller
 * replaces the whole content instead).
 */
export function splitTopLevelBlocks(html: string): string[] | null {
  const blocks: string[] = [];
  const stack: string[] = [];
  let foreign = 0;
  let start = 0;
  let i = 0;
  const n = html.length;
  while (i < n) {
    if (stack.length === 0) {
      // Between blocks only white space may stand.
      while (i < n && isSpace(html.charCodeAt(i))) i++;
      if (i > start && blocks.length > 0) blocks[blocks.length - 1] += html.slice(start, i);
      else if (i > start) return null;
      start = i;
      if (i >= n) break;
      if (html.charCodeAt(i) !== 0x3c /* < */) return null;
    }
    const lt = html.indexOf("<", i);
    if (lt < 0) return null;
    if (html.startsWith("<!--", lt)) {
      const end = html.indexOf("-->", lt + 4);
      if (end < 0) return null;
      i = end + 3;
      continue;
    }
    const closing = html.charCodeAt(lt + 1) === 0x2f; /* / */
    const nameStart = lt + (closing ? 2 : 1);
    let nameEnd = nameStart;
    while (nameEnd < n && isNameChar(html.charCodeAt(nameEnd))) nameEnd++;
    if (nameEnd === nameStart) return null;
    const name = html.slice(nameStart, nameEnd).toLowerCase();
    const end = tagEnd(html, nameEnd);
    if (end < 0) return null;
    i = end + 1;
    if (closing) {
      if (stack.pop() !== name) return null;
      if (FOREIGN_ROOTS.has(name)) foreign--;
    } else if (RAW_TEXT_TAGS.has(name) || name === "foreignobject") {
      return null;
    } else {
      // Inside SVG and MathML "/>" closes an element; in HTML it does not, and void elements never open.
      const foreignHere = foreign > 0 || FOREIGN_ROOTS.has(name);
      const opens = foreignHere ? html.charCodeAt(end - 1) !== 0x2f : !VOID_TAGS.has(name);
      if (opens) {
        stack.push(name);
        if (FOREIGN_ROOTS.has(name)) foreign++;
      }
    }
    if (stack.length === 0) {
      blocks.push(html.slice(start, i));
      start = i;
    }
  }
  return stack.length === 0 ? blocks : null;
}

/** Index of the ">" that ends the tag whose name ends at `from`, skipping quoted attribute values; -1 if none. */
function tagEnd(html: string, from: number): number {
  let quote = 0;
  for (let i = from; i < html.length; i++) {
    const c = html.charCodeAt(i);
    if (quote) {
      if (c === quote) quote = 0;
    } else if (c === 0x22 || c === 0x27) {
      quote = c;
    } else if (c === 0x3e) {
      return i;
    } else if (c === 0x3c) {
      return -1;
    }
  }
  return -1;
}

function isSpace(c: number): boolean {
  return c === 0x20 || c === 0x0a || c === 0x09 || c === 0x0d || c === 0x0c;
}

function isNameChar(c: number): boolean {
  return (c >= 0x61 && c <= 0x7a) || (c >= 0x41 && c <= 0x5a) || (c >= 0x30 && c <= 0x39) || c === 0x2d || c === 0x3a;
}

const LINE_ATTRS = / data-line="(\d+)" data-line-end="(\d+)"/g;

/** The block's first `data-line`, or -1 without one. */
function baseLine(block: string): number {
  const m = / data-line="(\d+)"/.exec(block);
  return m ? Number(m[1]) : -1;
}

/** The block's HTML with its line attributes counted from its own first line: equal keys differ only in position. */
function lineRelativeKey(block: string): string {
  const base = baseLine(block);
  if (base < 0) return block;
  return block.replace(LINE_ATTRS, (_, a: string, b: string) => ` data-line="${Number(a) - base}" data-line-end="${Number(b) - base}"`);
}

/** Adds `delta` to every line attribute in `element` and below. */
function shiftLines(element: Element, delta: number): void {
  const shift = (el: Element): void => {
    const line = el.getAttribute("data-line");
    if (line !== null && line !== "") el.setAttribute("data-line", String(Number(line) + delta));
    const end = el.getAttribute("data-line-end");
    if (end !== null && end !== "") el.setAttribute("data-line-end", String(Number(end) + delta));
  };
  if (element.hasAttribute("data-line")) shift(element);
  for (const el of Array.from(element.querySelectorAll("[data-line]"))) shift(el);
}

/** Parses block HTML into elements, one per block; null when the parse does not give exactly that. */
function parseBlocks(blocks: readonly string[], doc: Document): Element[] | null {
  if (blocks.length === 0) return [];
  const template = doc.createElement("template");
  template.innerHTML = blocks.join("");
  const elements = Array.from(template.content.children);
  return elements.length === blocks.length ? elements : null;
}

/** Replaces the preview's whole content with `html` and records its blocks for the next patch. */
function replaceAll(element: HTMLElement, html: string, added: (root: ParentNode) => void): void {
  element.innerHTML = html;
  added(element);
  const blocks = splitTopLevelBlocks(html);
  const elements = Array.from(element.children);
  if (blocks && elements.length === blocks.length) {
    rendered.set(element, { source: html, html: blocks, ends: endsOf(blocks, 0), keys: new Array(blocks.length), elements, maps: new Array(blocks.length) });
  } else {
    rendered.delete(element);
  }
}

function endsOf(blocks: readonly string[], from: number): number[] {
  const ends: number[] = [];
  let at = from;
  for (const block of blocks) ends.push((at += block.length));
  return ends;
}

/** Forgets what the preview held: its content was set some other way. */
export function forgetPreviewBlocks(element: HTMLElement): void {
  rendered.delete(element);
}

// Texts are compared a chunk at a time: the engine compares equal-length strings natively.
const COMPARE_CHUNK = 2048;

function commonPrefix(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  let i = 0;
  while (i + COMPARE_CHUNK <= n && a.slice(i, i + COMPARE_CHUNK) === b.slice(i, i + COMPARE_CHUNK)) i += COMPARE_CHUNK;
  while (i < n && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

function commonSuffix(a: string, b: string, limit: number): number {
  let i = 0;
  while (i + COMPARE_CHUNK <= limit && a.slice(a.length - i - COMPARE_CHUNK, a.length - i) === b.slice(b.length - i - COMPARE_CHUNK, b.length - i)) {
    i += COMPARE_CHUNK;
  }
  while (i < limit && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++;
  return i;
}

/**
 * Makes the preview hold `html` (the pipeline's output). Blocks equal to the previous
 * render's keep their elements (and the code colouring already in them); blocks that
 * differ only by a line shift keep their elements with their line attributes moved.
 * The result is the same DOM as setting `innerHTML` to `html`. `added` gets what is new
 * (before it is inserted, when only part of the content changed), so only new blocks
 * are coloured.
 */
export function patchPreviewHtml(element: HTMLElement, html: string, added: (root: ParentNode) => void = () => {}): void {
  const previous = rendered.get(element);
  if (!previous || !stillHolds(element, previous)) {
    replaceAll(element, html, added);
    return;
  }
  const { source, ends } = previous;
  const count = ends.length;

  // Whole blocks inside the unchanged start of the text stay; markup ahead of a position
  // alone decides where blocks end, so they end at the same places in the new text.
  const prefix = commonPrefix(source, html);
  let head = 0;
  while (head < count && ends[head] <= prefix) head++;
  const headEnd = head > 0 ? ends[head - 1] : 0;

  // Whole blocks inside the unchanged end stay too. The new text is well-formed and so is
  // its start, so its unchanged end is a run of whole top-level blocks as well.
  const suffix = commonSuffix(source, html, Math.min(source.length, html.length) - headEnd);
  let tailStart = count;
  while (tailStart > head && (tailStart > 1 ? ends[tailStart - 2] : 0) >= source.length - suffix) tailStart--;
  const oldTailStart = tailStart > 0 ? ends[tailStart - 1] : 0;

  const middle = splitTopLevelBlocks(html.slice(headEnd, html.length - (source.length - oldTailStart)));
  if (!middle) {
    replaceAll(element, html, added);
    return;
  }

  // Between those, blocks that moved by whole lines keep their elements too.
  const oldMiddleEnd = tailStart;
  const keys: (string | undefined)[] = new Array(middle.length);
  const shifts: [Element, number, BlockMaps | undefined][] = [];
  let shifted = 0;
  while (shifted < Math.min(oldMiddleEnd - head, middle.length)) {
    const o = oldMiddleEnd - 1 - shifted;
    const k = middle.length - 1 - shifted;
    const newKey = (keys[k] = lineRelativeKey(middle[k]));
    if ((previous.keys[o] ??= lineRelativeKey(previous.html[o])) !== newKey) break;
    shifts.push([previous.elements[o], baseLine(middle[k]) - baseLine(previous.html[o]), previous.maps[o]]);
    shifted++;
  }
  const freshHtml = middle.slice(0, middle.length - shifted);
  const fresh = parseBlocks(freshHtml, element.ownerDocument);
  if (!fresh) {
    replaceAll(element, html, added);
    return;
  }

  const keepFrom = oldMiddleEnd - shifted;
  const before = previous.elements[keepFrom] ?? null;
  for (const el of previous.elements.slice(head, keepFrom)) {
    // The white space after each block goes with it.
    while (el.nextSibling && el.nextSibling.nodeType === 3 /* text */) el.nextSibling.remove();
    el.remove();
  }
  const insert = element.ownerDocument.createDocumentFragment();
  for (const [i, el] of fresh.entries()) {
    insert.append(el);
    const space = trailingSpace(freshHtml[i]);
    if (space) insert.append(space);
  }
  added(insert);
  element.insertBefore(insert, before);
  for (const [el, delta, maps] of shifts) {
    shiftLines(el, delta);
    if (maps) for (const entry of [...maps.anchors, ...maps.ranges]) {
      entry.line += delta;
      entry.endLine += delta;
    }
  }

  const blocks = [...previous.html.slice(0, head), ...middle, ...previous.html.slice(tailStart)];
  const offset = html.length - source.length;
  rendered.set(element, {
    source: html,
    html: blocks,
    ends: [...ends.slice(0, head), ...endsOf(middle, headEnd), ...ends.slice(tailStart).map((end) => end + offset)],
    keys: [...previous.keys.slice(0, head), ...keys, ...previous.keys.slice(tailStart)],
    elements: [...previous.elements.slice(0, head), ...fresh, ...previous.elements.slice(keepFrom)],
    maps: [...previous.maps.slice(0, head), ...new Array<undefined>(fresh.length), ...previous.maps.slice(keepFrom)],
  });
}

/**
 * The preview's anchors and line ranges as `collectPreviewAnchors` and
 * `collectLineRanges` would find them, reusing the lists of blocks that a patch kept;
 * null when the preview holds no patched content.
 */
export function patchedLineMaps(element: HTMLElement): { anchors: PreviewAnchor[]; lineRanges: LineRange[] } | null {
  const blocks = rendered.get(element);
  if (!blocks || !stillHolds(element, blocks)) return null;
  const anchors: PreviewAnchor[] = [];
  const lineRanges: LineRange[] = [];
  for (let i = 0; i < blocks.elements.length; i++) {
    const block = blocks.elements[i];
    const maps = (blocks.maps[i] ??= { anchors: collectBlockAnchors(block), ranges: collectBlockLineRanges(block) });
    for (const anchor of maps.anchors) anchors.push(anchor);
    for (const range of maps.ranges) lineRanges.push(range);
  }
  return { anchors, lineRanges };
}

/** The white space that followed a block in the HTML (a line feed in the pipeline's output). */
function trailingSpace(block: string): string {
  let i = block.length;
  while (i > 0 && isSpace(block.charCodeAt(i - 1))) i--;
  return block.slice(i);
}

/** Whether the preview's children are still the recorded blocks (nothing else replaced them). */
function stillHolds(element: HTMLElement, blocks: PreviewBlocks): boolean {
  const elements = blocks.elements;
  if (element.childElementCount !== elements.length) return false;
  return elements.length === 0 || (elements[0] === element.firstElementChild && elements[elements.length - 1] === element.lastElementChild);
}
