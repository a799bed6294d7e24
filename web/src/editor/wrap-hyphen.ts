import { EditorView } from "@codemirror/view";

/** One hyphen to draw, in pixels relative to the editor's top-left corner. */
export interface HyphenMark {
  left: number;
  top: number;
  height: number;
}

/** One visual row of a wrapped line (the union of its boxes). */
interface Row {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

// How far below a row's top a character's box may start and still be on that row.
const SAME_ROW_SLACK_PX = 0.5;

const WORD_CHAR = /[A-Za-z0-9]/;

/** Whether a wrap between `before` and `after` splits a word and so gets a hyphen. */
export function splitsWord(before: string | undefined, after: string | undefined): boolean {
  return before !== undefined && after !== undefined && WORD_CHAR.test(before) && WORD_CHAR.test(after);
}

/**
 * Groups a line's client rectangles into visual rows, top to bottom. A range's
 * rectangles hold both the boxes of elements and those of their text, so several
 * rectangles overlap on one row.
 */
export function groupRows(rects: Iterable<Pick<DOMRect, "left" | "right" | "top" | "bottom">>): Row[] {
  const rows: Row[] = [];
  for (const r of rects) {
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0) continue;
    const mid = (r.top + r.bottom) / 2;
    const row = rows.find((w) => mid >= w.top && mid <= w.bottom);
    if (row) {
      row.left = Math.min(row.left, r.left);
      row.right = Math.max(row.right, r.right);
      row.top = Math.min(row.top, r.top);
      row.bottom = Math.max(row.bottom, r.bottom);
    } else {
      rows.push({ left: r.left, right: r.right, top: r.top, bottom: r.bottom });
    }
  }
  return rows.sort((a, b) => a.top - b.top);
}

/** A line's text nodes as one string, with each node's start in it. */
class LineText {
  readonly nodes: Text[] = [];
  readonly starts: number[] = [];
  text = "";

  constructor(line: HTMLElement) {
    const walker = line.ownerDocument.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
      if (!node.data) continue;
      this.nodes.push(node);
      this.starts.push(this.text.length);
      this.text += node.data;
    }
  }

  /** The text node holding character `index`, and the offset in it. */
  locate(index: number): [Text, number] {
    let lo = 0;
    let hi = this.starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= index) lo = mid;
      else hi = mid - 1;
    }
    return [this.nodes[lo], index - this.starts[lo]];
  }
}

type CaretLookup = (x: number, y: number) => { node: Node; offset: number } | null;

function caretLookup(doc: Document): CaretLookup | null {
  const d = doc as Document & {
    caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
  };
  if (typeof d.caretPositionFromPoint === "function") {
    return (x, y) => {
      const p = d.caretPositionFromPoint!(x, y);
      return p ? { node: p.offsetNode, offset: p.offset } : null;
    };
  }
  if (typeof doc.caretRangeFromPoint === "function") {
    return (x, y) => {
      const r = doc.caretRangeFromPoint(x, y);
      return r ? { node: r.startContainer, offset: r.startOffset } : null;
    };
  }
  return null;
}

/**
 * Draws a hyphen where soft wrapping splits a word of ASCII letters and digits,
 * in a layer over the editor, so readers can tell a split word from two words.
 * Only rendered lines, and only rows inside the editor's box, are measured, at
 * most once per frame (within CodeMirror's own measure cycle).
 */
export class WrapHyphenOverlay {
  /** The layer holding the hyphens, a child of the editor's outer element. */
  readonly layer: HTMLElement;
  private enabled = false;
  // Bumped by every enable or disable, so a redraw measured before it is dropped.
  private generation = 0;
  private drawn: HyphenMark[] = [];
  private readonly request = {
    key: this,
    read: (): { generation: number; marks: HyphenMark[] } => ({
      generation: this.generation,
      marks: this.enabled ? this.measure() : [],
    }),
    write: (m: { generation: number; marks: HyphenMark[] }) => {
      if (m.generation === this.generation && this.enabled) this.draw(m.marks);
    },
  };

  constructor(private readonly view: EditorView) {
    this.layer = view.dom.ownerDocument.createElement("div");
    this.layer.className = "cm-wrap-hyphen-layer";
    this.layer.setAttribute("aria-hidden", "true");
    view.dom.append(this.layer);
  }

  /** Whether hyphens are drawn (while line wrapping is on). */
  get isEnabled(): boolean {
    return this.enabled;
  }

  setEnabled(on: boolean): void {
    if (on === this.enabled) return;
    this.enabled = on;
    this.generation++;
    if (on) {
      this.schedule();
    } else {
      this.drawn = [];
      this.layer.replaceChildren();
    }
  }

  /** Asks for a redraw in the next measure cycle; many requests in one frame give one redraw. */
  schedule(): void {
    if (this.enabled) this.view.requestMeasure(this.request);
  }

  destroy(): void {
    this.enabled = false;
    this.generation++;
    this.layer.remove();
  }

  /** Where hyphens belong now. */
  measure(): HyphenMark[] {
    const view = this.view;
    const box = view.dom.getBoundingClientRect();
    const lineHeight = view.defaultLineHeight;
    const doc = view.dom.ownerDocument;
    const lookup = caretLookup(doc);
    const range = doc.createRange();
    const marks: HyphenMark[] = [];
    for (let el = view.contentDOM.firstElementChild; el; el = el.nextElementSibling) {
      if (!(el instanceof HTMLElement) || !el.classList.contains("cm-line")) continue;
      const lineBox = el.getBoundingClientRect();
      // A line no taller than one row is not wrapped: skips the costly part for most lines.
      if (lineBox.height < lineHeight * 1.5 || lineBox.bottom <= box.top || lineBox.top >= box.bottom) continue;
      range.selectNodeContents(el);
      const rows = groupRows(range.getClientRects());
      if (rows.length < 2) continue;
      const line = new LineText(el);
      if (!line.text) continue;
      for (let i = 0; i < rows.length - 1; i++) {
        const row = rows[i];
        if (row.bottom <= box.top || row.top >= box.bottom) continue;
        const index = this.lastIndexOnRow(line, row, lookup, range);
        if (index >= 0 && index < line.text.length - 1 && splitsWord(line.text[index], line.text[index + 1])) {
          marks.push({ left: row.right - box.left, top: row.top - box.top, height: row.bottom - row.top });
        }
      }
    }
    return marks;
  }

  private lastIndexOnRow(line: LineText, row: Row, lookup: CaretLookup | null, range: Range): number {
    const height = row.bottom - row.top;
    const hit = lookup?.(Math.max(row.left + 1, row.right - 2), row.top + Math.min(height / 2, 8));
    if (hit) {
      const k = line.nodes.indexOf(hit.node as Text);
      if (k >= 0) return line.starts[k] + hit.offset - 1;
    }
    // The last character whose box starts on this row.
    let lo = 0;
    let hi = line.text.length - 1;
    let found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const [node, offset] = line.locate(mid);
      range.setStart(node, offset);
      range.setEnd(node, offset + 1);
      if (range.getBoundingClientRect().top <= row.top + SAME_ROW_SLACK_PX) {
        found = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    return found;
  }

  private draw(marks: HyphenMark[]): void {
    if (sameMarks(marks, this.drawn)) return;
    this.drawn = marks;
    const doc = this.layer.ownerDocument;
    this.layer.replaceChildren(
      ...marks.map((m) => {
        const el = doc.createElement("span");
        el.className = "cm-wrap-hyphen";
        el.textContent = "-";
        el.style.left = `${m.left}px`;
        el.style.top = `${m.top}px`;
        el.style.height = `${m.height}px`;
        el.style.lineHeight = `${m.height}px`;
        return el;
      }),
    );
  }
}

function sameMarks(a: HyphenMark[], b: HyphenMark[]): boolean {
  return a.length === b.length && a.every((m, i) => m.left === b[i].left && m.top === b[i].top && m.height === b[i].height);
}

/** Places the layer over the whole editor, under its panels and tooltips, out of the pointer's way. */
export const wrapHyphenTheme = EditorView.baseTheme({
  ".cm-wrap-hyphen-layer": {
    position: "absolute",
    top: 0,
    left: 0,
    right: 0,
    bottom: 0,
    overflow: "hidden",
    pointerEvents: "none",
    zIndex: 1,
  },
  ".cm-wrap-hyphen": {
    position: "absolute",
    fontFamily: "var(--mono)",
    color: "var(--text-2)",
    userSelect: "none",
  },
});
