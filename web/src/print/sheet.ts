/** One A4 sheet of the print layout, as DOM elements. */
export interface PrintSheet {
  /** The `section.print-page`. */
  page: HTMLElement;
  head: HTMLElement;
  /** The header's left: the filled header text. */
  name: HTMLElement;
  /** The header's right: the filled page-number text. */
  pageNo: HTMLElement;
  body: HTMLElement;
  /** Where the document's blocks go. */
  content: HTMLElement;
  foot: HTMLElement;
}

function element<K extends keyof HTMLElementTagNameMap>(doc: Document, tag: K, className: string): HTMLElementTagNameMap[K] {
  const el = doc.createElement(tag);
  el.className = className;
  return el;
}

/** A new empty sheet (not yet in the document). */
export function createPrintSheet(doc: Document): PrintSheet {
  const page = element(doc, "section", "print-page");
  const head = element(doc, "header", "print-page-head");
  const name = element(doc, "span", "print-page-name");
  const pageNo = element(doc, "span", "print-page-no");
  head.append(name, pageNo);
  const body = element(doc, "div", "print-page-body");
  const content = element(doc, "div", "print-page-content");
  body.append(content);
  const foot = element(doc, "footer", "print-page-foot");
  page.append(head, body, foot);
  return { page, head, name, pageNo, body, content, foot };
}

/** The sheet's parts, found again in a sheet element (for instance in a copy of the host). */
export function sheetParts(page: HTMLElement): PrintSheet | null {
  const head = page.querySelector<HTMLElement>(":scope > .print-page-head");
  const body = page.querySelector<HTMLElement>(":scope > .print-page-body");
  const foot = page.querySelector<HTMLElement>(":scope > .print-page-foot");
  const name = head?.querySelector<HTMLElement>(".print-page-name");
  const pageNo = head?.querySelector<HTMLElement>(".print-page-no");
  const content = body?.querySelector<HTMLElement>(":scope > .print-page-content");
  if (!head || !body || !foot || !name || !pageNo || !content) return null;
  return { page, head, name, pageNo, body, content, foot };
}

/** The sheets in a print container, in order. */
export function sheetElements(container: ParentNode): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(":scope > .print-page"));
}

// The body height when neither the body nor the sheet can be measured: 297 mm less two
// 15 mm margins at 96 px per inch, rounded down.
const FALLBACK_BODY_PX = 1005;
const MEASURABLE_PX = 200;

/**
 * The height blocks may fill on `sheet`: the body's client height, else the sheet's height
 * less its vertical padding, else 1005 px.
 */
export function sheetBodyHeight(sheet: PrintSheet): number {
  const client = sheet.body.clientHeight;
  if (client > MEASURABLE_PX) return client;
  const view = sheet.page.ownerDocument.defaultView;
  const style = view?.getComputedStyle(sheet.page);
  const padding = style ? (parseFloat(style.paddingTop) || 0) + (parseFloat(style.paddingBottom) || 0) : 0;
  const inner = sheet.page.getBoundingClientRect().height - padding;
  if (inner > MEASURABLE_PX) return inner;
  return FALLBACK_BODY_PX;
}
