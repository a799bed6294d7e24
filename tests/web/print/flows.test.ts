// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setToastHook } from "../../../web/src/app/hooks";
import type { Document } from "../../../web/src/app/types";
import type { Platform, PrintOutcome } from "../../../web/src/platform";
import {
  exportPdf,
  EXPORT_FAILED_WARNING,
  layOutForPrintEvent,
  printViaBestRoute,
  proposedPdfName,
  resetPrintFlows,
  type PrintFlowHost,
} from "../../../web/src/print/flows";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";

function doc(id: number, name: string, text: string): Document {
  return {
    id, name, path: null, mode: "markdown", encoding: "utf-8", eol: "lf", text, savedText: "",
    viewMode: "split", auto: false, lossy: false,
  } as unknown as Document;
}

/** A deferred answer, settled by the test. */
function later<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

type Answer<T> = T | Error;
const settle = <T>(answer: Answer<T>): Promise<T> => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer));

class FakePlatform implements Platform {
  readonly kind = "fake";
  readonly calls: string[] = [];
  savePdfAnswer: Answer<string | null> = null;
  dialogAnswer: Answer<PrintOutcome | null> = null;
  printPdfAnswer: Answer<string | null> = null;
  savePdfAsAnswer: Answer<string | null> | Promise<string | null> = null;
  /** What the print container held when each native step ran. */
  readonly printed: string[] = [];

  private hostText(): string {
    return document.getElementById("print-host")?.textContent ?? "";
  }

  print(): void {
    this.calls.push("print");
  }
  savePdf(): Promise<string | null> {
    this.calls.push("savePdf");
    this.printed.push(this.hostText());
    return settle(this.savePdfAnswer);
  }
  printPdfDialog(path: string, pages?: number[] | null): Promise<PrintOutcome | null> {
    this.calls.push(`dialog ${path} ${JSON.stringify(pages)}`);
    return settle(this.dialogAnswer);
  }
  printPdf(): Promise<string | null> {
    this.calls.push("printPdf");
    this.printed.push(this.hostText());
    return settle(this.printPdfAnswer);
  }
  savePdfAs(suggested: string): Promise<string | null> {
    this.calls.push(`savePdfAs ${suggested}`);
    const answer = this.savePdfAsAnswer;
    return answer instanceof Promise ? answer.then((v) => (this.printed.push(this.hostText()), v)) : (this.printed.push(this.hostText()), settle(answer));
  }
}

let platform: FakePlatform;
let app: PrintFlowHost & { docs: Document[]; activeId: number };
let toasts: unknown[];

beforeEach(() => {
  setUiLanguage("en");
  resetPrintFlows();
  document.body.innerHTML = '<div id="print-host" class="qb-print-host"></div>';
  platform = new FakePlatform();
  const docs = [doc(1, "active.md", "ACTIVE TEXT"), doc(2, "background.md", "BACKGROUND TEXT")];
  app = {
    docs,
    activeId: 1,
    state: { canPrint: true, previewBreaks: true },
    platform,
    registry: { transformHtml: (html: string) => html },
    active() {
      return this.docs.find((d) => d.id === this.activeId) ?? null;
    },
    resolveDoc(id?: number | null) {
      const found = this.docs.find((d) => d.id === (id ?? this.activeId));
      if (!found) throw new Error(`No document with id ${id}`);
      return found;
    },
  };
  toasts = [];
  setToastHook((key, params) => toasts.push(params ? [key, params] : key));
});

afterEach(() => {
  setToastHook(null);
  vi.restoreAllMocks();
});

describe("proposed PDF names", () => {
  test.for([
    { name: "notes.md", proposed: "notes.pdf" },
    { name: "archive.tar.gz", proposed: "archive.tar.pdf" },
    { name: ".md", proposed: ".md.pdf" },
    { name: "README", proposed: "README.pdf" },
    { name: "", proposed: "Untitled.pdf" },
    { name: "a/b: c?.md", proposed: "a_b_ c_.pdf" },
    { name: "报告.txt", proposed: "报告.pdf" },
  ])("$name -> $proposed", ({ name, proposed }) => {
    expect(proposedPdfName(name, "Untitled")).toBe(proposed);
  });
});

describe("the best print route", () => {
  const fail = new Error("bridge gone");
  test.for([
    { name: "printed through the dialog", save: "/o/a.pdf", dialog: "printed", viewer: null, toasts: ["msg.printed"], calls: ["savePdf", "dialog /o/a.pdf [2,3]"] },
    { name: "the dialog cancelled: nothing else", save: "/o/a.pdf", dialog: "cancelled", viewer: null, toasts: [], calls: ["savePdf", "dialog /o/a.pdf [2,3]"] },
    { name: "the dialog failed: the viewer", save: "/o/a.pdf", dialog: null, viewer: "/o/b.pdf", toasts: [["msg.pdfSaved", { path: "/o/b.pdf" }]], calls: ["savePdf", "dialog /o/a.pdf [2,3]", "printPdf"] },
    { name: "no PDF: the viewer", save: null, dialog: "printed", viewer: "/o/b.pdf", toasts: [["msg.pdfSaved", { path: "/o/b.pdf" }]], calls: ["savePdf", "printPdf"] },
    { name: "neither: the web view's print", save: null, dialog: null, viewer: null, toasts: [], calls: ["savePdf", "printPdf", "print"] },
    { name: "a throw moves on", save: fail, dialog: null, viewer: fail, toasts: [], calls: ["savePdf", "printPdf", "print"] },
    { name: "a throwing dialog moves on", save: "/o/a.pdf", dialog: fail, viewer: "/o/b.pdf", toasts: [["msg.pdfSaved", { path: "/o/b.pdf" }]], calls: ["savePdf", "dialog /o/a.pdf [2,3]", "printPdf"] },
  ] as const)("$name", async (c) => {
    platform.savePdfAnswer = c.save;
    platform.dialogAnswer = c.dialog as Answer<PrintOutcome | null>;
    platform.printPdfAnswer = c.viewer;
    await printViaBestRoute(app, [2, 3]);
    expect(platform.calls).toEqual(c.calls);
    expect(toasts).toEqual(c.toasts);
    // Each native step printed the active document's sheets.
    for (const held of platform.printed) expect(held).toContain("ACTIVE TEXT");
  });

  test("no pages asked for: the dialog gets none", async () => {
    platform.savePdfAnswer = "/o/a.pdf";
    platform.dialogAnswer = "printed";
    await printViaBestRoute(app);
    expect(platform.calls).toEqual(["savePdf", "dialog /o/a.pdf null"]);
  });
});

describe("export as PDF", () => {
  test("a background document is laid out and saved under its own name", async () => {
    platform.savePdfAsAnswer = "/home/u/background.pdf";
    await expect(exportPdf(app, 2)).resolves.toBe("/home/u/background.pdf");
    expect(platform.calls).toEqual(["savePdfAs background.pdf"]);
    expect(platform.printed).toEqual([expect.stringContaining("BACKGROUND TEXT")]);
    expect(toasts).toEqual([["msg.pdfSavedAs", { path: "/home/u/background.pdf" }]]);
  });

  test.for([
    { name: "cancelled: no toast", canPrint: true, id: 1, asAnswer: null, hasSaveAs: true, result: null, toasts: [], calls: ["savePdfAs active.pdf"] },
    { name: "unavailable", canPrint: false, id: 1, asAnswer: null, hasSaveAs: true, result: null, toasts: ["msg.exportUnavailable"], calls: [] },
    { name: "no such document: silent", canPrint: true, id: 9, asAnswer: null, hasSaveAs: true, result: null, toasts: [], calls: [] },
    { name: "without a save dialog: the output folder", canPrint: true, id: 1, asAnswer: null, hasSaveAs: false, save: "/o/q.pdf", result: "/o/q.pdf", toasts: [["msg.pdfSaved", { path: "/o/q.pdf" }]], calls: ["savePdf"] },
    { name: "without a save dialog and no PDF: the web view's print", canPrint: true, id: 1, asAnswer: null, hasSaveAs: false, save: null, result: null, toasts: [], calls: ["savePdf", "print"] },
  ])("$name", async (c) => {
    app.state.canPrint = c.canPrint;
    platform.savePdfAsAnswer = c.asAnswer;
    platform.savePdfAnswer = c.save ?? null;
    if (!c.hasSaveAs) (platform as { savePdfAs?: unknown }).savePdfAs = undefined;
    await expect(exportPdf(app, c.id)).resolves.toBe(c.result);
    expect(toasts).toEqual(c.toasts);
    expect(platform.calls).toEqual(c.calls);
  });

  test("a platform call that throws is reported, and answers null", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    platform.savePdfAsAnswer = new Error("dialog broke");
    await expect(exportPdf(app, 1)).resolves.toBeNull();
    expect(warn).toHaveBeenCalledWith(EXPORT_FAILED_WARNING, expect.any(Error));
    expect(toasts).toEqual([["msg.pdfFailed", { reason: "dialog broke" }]]);
  });
});

describe("one layout at a time", () => {
  test("the print event leaves a flow's layout alone, and lays out the active document otherwise", async () => {
    const dialog = later<string | null>();
    platform.savePdfAsAnswer = dialog.promise;
    const exporting = exportPdf(app, 2);
    await vi.waitFor(() => expect(platform.calls).toEqual(["savePdfAs background.pdf"]));
    const host = document.getElementById("print-host")!;
    layOutForPrintEvent(app);
    expect(host.textContent).toContain("BACKGROUND TEXT");
    dialog.resolve("/o/bg.pdf");
    await exporting;
    layOutForPrintEvent(app);
    expect(host.textContent).toContain("ACTIVE TEXT");
  });

  test("flows take the native step in turn, each with its own document in place", async () => {
    const first = later<string | null>();
    platform.savePdfAsAnswer = first.promise;
    const background = exportPdf(app, 2);
    await vi.waitFor(() => expect(platform.calls.length).toBe(1));
    platform.savePdfAnswer = "/o/a.pdf";
    platform.dialogAnswer = "printed";
    const printing = printViaBestRoute(app, null);
    await new Promise((r) => setTimeout(r, 10));
    // The print waits for the export's step.
    expect(platform.calls).toEqual(["savePdfAs background.pdf"]);
    first.resolve("/o/bg.pdf");
    await Promise.all([background, printing]);
    expect(platform.calls).toEqual(["savePdfAs background.pdf", "savePdf", "dialog /o/a.pdf null"]);
    expect(platform.printed[0]).toContain("BACKGROUND TEXT");
    expect(platform.printed[1]).toContain("ACTIVE TEXT");
  });
});
