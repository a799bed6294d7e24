import { codeFenceFor, collapseInline, escapeTableCell, pipeTable, tidyMarkdown, tidyParagraph } from "./text-routines";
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

/** Checkboxes that became a task item's marker; they add no "[x] " of their own. */
type Consumed = Set<Element>;

function isElement(node: Node): node is Element {
  return node.nodeType === ELEMENT_NODE;
}

function childElements(node: Node): Element[] {
  return Array.from(node.childNodes).filter(isElement);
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
  return tidyMarkdown(blocksToMarkdown(doc.body, 0));
}

/** The blocks of a node's children, one empty line between them. */
export function blocksToMarkdown(node: Node, level: number, consumed: Consumed = new Set()): string {
  return blocksOf(Array.from(node.childNodes), level, consumed);
}

function blocksOf(nodes: Node[], level: number, consumed: Consumed): string {
  const blocks: string[] = [];
  let inline = "";
  const close = () => {
    const paragraph = tidyParagraph(inline);
    if (paragraph) blocks.push(paragraph);
    inline = "";
  };
  for (const child of nodes) {
    if (isElement(child) && SKIPPED_TAGS.has(child.tagName)) continue;
    if (isElement(child) && BLOCK_TAGS.has(child.tagName)) {
      close();
      const block = blockToMarkdown(child, level, consumed);
      if (!isBlank(block)) blocks.push(block);
    } else {
      inline += inlineMarkdown(child, consumed);
    }
  }
  close();
  return blocks.join("\n\n");
}

function inlineOf(node: Node, consumed: Consumed): string {
  return Array.from(node.childNodes)
    .map((child) => inlineMarkdown(child, consumed))
    .join("");
}

function collapsedInline(node: Node, consumed: Consumed): string {
  return collapseInline(inlineOf(node, consumed));
}

/** One block element as Markdown. */
export function blockToMarkdown(el: Element, level: number, consumed: Consumed = new Set()): string {
  const tag = el.tagName;
  if (SKIPPED_TAGS.has(tag)) return "";
  const heading = /^H([1-6])$/.exec(tag);
  if (heading) {
    const text = collapsedInline(el, consumed);
    return text ? `${"#".repeat(Number(heading[1]))} ${text}` : "";
  }
  if (tag === "P") return tidyParagraph(inlineOf(el, consumed));
  if (CONTAINERS.has(tag)) return blocksToMarkdown(el, level, consumed);
  if (tag === "UL" || tag === "OL") return listToMarkdown(el, level, consumed);
  if (tag === "LI") return listItemToMarkdown(el, "-", level, consumed);
  if (tag === "BLOCKQUOTE") {
    const inner = blocksToMarkdown(el, level, consumed);
    if (isBlank(inner)) return "";
    return inner
      .split("\n")
      .map((line) => (line === "" ? ">" : `> ${line}`))
      .join("\n");
  }
  if (tag === "PRE") return preToMarkdown(el);
  if (tag === "TABLE") return tableToMarkdown(el);
  if (tag === "HR") return "---";
  if (tag === "DL") {
    const parts: string[] = [];
    for (const child of childElements(el)) {
      if (child.tagName === "DT") {
        const term = collapsedInline(child, consumed);
        if (term) parts.push(`**${term}**`);
      } else if (child.tagName === "DD") {
        const body = blocksToMarkdown(child, level, consumed);
        if (body) parts.push(body);
      }
    }
    return parts.join("\n\n");
  }
  if (tag === "DT") {
    const term = collapsedInline(el, consumed);
    return term ? `**${term}**` : "";
  }
  if (tag === "DD") return blocksToMarkdown(el, level, consumed);
  if (tag === "FIGURE") {
    const caption = childElements(el).find((c) => c.tagName === "FIGCAPTION");
    const body = blocksOf(
      Array.from(el.childNodes).filter((n) => n !== caption),
      level,
      consumed,
    );
    const text = caption ? collapsedInline(caption, consumed) : "";
    return [body, text ? `*${text}*` : ""].filter((p) => p !== "").join("\n\n");
  }
  if (tag === "FIGCAPTION") {
    const text = collapsedInline(el, consumed);
    return text ? `*${text}*` : "";
  }
  if (tag === "DETAILS") {
    const summary = childElements(el).find((c) => c.tagName === "SUMMARY");
    const title = summary ? collapsedInline(summary, consumed) : "";
    const body = blocksOf(
      Array.from(el.childNodes).filter((n) => n !== summary),
      level,
      consumed,
    );
    return [title ? `**${title}**` : "", body].filter((p) => p !== "").join("\n\n");
  }
  if (tag === "SUMMARY") return collapsedInline(el, consumed);
  // TBODY, THEAD, TFOOT, TR, TD, TH and the like.
  if (childElements(el).some((c) => BLOCK_TAGS.has(c.tagName))) return blocksToMarkdown(el, level, consumed);
  return collapsedInline(el, consumed);
}

function preToMarkdown(el: Element): string {
  const text = toLf(el.textContent ?? "").replace(/\n+$/, "");
  if (isBlank(text)) return "";
  const code = el.querySelector("code");
  const classes = [...Array.from(el.classList), ...(code ? Array.from(code.classList) : [])];
  let language = "";
  for (const name of classes) {
    const prefix = name.startsWith("language-") ? "language-" : name.startsWith("lang-") ? "lang-" : null;
    if (prefix === null) continue;
    language = /^[A-Za-z0-9_+#-]*/.exec(name.slice(prefix.length))?.[0] ?? "";
    break;
  }
  const fence = codeFenceFor(text);
  return `${fence}${language}\n${text}\n${fence}`;
}

function wrapped(el: Element, mark: string, consumed: Consumed): string {
  const text = collapsedInline(el, consumed);
  return text ? `${mark}${text}${mark}` : "";
}

/** One inline node as Markdown. */
export function inlineMarkdown(node: Node, consumed: Consumed = new Set()): string {
  if (node.nodeType === TEXT_NODE) return (node.nodeValue ?? "").replace(/\u00a0/g, " ");
  if (!isElement(node)) return "";
  const tag = node.tagName;
  if (SKIPPED_TAGS.has(tag)) return "";
  switch (tag) {
    case "BR":
      return "  \n";
    case "STRONG":
    case "B":
      return wrapped(node, "**", consumed);
    case "EM":
    case "I":
      return wrapped(node, "*", consumed);
    case "DEL":
    case "S":
    case "STRIKE":
      return wrapped(node, "~~", consumed);
    case "CODE": {
      const text = (node.textContent ?? "").replace(/\r?\n/g, " ");
      if (isBlank(text)) return "";
      return text.includes("`") ? `\`\`${text}\`\`` : `\`${text}\``;
    }
    case "A": {
      const label = collapsedInline(node, consumed) || collapseInline(node.textContent ?? "");
      const target = (node.getAttribute("href") ?? "").trim();
      if (!label) return "";
      // A script address is no link: only its label is kept.
      if (!target || /^javascript:/i.test(target)) return label;
      return `[${label}](${target})`;
    }
    case "IMG":
      return collapseInline(node.getAttribute("alt") ?? "");
    case "INPUT":
      if ((node.getAttribute("type") ?? "").toLowerCase() !== "checkbox" || consumed.has(node)) return "";
      return node.hasAttribute("checked") ? "[x] " : "[ ] ";
    default:
      return inlineOf(node, consumed);
  }
}

/** A UL as "-" items, an OL numbered from its start. */
export function listToMarkdown(list: Element, level: number, consumed: Consumed = new Set()): string {
  const items = childElements(list).filter((c) => c.tagName === "LI");
  const start = Number(list.getAttribute("start"));
  const first = list.tagName === "OL" && list.hasAttribute("start") && Number.isFinite(start) && start > 0 ? start : 1;
  return items
    .map((item, i) => listItemToMarkdown(item, list.tagName === "OL" ? `${first + i}.` : "-", level, consumed))
    .join("\n");
}

/** One list item, its further lines indented under its marker, nested lists after it. */
export function listItemToMarkdown(item: Element, marker: string, level: number, consumed: Consumed = new Set()): string {
  const indent = "  ".repeat(level);
  const checkbox = Array.from(item.querySelectorAll("input")).find((i) => (i.getAttribute("type") ?? "").toLowerCase() === "checkbox");
  if (checkbox) {
    marker = checkbox.hasAttribute("checked") || (checkbox as HTMLInputElement).checked ? "- [x]" : "- [ ]";
    consumed.add(checkbox);
  }
  const blocks: string[] = [];
  const nested: string[] = [];
  let inline = "";
  const close = () => {
    const paragraph = tidyParagraph(inline);
    if (paragraph) blocks.push(paragraph);
    inline = "";
  };
  for (const child of Array.from(item.childNodes)) {
    if (isElement(child) && (child.tagName === "UL" || child.tagName === "OL")) {
      close();
      nested.push(listToMarkdown(child, level + 1, consumed));
    } else if (isElement(child) && BLOCK_TAGS.has(child.tagName)) {
      close();
      const block = blockToMarkdown(child, level + 1, consumed);
      if (!isBlank(block)) blocks.push(block);
    } else if (!(isElement(child) && SKIPPED_TAGS.has(child.tagName))) {
      inline += inlineMarkdown(child, consumed);
    }
  }
  close();
  const [firstBlock = "", ...rest] = blocks;
  const [firstLine = "", ...more] = firstBlock.split("\n");
  const follow = (line: string) => (line === "" ? "" : `${indent}  ${line}`);
  const lines = [`${indent}${marker} ${firstLine}`.replace(/ +$/, ""), ...more.map(follow)];
  for (const block of rest) lines.push(...block.split("\n").map(follow));
  return [...lines, ...nested.filter((n) => n !== "")].join("\n");
}

/** A table as a pipe table, its first row the header; rows of nested tables stay in their cell. */
export function tableToMarkdown(table: Element): string {
  const rows = Array.from(table.querySelectorAll("tr")).filter((tr) => tr.closest("table") === table);
  if (rows.length === 0) return "";
  const cells = rows.map((tr) =>
    childElements(tr)
      .filter((c) => c.tagName === "TH" || c.tagName === "TD")
      .map((cell) => escapeTableCell(blocksToMarkdown(cell, 0).replace(/\n{2,}/g, "\n"))),
  );
  return pipeTable(cells);
}
