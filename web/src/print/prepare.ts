import type { Document } from "../app/types";
import { highlightCodeBlocks, renderMarkdown, renderOptions, type RenderOptions } from "../markdown";
import { paginatePrintHost, PRINT_MARKDOWN_CLASS, PRINT_TEXT_CLASS } from "./paginate";
import { loadPrintSettings, type PrintSettings } from "./settings";

/** The id of the hidden container that the sheets are laid out in. */
export const PRINT_HOST_ID = "print-host";
/** The host's class while it is measured: displayed off screen and invisible. */
export const PRINT_MEASURING_CLASS = "print-measuring";

/** What a layout reads besides the document. */
export interface PrepareOptions {
  /** The preview's line-break setting. */
  breaks: boolean;
  /** The plugins' rewrite of the rendered HTML. */
  transformHtml?: (html: string) => string;
  /** Defaults to the stored settings. */
  settings?: PrintSettings;
  /** The `{date}` of the templates; today unless given. */
  date?: string;
}

/** The render options of the sheets: diagrams in the light palette, whatever the theme. */
export function printRenderOptions(breaks: boolean): RenderOptions {
  return renderOptions(breaks, "light");
}

/** The HTML of Markdown `text` for the sheets: rendered, then rewritten by the plugins. */
export function printHtml(text: string, options: Pick<PrepareOptions, "breaks" | "transformHtml">): string {
  // The only markup that reaches the sheets: markdown-it with raw HTML off.
  const html = renderMarkdown(text, printRenderOptions(options.breaks));
  return options.transformHtml ? options.transformHtml(html) : html;
}

/** The page's print container, or null. */
export function printHost(doc: globalThis.Document = document): HTMLElement | null {
  return doc.getElementById(PRINT_HOST_ID);
}

/**
 * Lays one document out as sheets in the print container: Markdown rendered (and code
 * coloured as far as its languages are loaded), anything else as plain text. Without a
 * container nothing happens; without a document the container is left empty. Answers the
 * colouring of code whose language was still loading, which goes on in the sheets.
 */
export function preparePrint(host: HTMLElement | null, doc: Document | null, options: PrepareOptions): Promise<void> {
  if (!host) return Promise.resolve();
  host.replaceChildren();
  if (!doc) return Promise.resolve();
  const page = host.ownerDocument;
  let colouring: Promise<void> = Promise.resolve();
  if (doc.mode === "markdown" && doc.text.trim() !== "") {
    const body = page.createElement("div");
    body.className = PRINT_MARKDOWN_CLASS;
    body.innerHTML = printHtml(doc.text, options);
    host.append(body);
    colouring = highlightCodeBlocks(body).catch(() => {});
  } else {
    const pre = page.createElement("pre");
    pre.className = PRINT_TEXT_CLASS;
    pre.textContent = doc.text;
    host.append(pre);
  }
  host.classList.add(PRINT_MEASURING_CLASS);
  try {
    paginatePrintHost(host, {
      docName: doc.name,
      settings: options.settings ?? loadPrintSettings(),
      ...(options.date ? { date: options.date } : {}),
    });
  } finally {
    host.classList.remove(PRINT_MEASURING_CLASS);
  }
  return colouring;
}
