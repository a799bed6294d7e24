import { hardPieces, safeCut } from "./cut-text";

/** Characters of text in one piece of a cut paragraph. */
export const PARAGRAPH_PIECE_CHARS = 600;
/** Characters in one piece of a code block or text chunk without line feeds. */
export const CODE_PIECE_CHARS = 400;
/** Lines in one piece of a code block or text chunk. */
export const CODE_PIECE_LINES = 40;
/** Body rows in one piece of a table. */
export const TABLE_PIECE_ROWS = 20;

// A line break counts towards closing a piece once the piece is this full.
const BREAK_CLOSE_CHARS = PARAGRAPH_PIECE_CHARS * 0.9;

const SEPARATORS = ["。", "！", "？", "；", "，", ". ", "! ", "? ", "; ", ", ", " "];

/**
 * Where to cut the first `length` characters of a paragraph's text: just after the last
 * sentence or clause separator when that lies beyond 35 % of them, else at `length`.
 */
export function paragraphCutPosition(text: string, length: number): number {
  let best = -1;
  for (const sep of SEPARATORS) {
    const at = text.lastIndexOf(sep);
    if (at >= 0) best = Math.max(best, at + sep.length);
  }
  return best > 0.35 * length ? best : length;
}

/** A copy of `el` with its attributes and none of its children. */
export function emptyCopy<T extends Element>(el: T): T {
  return el.cloneNode(false) as T;
}

/**
 * The pieces of one block for the sheets, or a list holding the block itself when it
 * cannot be split: paragraphs by their text, lists by item, code by lines or characters,
 * tables by runs of body rows.
 */
export function splitPrintBlock(el: Element): Element[] {
  switch (el.tagName) {
    case "P":
      return splitParagraph(el);
    case "UL":
    case "OL":
      return splitList(el);
    case "PRE":
      return splitPre(el);
    case "TABLE":
      return splitTable(el as HTMLTableElement, null);
    default: {
      const table = tableOfWrapper(el);
      return table ? splitTable(table, el) : [el];
    }
  }
}

/** The table of a `table-wrap` element, or null. */
export function tableOfWrapper(el: Element): HTMLTableElement | null {
  if (!el.classList.contains("table-wrap")) return null;
  for (const child of Array.from(el.children)) if (child.tagName === "TABLE") return child as HTMLTableElement;
  return null;
}

/** A `pre`'s text as lines; a final line feed ends the last line and opens none. */
export function preLines(text: string): { lines: string[]; finalLineFeed: boolean } {
  const lines = text.split("\n");
  const finalLineFeed = lines.length > 1 && lines[lines.length - 1] === "";
  if (finalLineFeed) lines.pop();
  return { lines, finalLineFeed };
}

/** An empty copy of `pre` holding `text` as plain text. */
export function prePiece(pre: Element, text: string): Element {
  const piece = emptyCopy(pre);
  piece.textContent = text;
  return piece;
}

/**
 * Joins lines `from`..`to` of a `pre` back into its text: every piece but the source's last
 * ends with the line feed that separated it from the next, so the pieces' texts add up to
 * the source's.
 */
export function joinPreLines(lines: string[], from: number, to: number, finalLineFeed: boolean): string {
  const body = lines.slice(from, to).join("\n");
  return to < lines.length || finalLineFeed ? body + "\n" : body;
}

function splitPre(pre: Element): Element[] {
  const text = pre.textContent ?? "";
  if (!text.includes("\n")) {
    if (text.length <= CODE_PIECE_CHARS) return [pre];
    return hardPieces(text, CODE_PIECE_CHARS).map((part) => prePiece(pre, part));
  }
  const { lines, finalLineFeed } = preLines(text);
  if (lines.length <= CODE_PIECE_LINES) return [pre];
  const out: Element[] = [];
  for (let from = 0; from < lines.length; from += CODE_PIECE_LINES) {
    out.push(prePiece(pre, joinPreLines(lines, from, Math.min(lines.length, from + CODE_PIECE_LINES), finalLineFeed)));
  }
  return out;
}

/** The body rows of a table's first body section. */
export function bodyRows(table: HTMLTableElement): HTMLTableRowElement[] {
  const body = table.tBodies[0];
  return body ? Array.from(body.rows) : [];
}

/**
 * A new table with `table`'s class, a copy of its head and copies of `rows`; inside an
 * empty copy of `wrapper` when there is one.
 */
export function tablePiece(table: HTMLTableElement, wrapper: Element | null, rows: readonly Element[]): Element {
  const doc = table.ownerDocument;
  const piece = doc.createElement("table");
  if (table.className) piece.className = table.className;
  if (table.tHead) piece.append(table.tHead.cloneNode(true));
  const body = doc.createElement("tbody");
  for (const row of rows) body.append(row.cloneNode(true));
  piece.append(body);
  if (!wrapper) return piece;
  const wrap = emptyCopy(wrapper);
  wrap.append(piece);
  return wrap;
}

function splitTable(table: HTMLTableElement, wrapper: Element | null): Element[] {
  const rows = bodyRows(table);
  const source = wrapper ?? table;
  if (rows.length < 3 || rows.length <= TABLE_PIECE_ROWS) return [source];
  const out: Element[] = [];
  for (let from = 0; from < rows.length; from += TABLE_PIECE_ROWS) {
    out.push(tablePiece(table, wrapper, rows.slice(from, from + TABLE_PIECE_ROWS)));
  }
  return out;
}

/**
 * A paragraph in pieces of at most 600 characters of text, cut after a sentence or clause
 * where one lies far enough in; inline elements (emphasis, links, code, formulas) stay whole.
 */
export function splitParagraph(p: Element): Element[] {
  const out: Element[] = [];
  let piece = emptyCopy(p);
  let count = 0;
  let hasContent = false;
  const close = () => {
    if (!hasContent) return;
    out.push(piece);
    piece = emptyCopy(p);
    (piece as unknown as HTMLElement).style.marginTop = "0";
    count = 0;
    hasContent = false;
  };
  const doc = p.ownerDocument;
  for (const node of Array.from(p.childNodes)) {
    if (node.nodeType === 3) {
      if (count >= PARAGRAPH_PIECE_CHARS) close();
      let rest = node.textContent ?? "";
      while (rest.length > 0) {
        const room = PARAGRAPH_PIECE_CHARS - count;
        if (rest.length <= room) {
          piece.append(doc.createTextNode(rest));
          count += rest.length;
          hasContent = true;
          break;
        }
        let take = safeCut(rest, Math.max(1, room));
        if (take <= 0) take = safeCut(rest, 1) || 1;
        const head = rest.slice(0, take);
        const cut = safeCut(head, paragraphCutPosition(head, head.length)) || head.length;
        piece.append(doc.createTextNode(rest.slice(0, cut)));
        hasContent = true;
        rest = rest.slice(cut);
        close();
      }
    } else if (node.nodeType === 1) {
      const el = node as Element;
      if (el.tagName === "BR") {
        piece.append(el.cloneNode(false));
        hasContent = true;
        if (count >= BREAK_CLOSE_CHARS) close();
      } else {
        piece.append(el.cloneNode(true));
        count += (el.textContent ?? "").length;
        hasContent = true;
        if (count >= PARAGRAPH_PIECE_CHARS) close();
      }
    }
  }
  if (hasContent) out.push(piece);
  return out.length > 1 ? out : [p];
}

/** The `start` of an ordered list: its own attribute as a number, else 1. */
export function listStart(list: Element): number {
  const attr = list.getAttribute("start");
  if (attr === null || attr.trim() === "") return 1;
  const n = Number(attr);
  return Number.isFinite(n) ? n : 1;
}

/** A list in pieces of one item each; an ordered list's pieces keep their numbers. */
export function splitList(list: Element): Element[] {
  const items = Array.from(list.children).filter((c) => c.tagName === "LI");
  if (items.length < 2) return [list];
  const ordered = list.tagName === "OL";
  const start = ordered ? listStart(list) : 1;
  return items.map((item, i) => {
    const piece = emptyCopy(list) as unknown as HTMLElement;
    piece.append(item.cloneNode(true));
    piece.style.marginTop = "0";
    if (i < items.length - 1) piece.style.marginBottom = "0";
    if (ordered) piece.setAttribute("start", String(start + i));
    return piece as unknown as Element;
  });
}
