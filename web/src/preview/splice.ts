// Puts rendered Markdown into the preview a top-level block at a time. A long document set
// as a whole costs the browser a style and layout pass over every block (about a second
// for 10,000 lines); an edit changes one or two blocks, and every block after an inserted
// or deleted line differs only in its line attributes, which are moved in place.

import type { BlockSplice } from "../markdown/incremental";
import { collectBlockAnchors, collectBlockLineRanges, type LineRange, type PreviewAnchor } from "./anchors";

/** What the preview holds: one element per block, and each block's anchors and line ranges once asked for. */
interface ShownBlocks {
  elements: Element[];
  maps: (BlockMaps | undefined)[];
}

interface BlockMaps {
  anchors: PreviewAnchor[];
  ranges: LineRange[];
}

const shown = new WeakMap<HTMLElement, ShownBlocks>();

/** Whether the preview's children are still the recorded blocks (nothing else replaced them). */
function stillHolds(element: HTMLElement, blocks: ShownBlocks): boolean {
  const elements = blocks.elements;
  if (element.childElementCount !== elements.length) return false;
  return elements.length === 0 || (elements[0] === element.firstElementChild && elements[elements.length - 1] === element.lastElementChild);
}

/** Whether the preview holds blocks put in by `applyBlockSplice`, and nothing else replaced them. */
export function holdsBlocks(element: HTMLElement): boolean {
  const blocks = shown.get(element);
  return blocks !== undefined && stillHolds(element, blocks);
}

/** Forgets what the preview held: its content was set some other way. */
export function forgetPreviewBlocks(element: HTMLElement): void {
  shown.delete(element);
}

function isSpace(c: number): boolean {
  return c === 0x20 || c === 0x0a || c === 0x09 || c === 0x0d || c === 0x0c;
}

/** The white space that followed a block in the HTML (a line feed in the pipeline's output). */
function trailingSpace(block: string): string {
  let i = block.length;
  while (i > 0 && isSpace(block.charCodeAt(i - 1))) i--;
  return block.slice(i);
}

/** Parses block HTML into elements, one per block; null when the parse does not give exactly that. */
function parseBlocks(blocks: readonly string[], doc: Document): Element[] | null {
  if (blocks.length === 0) return [];
  const template = doc.createElement("template");
  template.innerHTML = blocks.join("");
  const elements = Array.from(template.content.children);
  return elements.length === blocks.length ? elements : null;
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

/**
 * Applies a splice of the preview's blocks (see `IncrementalRenderer`): the replaced blocks
 * go, the new ones come in their place, each with the white space after it, and the blocks
 * after them have their line attributes moved. The result is the same DOM as setting the
 * preview's HTML to all blocks at once. `whole`: the blocks replace whatever the preview
 * shows. `transform` rewrites each new block's HTML first. Answers false, and changes
 * nothing, when the splice does not fit what the preview holds; the caller then asks for
 * every block again.
 */
export function applyBlockSplice(
  element: HTMLElement,
  splice: BlockSplice,
  whole: boolean,
  transform: (html: string) => string = (html) => html,
): boolean {
  const html = splice.added.map(transform);
  const doc = element.ownerDocument;
  const previous = shown.get(element);
  if (whole || !previous || !stillHolds(element, previous)) {
    if (!whole) return false;
    const elements = parseBlocks(html, doc);
    if (!elements) {
      // Not one element per block: shown as it is, and replaced whole next time.
      element.innerHTML = html.join("");
      shown.delete(element);
      return true;
    }
    element.replaceChildren(...withSpace(elements, html, doc));
    shown.set(element, { elements, maps: new Array(elements.length) });
    return true;
  }
  const { from, removed, shift } = splice;
  if (from < 0 || removed < 0 || from + removed > previous.elements.length) return false;
  const fresh = parseBlocks(html, doc);
  if (!fresh) return false;

  const before = previous.elements[from + removed] ?? null;
  for (const el of previous.elements.slice(from, from + removed)) {
    // The white space after each block goes with it.
    while (el.nextSibling && el.nextSibling.nodeType === 3 /* text */) el.nextSibling.remove();
    el.remove();
  }
  const insert = doc.createDocumentFragment();
  insert.append(...withSpace(fresh, html, doc));
  element.insertBefore(insert, before);
  const kept = previous.elements.slice(from + removed);
  const keptMaps = previous.maps.slice(from + removed);
  if (shift !== 0) {
    for (const [i, el] of kept.entries()) {
      shiftLines(el, shift);
      const maps = keptMaps[i];
      if (maps) for (const entry of [...maps.anchors, ...maps.ranges]) {
        entry.line += shift;
        entry.endLine += shift;
      }
    }
  }
  shown.set(element, {
    elements: [...previous.elements.slice(0, from), ...fresh, ...kept],
    maps: [...previous.maps.slice(0, from), ...new Array<undefined>(fresh.length), ...keptMaps],
  });
  return true;
}

function withSpace(elements: readonly Element[], html: readonly string[], doc: Document): Node[] {
  const nodes: Node[] = [];
  for (const [i, el] of elements.entries()) {
    nodes.push(el);
    const space = trailingSpace(html[i]!);
    if (space) nodes.push(doc.createTextNode(space));
  }
  return nodes;
}

/**
 * The preview's anchors and line ranges as `collectPreviewAnchors` and `collectLineRanges`
 * would find them, reusing the lists of blocks that stayed; null when the preview holds no
 * blocks of `applyBlockSplice`.
 */
export function splicedLineMaps(element: HTMLElement): { anchors: PreviewAnchor[]; lineRanges: LineRange[] } | null {
  const blocks = shown.get(element);
  if (!blocks || !stillHolds(element, blocks)) return null;
  const anchors: PreviewAnchor[] = [];
  const lineRanges: LineRange[] = [];
  for (let i = 0; i < blocks.elements.length; i++) {
    const block = blocks.elements[i]!;
    const maps = (blocks.maps[i] ??= { anchors: collectBlockAnchors(block), ranges: collectBlockLineRanges(block) });
    for (const anchor of maps.anchors) anchors.push(anchor);
    for (const range of maps.ranges) lineRanges.push(range);
  }
  return { anchors, lineRanges };
}
