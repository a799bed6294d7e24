import { logWarn } from "../shell/log";
import { onDemand } from "../util/on-demand";
import { pdfBlocksToMarkdown } from "./markdown";
import { pdfBodySize, pdfLinesToBlocks, stripRunningHeaders } from "./blocks";
import { groupPdfLines, type PdfLine, type PdfRawItem } from "./lines";

type PdfJs = typeof import("pdfjs-dist/legacy/build/pdf.mjs");
type PdfDocument = Awaited<ReturnType<PdfJs["getDocument"]>["promise"]>;
type PdfPage = Awaited<ReturnType<PdfDocument["getPage"]>>;

/** Where the PDF reader finds its worker and data; both end in "/". */
export interface PdfReaderPaths {
  /** Folder of cmaps/, standard_fonts/, wasm/ and iccs/. Defaults to the page's "./pdfjs/". */
  data: string;
  /** The worker script; null to leave it to pdf.js (Node runs it in the same thread). */
  worker: string | null;
}

/** The page's own copies, beside the front end. */
export const PAGE_READER_PATHS: PdfReaderPaths = { data: "./pdfjs/", worker: "./pdfjs/pdf.worker.min.mjs" };

let readerPaths: PdfReaderPaths = PAGE_READER_PATHS;

/** Points the reader at other copies of its files (tests and benchmarks outside the page). */
export function setPdfReaderPaths(paths: PdfReaderPaths): void {
  readerPaths = paths;
}

const pdfjsModule = onDemand((): Promise<PdfJs> => import("pdfjs-dist/legacy/build/pdf.mjs"));

// Loaded on first use: it is large and only an import needs it. The legacy build, as the
// modern one calls engine features that Qt's web view lacks.
function loadPdfJs(): Promise<PdfJs> {
  return pdfjsModule.load();
}

/** An open PDF and the way to let go of it. */
export interface PdfSource {
  readonly document: PdfDocument;
  /** Ends the loading task and the worker; safe to call more than once. */
  destroy(): Promise<void>;
}

/**
 * Opens a PDF from a copy of `bytes` (pdf.js takes the buffer it is given). Rejects with
 * the reader's own error, "No password given" or "Invalid PDF structure." for instance,
 * after letting go of everything it started.
 */
export async function loadPdfDocument(bytes: Uint8Array): Promise<PdfSource> {
  const pdfjs = await loadPdfJs();
  const paths = readerPaths;
  let worker: InstanceType<PdfJs["PDFWorker"]> | null = null;
  if (paths.worker !== null && typeof window !== "undefined") {
    pdfjs.GlobalWorkerOptions.workerSrc = paths.worker;
    worker = new pdfjs.PDFWorker();
    await worker.promise.catch(() => {});
    // pdf.js falls back to parsing on the page's own thread, which then stalls while it reads.
    if (typeof Worker === "undefined" || !(worker.port instanceof Worker)) {
      logWarn("pdf", "PDF 读取器没有独立线程", String(paths.worker));
    }
  }
  const task = pdfjs.getDocument({
    data: new Uint8Array(bytes),
    cMapUrl: paths.data + "cmaps/",
    cMapPacked: true,
    standardFontDataUrl: paths.data + "standard_fonts/",
    wasmUrl: paths.data + "wasm/",
    iccUrl: paths.data + "iccs/",
    isEvalSupported: false,
    ...(worker ? { worker } : {}),
  });
  let destroyed = false;
  const destroy = async () => {
    if (destroyed) return;
    destroyed = true;
    try {
      await task.destroy();
    } finally {
      worker?.destroy();
    }
  };
  try {
    return { document: await task.promise, destroy };
  } catch (error) {
    await destroy().catch(() => {});
    throw error;
  }
}

// Read through the stream's reader: Qt's web view cannot iterate a ReadableStream with
// for await, which is what pdf.js's getTextContent does.
async function pageItems(page: PdfPage): Promise<PdfRawItem[]> {
  const reader = page.streamTextContent().getReader();
  const items: PdfRawItem[] = [];
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return items;
    for (const item of (value as { items: PdfRawItem[] }).items) items.push(item);
  }
}

/** The Markdown of a PDF and what it came from. */
export interface PdfImportResult {
  markdown: string;
  /** Pages of the PDF. */
  pages: number;
  /** Pages that gave at least one line of text. */
  pagesWithText: number;
  /** Characters of the Markdown that are not white space. */
  chars: number;
}

/**
 * A PDF's text rebuilt as Markdown: lines grouped from positioned text, running headers
 * and footers removed, larger short lines as headings, the rest joined into paragraphs.
 * Pages are read one at a time and let go of after use; `onProgress` hears of each.
 */
export async function pdfToMarkdown(
  bytes: Uint8Array,
  options: { onProgress?: (page: number, pages: number) => void } = {},
): Promise<PdfImportResult> {
  const source = await loadPdfDocument(bytes);
  try {
    const count = source.document.numPages;
    const pages: PdfLine[][] = [];
    let pagesWithText = 0;
    for (let n = 1; n <= count; n++) {
      const page = await source.document.getPage(n);
      try {
        const lines = groupPdfLines(await pageItems(page));
        if (lines.length > 0) pagesWithText++;
        pages.push(lines);
      } finally {
        page.cleanup();
      }
      options.onProgress?.(n, count);
    }
    const kept = stripRunningHeaders(pages);
    const body = pdfBodySize(kept.flat());
    const markdown = pdfBlocksToMarkdown(kept.flatMap((lines) => pdfLinesToBlocks(lines, body)));
    return { markdown, pages: count, pagesWithText, chars: markdown.replace(/\s/g, "").length };
  } finally {
    await source.destroy();
  }
}
