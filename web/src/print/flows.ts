import { toast } from "../app/hooks";
import type { AppState } from "../app/state";
import type { Document } from "../app/types";
import { cleanFileName } from "../documents/document-names";
import { renderersReady } from "../markdown";
import type { Platform } from "../platform";
import { translate } from "../shell/i18n/translate";
import { preparePrint, printHost } from "./prepare";
import { openPrintPreview } from "./preview";
import { loadPrintSettings, savePrintSettings } from "./settings";
import { sheetElements } from "./sheet";

/** What the print flows use of the `App`. */
export interface PrintFlowHost {
  readonly state: Pick<AppState, "canPrint" | "previewBreaks">;
  readonly platform: Platform;
  readonly registry: { transformHtml(html: string): string };
  active(): Document | null;
  /** Throws when `id` names no open document (or none is active). */
  resolveDoc(id?: number | null): Document;
}

/** How long a flow waits for code colouring (languages still loading) before the PDF. */
export const COLOURING_WAIT_MS = 2000;
/** How long a flow waits for web fonts that the layout asked for. */
export const FONT_WAIT_MS = 2000;

/** The console warning of an export that threw. */
export const EXPORT_FAILED_WARNING = "[quillbook] 导出 PDF 失败";

/** One layout made by a flow: which document, and which of the host's layouts it is. */
interface Layout {
  doc: Document | null;
  seq: number;
  colouring: Promise<void>;
}

// The host holds one layout at a time, and the native PDF step prints whatever it holds:
// flows take that step one after another, each with its own document's layout in place.
let hostSeq = 0;
let holders = 0;
let queue: Promise<unknown> = Promise.resolve();

function layOut(app: PrintFlowHost, doc: Document | null): Layout {
  const colouring = preparePrint(printHost(), doc, {
    breaks: app.state.previewBreaks,
    transformHtml: (html) => app.registry.transformHtml(html),
  });
  return { doc, seq: ++hostSeq, colouring };
}

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function loadedFaces(): number {
  const fonts = typeof document === "undefined" ? undefined : document.fonts;
  if (!fonts) return 0;
  let n = 0;
  fonts.forEach((face) => {
    if (face.status === "loaded") n++;
  });
  return n;
}

/**
 * Gives the layout what it still waits for: web fonts it asked for (then it is laid out
 * again with their real metrics) and code colouring, each for a bounded time.
 */
async function settle(app: PrintFlowHost, layout: Layout): Promise<Layout> {
  const fonts = typeof document === "undefined" ? undefined : document.fonts;
  if (fonts && fonts.status === "loading") {
    const before = loadedFaces();
    await Promise.race([fonts.ready, wait(FONT_WAIT_MS)]);
    if (loadedFaces() !== before) layout = layOut(app, layout.doc);
  }
  await Promise.race([layout.colouring, wait(COLOURING_WAIT_MS)]);
  return layout;
}

/** A flow's layout, which its native steps take over and keep up to date. */
interface LayoutHolder {
  layout: Layout | null;
}

/**
 * Runs `step` (a native PDF step) once every earlier flow's step is done, with the host
 * holding the flow's document (the active one when the flow has no layout yet): laid out
 * again when another layout took its place.
 */
function withHost<T>(app: PrintFlowHost, holder: LayoutHolder, step: () => Promise<T>): Promise<T> {
  const run = async () => {
    holders++;
    try {
      let current = holder.layout ?? layOut(app, app.active());
      if (current.seq !== hostSeq) current = layOut(app, current.doc);
      holder.layout = current = await settle(app, current);
      return await step();
    } finally {
      holders--;
    }
  };
  const result = queue.then(run, run);
  queue = result.catch(() => {});
  return result;
}

/**
 * Runs `step` as a flow's native PDF step: after every earlier one, with the active document's
 * sheets in the print container and the print event leaving them alone meanwhile.
 */
export function withPrintHost<T>(app: PrintFlowHost, step: () => Promise<T>): Promise<T> {
  return withHost(app, { layout: null }, step);
}

/** Resolves once no flow holds the host: a layout made before then would replace the one being printed. */
async function whenHostFree(): Promise<void> {
  while (holders > 0) await queue;
}

/**
 * The page's print event ("beforeprint"): a print that no flow started (the web view's own)
 * gets the active document's sheets. While a flow holds the host, its layout stays.
 */
export function layOutForPrintEvent(app: PrintFlowHost): void {
  if (holders > 0) return;
  layOut(app, app.active());
}

/** The proposed file name of a PDF export: the name without its last extension, then ".pdf". */
export function proposedPdfName(name: string, untitled: string): string {
  const stem = name.replace(/\.[^.]+$/, "");
  return `${cleanFileName(stem || name) || cleanFileName(untitled) || "untitled"}.pdf`;
}

/**
 * Prints the sheets through the best route that works: the PDF in the print dialog, else
 * the PDF opened in a viewer, else the web view's own print. Without `layout` the active
 * document is laid out.
 */
export async function printViaBestRoute(app: PrintFlowHost, pages?: number[] | null, layout?: Layout): Promise<void> {
  const platform = app.platform;
  const holder: LayoutHolder = { layout: layout ?? null };
  try {
    const path = platform.savePdf ? await withHost(app, holder, () => platform.savePdf!()) : null;
    if (path && platform.printPdfDialog) {
      const outcome = await platform.printPdfDialog(path, pages ?? null);
      if (outcome === "printed") {
        toast("msg.printed");
        return;
      }
      if (outcome === "cancelled") return;
    }
  } catch {
    // The next route.
  }
  try {
    const path = platform.printPdf ? await withHost(app, holder, () => platform.printPdf!()) : null;
    if (path) {
      toast("msg.pdfSaved", { path });
      return;
    }
  } catch {
    // The next route.
  }
  platform.print?.();
}

/**
 * Ctrl+P and the File menu: the active document as sheets in the print preview; Print there
 * goes on to the best route with the pages chosen.
 */
export async function printDocument(app: PrintFlowHost): Promise<void> {
  if (!app.state.canPrint) return;
  await renderersReady();
  await whenHostFree();
  let layout = layOut(app, app.active());
  const host = printHost();
  if (!host || sheetElements(host).length === 0) {
    await printViaBestRoute(app, null, layout);
    return;
  }
  openPrintPreview(host, {
    settings: loadPrintSettings(),
    onSettingsChange: async (settings) => {
      savePrintSettings(settings);
      await whenHostFree();
      layout = layOut(app, app.active());
    },
    onPrint: (pages) => void printViaBestRoute(app, pages, layout),
  });
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Export as PDF (the File menu and the MCP tool `export_pdf`): the document (the active one
 * unless `id` names another) laid out and saved where the user chooses. Answers the path,
 * or null when cancelled, failed or unavailable.
 */
export async function exportPdf(app: PrintFlowHost, id?: number | null): Promise<string | null> {
  if (!app.state.canPrint) {
    toast("msg.exportUnavailable");
    return null;
  }
  let doc: Document;
  try {
    doc = app.resolveDoc(id);
  } catch {
    return null;
  }
  const suggested = proposedPdfName(doc.name, translate("app.untitled"));
  await renderersReady();
  await whenHostFree();
  const layout = layOut(app, doc);
  const platform = app.platform;
  try {
    return await withHost(app, { layout }, async () => {
      if (platform.savePdfAs) {
        const path = await platform.savePdfAs(suggested);
        if (path) toast("msg.pdfSavedAs", { path });
        return path ?? null;
      }
      const path = platform.savePdf ? await platform.savePdf() : null;
      if (path) {
        toast("msg.pdfSaved", { path });
        return path;
      }
      platform.print?.();
      return null;
    });
  } catch (error) {
    console.warn(EXPORT_FAILED_WARNING, error);
    toast("msg.pdfFailed", { reason: errorText(error) });
    return null;
  }
}

/**
 * Lays a document out in the print container (the active one unless given), once no flow
 * holds it. Resolves when the layout is done (code colouring may go on).
 */
export async function preparePrintFor(app: PrintFlowHost, doc?: Document | null): Promise<void> {
  await whenHostFree();
  layOut(app, doc === undefined ? app.active() : doc);
}

/** @internal Forgets which flow holds the host (tests). */
export function resetPrintFlows(): void {
  hostSeq = 0;
  holders = 0;
  queue = Promise.resolve();
}
