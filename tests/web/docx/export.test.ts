// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { App, setToastHook } from "../../../web/src/app";
import { createDocument, resolveDoc } from "../../../web/src/documents/document-app";
import { DOCX_MIME, docxSaveName, docxTitle, exportDocx, type DocxHost } from "../../../web/src/docx";
import type { SaveOptions } from "../../../web/src/platform";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";
import { installShell, mountShell } from "../app/fixture";
import { DENIED, makeHost, type TestHost } from "../files/fixture";
import { bodyParagraphs, unpack } from "./fixture";
import { parseXml } from "./xml";

let toasts: unknown[][];

beforeEach(() => {
  setUiLanguage("en");
  toasts = [];
  setToastHook((key, params) => toasts.push(params ? [key, params] : [key]));
});

afterEach(() => {
  setToastHook(null);
  vi.restoreAllMocks();
});

describe("exportDocx", () => {
  let host: TestHost & DocxHost;
  let options: SaveOptions[];

  beforeEach(() => {
    host = makeHost() as TestHost & DocxHost;
    options = [];
    const save = host.platform.saveFile.bind(host.platform);
    host.platform.saveFile = (doc, bytes, o = {}) => {
      options.push(o);
      return save(doc, bytes, o);
    };
  });

  const written = (path: string) => unpack(host.platform.disk.get(path)!);

  test.for([
    { name: "notes.md", title: "notes", proposed: "notes.docx" },
    { name: ".md", title: ".md", proposed: ".md.docx" },
    { name: "a.tar.gz", title: "a.tar", proposed: "a.tar.docx" },
    { name: "ends with dot.", title: "ends with dot.", proposed: "ends with dot..docx" },
    { name: "Q1/Q2: plan?", title: "Q1/Q2: plan?", proposed: "Q1_Q2_ plan_.docx" },
    { name: "", title: "Untitled", proposed: "Untitled.docx" },
  ])("the name $name gives the title $title and proposes $proposed", ({ name, title, proposed }) => {
    expect(docxTitle(name)).toBe(title);
    expect(docxSaveName(docxTitle(name))).toBe(proposed);
  });

  test("saves through the Word filter with the title, and the document stays as it was", async () => {
    const id = createDocument(host, { name: "R&D notes.md", text: "# Plan\n\n- a\n" });
    host.platform.saveAnswer = "/out/plan.docx";
    expect(await exportDocx(host, id)).toEqual({ path: "/out/plan.docx", warnings: [] });
    expect(options).toEqual([{ name: "R&D notes.docx", description: "Word", extensions: ["docx"], mime: DOCX_MIME }]);
    expect(toasts).toEqual([["msg.docxSaved", { path: "/out/plan.docx" }]]);
    expect(written("/out/plan.docx")["docProps/core.xml"]).toContain("<dc:title>R&amp;D notes</dc:title>");
    expect(resolveDoc(host, id)).toMatchObject({ name: "R&D notes.md", path: null, savedText: "" });
  });

  test("images are counted in the warnings and the toast", async () => {
    createDocument(host, { name: "i.md", text: "![a](a.png) ![b](b.png)" });
    host.platform.saveAnswer = "/out/i.docx";
    expect(await exportDocx(host)).toEqual({ path: "/out/i.docx", warnings: ["a", "b"] });
    expect(toasts).toEqual([["msg.docxSavedWarn", { path: "/out/i.docx", count: "2" }]]);
  });

  test.for([
    { breaks: true, expected: "one\ntwo" },
    { breaks: false, expected: "one two" },
  ])("Markdown follows the line-break setting ($breaks)", async ({ breaks, expected }) => {
    host.state.previewBreaks = breaks;
    createDocument(host, { name: "b.md", text: "one\ntwo" });
    host.platform.saveAnswer = "/out/b.docx";
    await exportDocx(host);
    expect(bodyParagraphs(parseXml(written("/out/b.docx")["word/document.xml"]))[0].text).toBe(expected);
  });

  test("a plain document is one paragraph per line, Markdown syntax and all", async () => {
    createDocument(host, { name: "p.txt", text: "# not a heading\n\n**x**" });
    host.platform.saveAnswer = "/out/p.docx";
    await exportDocx(host);
    const paragraphs = bodyParagraphs(parseXml(written("/out/p.docx")["word/document.xml"]));
    expect(paragraphs.map((p) => [p.style, p.text])).toEqual([[null, "# not a heading"], [null, ""], [null, "**x**"]]);
  });

  test("a cancelled dialog answers null without a toast", async () => {
    createDocument(host, { name: "c.md", text: "x" });
    expect(await exportDocx(host)).toBeNull();
    expect(toasts).toEqual([]);
  });

  test.for([
    { name: "a failed write", id: null, answer: "/ro/x.docx", reason: DENIED },
    { name: "an unknown id", id: 99, answer: "/out/x.docx", reason: "No document with id 99" },
  ])("$name: the failure toast and the console line, no file", async ({ id, answer, reason }) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    createDocument(host, { name: "f.md", text: "x" });
    host.platform.readOnly.add("/ro/x.docx");
    host.platform.saveAnswer = answer;
    expect(await exportDocx(host, id)).toBeNull();
    expect(toasts).toEqual([["msg.docxFailed", { reason }]]);
    expect(warn.mock.calls[0][0]).toBe("[quillbook] 导出 Word 失败");
    expect([...host.platform.disk.keys()]).toEqual([]);
  });

  test("a platform that cannot save says so", async () => {
    createDocument(host, { name: "u.md", text: "x" });
    (host.platform as { saveFile?: unknown }).saveFile = undefined;
    expect(await exportDocx(host)).toBeNull();
    expect(toasts).toEqual([["msg.exportUnavailable"]]);
  });
});

describe("the App", () => {
  beforeEach(() => {
    localStorage.clear();
    mountShell();
  });
  afterEach(() => {
    delete window.__QB_SHELL__;
  });

  test("export_docx opens the Word save dialog and answers the path and the warnings", async () => {
    const shell = installShell();
    shell.saveAnswer = "/home/u/notes.docx";
    const app = new App();
    const id = app.createDocument({ name: "notes.md", text: "# N\n\n![pic](p.png)" });
    expect(await app.invokeAction("export_docx", { id })).toEqual({
      saved: true,
      path: "/home/u/notes.docx",
      warnings: ["pic"],
    });
    expect(shell.dialogCalls).toEqual([
      { kind: "save", options: { filters: [{ name: "Word", extensions: ["docx"] }], defaultPath: "notes.docx" } },
    ]);
    const data = shell.argsOf("write_file_bytes") as { path: string; data: Uint8Array };
    expect(data.path).toBe("/home/u/notes.docx");
    expect(Array.from(data.data.slice(0, 4))).toEqual([0x50, 0x4b, 0x03, 0x04]); // "PK\3\4"
    shell.saveAnswer = null;
    expect(await app.invokeAction("export_docx", { id })).toEqual({ saved: false });
  });
});
