import { codeFenceFor, collapseInline, escapeTableCell, nbspAsSpace, pipeTable, tidyMarkdown, tidyParagraph } from "./text-routines";
import { isBlank, toLf } from "./text";

/** Elements that start a block of their own. */
export const BLOCK_TAGS: ReadonlySet<string> = new Set(
  "ADDRESS ARTICLE ASIDE BLOCKQUOTE CENTER DD DETAILS DIV DL DT FIELDSET FIGCAPTION FIGURE FOOTER FORM H1 H2 H3 H4 H5 H6 HEADER HR LI MAIN NAV OL P PRE SECTION SUMMARY TABLE TBODY TD TFOOT TH THEAD TR UL".split(
    " ",
  ),
);

/** Elements that yield nothing. */
export const SKIPPED_TAGS: ReadonlySet<string> = new Set(
  "BASE EMBED HEAD IFRAME LINK META NOSCRIPT OBJECT SCRIPT STYLE TEMPLATE TITLE".split(" "),
);

const REMOVED = "script, style, head, noscript, template, meta, link, base, iframe, object, embed";
const CONTAINERS = new Set("DIV SECTION ARTICLE HEADER FOOTER MAIN ASIDE NAV CENTER FORM FIELDSET ADDRESS".split(" "));

const ELEMENT_NODE = 1;
const TEXT_NODE = 3;

const HEADING_LEVEL: ReadonlyMap<string, number> = new Map([1, 2, 3, 4, 5, 6].map((n) => [`H${n}`, n]));

/** What one conversion carries down the page. */
export interface Walk {
  /** Checkboxes that became a task item's marker; they add no "[x] " of their own. */
  consumed: Set<Element>;
  /** Whether the page holds an input at all; without one no list item looks for a checkbox. */
  inputs: boolean;
}

function newWalk(inputs = true): Walk {
  return { consumed: new Set(), inputs };
}

// The walks step from sibling to sibling: `Array.from(node.childNodes)` costs the web view
// more than ten times as much per node, and each node's type and name are read once.

function childElements(node: Node): Element[] {
  const out: Element[] = [];
  for (let c = node.firstChild; c; c = c.nextSibling) if (c.nodeType === ELEMENT_NODE) out.push(c as Element);
  return out;
}

function firstChildNamed(node: Node, tag: string): Element | null {
  for (let c = node.firstChild; c; c = c.nextSibling) if (c.nodeType === ELEMENT_NODE && (c as Element).tagName === tag) return c as Element;
  return null;
}

/** HTML as Markdown, element by element, on the page's inert parser: nothing loads or runs. */
export function htmlToMarkdown(html: string): string {
  if (isBlank(html)) return "";
  let doc: Document;
  try {
    doc = new DOMParser().parseFromString(html, "text/html");
  } catch {
    return "";
  }
  doc.querySelectorAll(REMOVED).forEach((el) => el.remove());
  if (!doc.body) return "";
  return tidyMarkdown(blocksToMarkdown(doc.body, 0, newWalk(doc.querySelector("input") !== null)));
}

/** The blocks of a node's children, one empty line between them. */
export function blocksToMarkdown(node: Node, level: number, walk: Walk = newWalk()): string {
  return blocksOf(node, null, level, walk);
}

/** The blocks of `parent`'s children but `skip`. */
function blocksOf(parent: Node, skip: Node | null, level: number, walk: Walk): string {
  const blocks: string[] = [];
  let inline = "";
  for (let child = parent.firstChild; child; child = child.nextSibling) {
    if (child === skip) continue;
    if (child.nodeType === ELEMENT_NODE) {
      const tag = (child as Element).tagName;
      if (SKIPPED_TAGS.has(tag)) continue;
      if (BLOCK_TAGS.has(tag)) {
        if (inline !== "") {
          const paragraph = tidyParagraph(inline);
          if (paragraph) blocks.push(paragraph);
          inline = "";
        }
        const block = blockOf(child as Element, tag, level, walk);
        if (!isBlank(block)) blocks.push(block);
        continue;
      }
      inline += elementInline(child as Element, tag, walk);
    } else {
      inline += inlineMarkdown(child, walk);
    }
  }
  if (inline !== "") {
    const paragraph = tidyParagraph(inline);
    if (paragraph) blocks.push(paragraph);
  }
  return blocks.join("\n\n");
}

function inlineOf(node: Node, walk: Walk): string {
  let out = "";
  for (let child = node.firstChild; child; child = child.nextSibling) out += inlineMarkdown(child, walk);
  return out;
}

function collapsedInline(node: Node, walk: Walk): string {
  return collapseInline(inlineOf(node, walk));
}

/** One block element as Markdown. */
export function blockToMarkdown(el: Element, level: number, walk: Walk = newWalk()): string {
  return blockOf(el, el.tagName, level, walk);
}

function blockOf(el: Element, tag: string, level: number, walk: Walk): string {
  if (SKIPPED_TAGS.has(tag)) return "";
  const heading = HEADING_LEVEL.get(tag);
  if (heading !== undefined) {
    const text = collapsedInline(el, walk);
    return text ? `${"#".repeat(heading)} ${text}` : "";
  }
  if (tag === "P") return tidyParagraph(inlineOf(el, walk));
  if (CONTAINERS.has(tag)) return blocksOf(el, null, level, walk);
  if (tag === "UL" || tag === "OL") return listToMarkdown(el, level, walk);
  if (tag === "LI") return listItemToMarkdown(el, "-", level, walk);
  if (tag === "BLOCKQUOTE") {
    const inner = blocksOf(el, null, level, walk);
    if (isBlank(inner)) return "";
    return inner
      .split("\n")
      .map((line) => (line === "" ? ">" : `> ${line}`))
      .join("\n");
  }
  if (tag === "PRE") return preToMarkdown(el);
  if (tag === "TABLE") return tableToMarkdown(el, walk);
  if (tag === "HR") return "---";
  if (tag === "DL") {
    const parts: string[] = [];
    for (const child of childElements(el)) {
      if (child.tagName === "DT") {
        const term = collapsedInline(child, walk);
        if (term) parts.push(`**${term}**`);
      } else if (child.tagName === "DD") {
        const body = blocksOf(child, null, level, walk);
        if (body) parts.push(body);
      }
    }
    return parts.join("\n\n");
  }
  if (tag === "DT") {
    const term = collapsedInline(el, walk);
    return term ? `**${term}**` : "";
  }
  if (tag === "DD") return blocksOf(el, null, level, walk);
  if (tag === "FIGURE") {
    const caption = firstChildNamed(el, "FIGCAPTION");
    const body = blocksOf(el, caption, level, walk);
    const text = caption ? collapsedInline(caption, walk) : "";
    return [body, text ? `*${text}*` : ""].filter((p) => p !== "").join("\n\n");
  }
  if (tag === "FIGCAPTION") {
    const text = collapsedInline(el, walk);
    return text ? `*${text}*` : "";
  }
  if (tag === "DETAILS") {
    const summary = firstChildNamed(el, "SUMMARY");
    const title = summary ? collapsedInline(summary, walk) : "";
    const body = blocksOf(el, summary, level, walk);
    return [title ? `**${title}**` : "", body].filter((p) => p !== "").join("\n\n");
  }
  if (tag === "SUMMARY") return collapsedInline(el, walk);
  // TBODY, THEAD, TFOOT, TR, TD, TH and the like.
  if (hasBlockChild(el)) return blocksOf(el, null, level, walk);
  return collapsedInline(el, walk);
}

function hasBlockChild(el: Element): boolean {
  for (let c = el.firstChild; c; c = c.nextSibling) if (c.nodeType === ELEMENT_NODE && BLOCK_TAGS.has((c as Element).tagName)) return true;
  return false;
}

/** The language of the first class name beginning with "language-" or "lang-"; null without one. */
function languageOf(el: Element): string | null {
  // The class attribute split as `classList` splits it, without building the list: most
  // elements name no language.
  const names = el.getAttribute("class");
  if (names === null || !names.includes("lang")) return null;
  for (const name of names.split(/[\t\n\f\r ]+/)) {
    const prefix = name.startsWith("language-") ? "language-" : name.startsWith("lang-") ? "lang-" : null;
    if (prefix !== null) return /^[A-Za-z0-9_+#-]*/.exec(name.slice(prefix.length))?.[0] ?? "";
  }
  return null;
}

function preToMarkdown(el: Element): string {
  const text = toLf(el.textContent ?? "").replace(/\n+$/, "");
  if (isBlank(text)) return "";
  const code = el.querySelector("code");
  const language = languageOf(el) ?? (code ? languageOf(code) : null) ?? "";
  const fence = codeFenceFor(text);
  return `${fence}${language}\n${text}\n${fence}`;
}

function wrapped(el: Element, mark: string, walk: Walk): string {
  const text = collapsedInline(el, walk);
  return text ? `${mark}${text}${mark}` : "";
}

/** One inline node as Markdown. */
export function inlineMarkdown(node: Node, walk: Walk = newWalk()): string {
  const type = node.nodeType;
  if (type === TEXT_NODE) return nbspAsSpace(node.nodeValue ?? "");
  if (type !== ELEMENT_NODE) return "";
  return elementInline(node as Element, (node as Element).tagName, walk);
}

function elementInline(node: Element, tag: string, walk: Walk): string {
  if (SKIPPED_TAGS.has(tag)) return "";
  switch (tag) {
    case "BR":
      return "  \n";
    case "STRONG":
    case "B":
      return wrapped(node, "**", walk);
    case "EM":
    case "I":
      return wrapped(node, "*", walk);
    case "DEL":
    case "S":
    case "STRIKE":
      return wrapped(node, "~~", walk);
    case "CODE": {
      const text = (node.textContent ?? "").replace(/\r?\n/g, " ");
      if (isBlank(text)) return "";
      return text.includes("`") ? `\`\`${text}\`\`` : `\`${text}\``;
    }
    case "A": {
      const label = collapsedInline(node, walk) || collapseInline(node.textContent ?? "");
      const target = (node.getAttribute("href") ?? "").trim();
      if (!label) return "";
      // A script address is no link: only its label is kept.
      if (!target || /^javascript:/i.test(target)) return label;
      return `[${label}](${target})`;
    }
    case "IMG":
      return collapseInline(node.getAttribute("alt") ?? "");
    case "INPUT":
      if ((node.getAttribute("type") ?? "").toLowerCase() !== "checkbox" || walk.consumed.has(node)) return "";
      return node.hasAttribute("checked") ? "[x] " : "[ ] ";
    default:
      return inlineOf(node, walk);
  }
}

/** A UL as "-" items, an OL numbered from its start. */
export function listToMarkdown(list: Element, level: number, walk: Walk = newWalk()): string {
  const ordered = list.tagName === "OL";
  const start = Number(list.getAttribute("start"));
  const first = ordered && list.hasAttribute("start") && Number.isFinite(start) && start > 0 ? start : 1;
  const items: string[] = [];
  for (let c = list.firstChild; c; c = c.nextSibling) {
    if (c.nodeType !== ELEMENT_NODE || (c as Element).tagName !== "LI") continue;
    items.push(listItemToMarkdown(c as Element, ordered ? `${first + items.length}.` : "-", level, walk));
  }
  return items.join("\n");
}

function firstCheckbox(item: Element): Element | null {
  const inputs = item.querySelectorAll("input");
  for (let i = 0; i < inputs.length; i++) if ((inputs[i].getAttribute("type") ?? "").toLowerCase() === "checkbox") return inputs[i];
  return null;
}

/** One list item, its further lines indented under its marker, nested lists after it. */
export function listItemToMarkdown(item: Element, marker: string, level: number, walk: Walk = newWalk()): string {
  const indent = "  ".repeat(level);
  const checkbox = walk.inputs ? firstCheckbox(item) : null;
  if (checkbox) {
    marker = checkbox.hasAttribute("checked") || (checkbox as HTMLInputElement).checked ? "- [x]" : "- [ ]";
    walk.consumed.add(checkbox);
  }
  const blocks: string[] = [];
  const nested: string[] = [];
  let inline = "";
  const close = () => {
    if (inline === "") return;
    const paragraph = tidyParagraph(inline);
    if (paragraph) blocks.push(paragraph);
    inline = "";
  };
  for (let child = item.firstChild; child; child = child.nextSibling) {
    if (child.nodeType !== ELEMENT_NODE) {
      inline += inlineMarkdown(child, walk);
      continue;
    }
    const tag = (child as Element).tagName;
    if (tag === "UL" || tag === "OL") {
      close();
      nested.push(listToMarkdown(child as Element, level + 1, walk));
    } else if (BLOCK_TAGS.has(tag)) {
      close();
      const block = blockOf(child as Element, tag, level + 1, walk);
      if (!isBlank(block)) blocks.push(block);
    } else if (!SKIPPED_TAGS.has(tag)) {
      inline += elementInline(child as Element, tag, walk);
    }
  }
  close();
  const [firstBlock = "", ...rest] = blocks;
  const [firstLine = "", ...more] = firstBlock.split("\n");
  const follow = (line: string) => (line === "" ? "" : `${indent}  ${line}`);
  const lines = [`${indent}${marker} ${firstLine}`.replace(/ +$/, ""), ...more.map(follow)];
  // One line at a time: a spread of a long code block's lines would overflow the stack.
  for (const block of rest) for (const line of block.split("\n")) lines.push(follow(line));
  return [...lines, ...nested.filter((n) => n !== "")].join("\n");
}

/** A table as a pipe table, its first row the header; rows of nested tables stay in their cell. */
export function tableToMarkdown(table: Element, walk: Walk = newWalk()): string {
  // Indexed, not `Array.from`: a list's iterator is slow in the web view.
  const found = table.querySelectorAll("tr");
  const rows: string[][] = [];
  for (let i = 0; i < found.length; i++) {
    const tr = found[i];
    if (tr.closest("table") !== table) continue;
    const row: string[] = [];
    for (let c = tr.firstChild; c; c = c.nextSibling) {
      if (c.nodeType !== ELEMENT_NODE) continue;
      const tag = (c as Element).tagName;
      // Each cell starts afresh: a checkbox that marked an item outside it still shows inside it.
      if (tag === "TH" || tag === "TD") {
        const cell = blocksOf(c, null, 0, newWalk(walk.inputs));
        row.push(escapeTableCell(cell.includes("\n\n") ? cell.replace(/\n{2,}/g, "\n") : cell));
      }
    }
    rows.push(row);
  }
  if (rows.length === 0) return "";
  return pipeTable(rows);
}
