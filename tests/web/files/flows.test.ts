// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { setToastHook } from "../../../web/src/app/hooks";
import { activate, createDocument, newFile, resolveDoc } from "../../../web/src/documents/document-app";
import { isDirty } from "../../../web/src/documents/document-record";
import {
  closeDocument,
  confirmCloseAll,
  confirmCloseDoc,
  doOpenFile,
  openBytes,
  openPath,
  persist,
  persistDoc,
  quitApp,
  reopenWithEncoding,
  saveAll,
  saveDocument,
} from "../../../web/src/files";
import { closeDialog } from "../../../web/src/shell/modal";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";
import { clearLog, logEntries } from "../../../web/src/shell/log";
import { DENIED, MISSING, answerDialog, makeHost, mountDialogHost, openDialog, settle, type TestHost } from "./fixture";

let host: TestHost;
let toasts: unknown[][];

beforeEach(() => {
  setUiLanguage("en");
  mountDialogHost();
  clearLog();
  host = makeHost();
  toasts = [];
  setToastHook((key, params) => toasts.push(params ? [key, params] : [key]));
});

afterEach(() => {
  closeDialog();
  setToastHook(null);
});

const bytes = (...values: number[]) => Uint8Array.from(values);
const utf8 = (text: string) => new TextEncoder().encode(text);
const docs = () => host.state.docs.map((d) => ({ name: d.name, path: d.path, text: d.text }));
const errors = () => logEntries().filter((e) => e.level === "error");

/** Opens a file put on the fake disk and answers its document. */
async function opened(path: string, content: Uint8Array | string) {
  host.platform.put(path, content);
  await openPath(host, path);
  return resolveDoc(host);
}

describe("opening", () => {
  test.for([
    {
      name: "CRLF Markdown",
      path: "/d/notes.md",
      content: utf8("# A\r\nb\r\n"),
      expected: { name: "notes.md", mode: "markdown", viewMode: "split", auto: false, encoding: "utf-8", eol: "crlf", text: "# A\nb\n", lossy: false },
    },
    {
      name: "an extension-less file judged by its text",
      path: "/d/README",
      content: utf8("- item\n"),
      expected: { name: "README", mode: "markdown", viewMode: "split", auto: true, encoding: "utf-8", eol: "lf", text: "- item\n", lossy: false },
    },
    {
      name: "GB18030 plain text",
      path: "/d/gbk.txt",
      content: bytes(0xc4, 0xe3, 0xba, 0xc3),
      expected: { name: "gbk.txt", mode: "plain", viewMode: "edit", auto: false, encoding: "gb18030", eol: "lf", text: "你好", lossy: false },
    },
    {
      name: "UTF-16 BE with a lone CR",
      path: "/d/be.txt",
      content: bytes(0xfe, 0xff, 0, 0x61, 0, 0x0d, 0, 0x62),
      expected: { name: "be.txt", mode: "plain", viewMode: "edit", auto: false, encoding: "utf-16be", eol: "lf", text: "a\nb", lossy: false },
    },
    {
      name: "a UTF-8 BOM file with a malformed byte",
      path: "/d/broken.txt",
      content: bytes(0xef, 0xbb, 0xbf, 0x61, 0xff),
      expected: { name: "broken.txt", mode: "plain", viewMode: "edit", auto: false, encoding: "utf-8-bom", eol: "lf", text: "a\ufffd", lossy: "malformed" },
    },
    {
      name: "a correctly encoded U+FFFD",
      path: "/d/fffd.txt",
      content: utf8("a\ufffd"),
      expected: { name: "fffd.txt", mode: "plain", viewMode: "edit", auto: false, encoding: "utf-8", eol: "lf", text: "a\ufffd", lossy: false },
    },
    {
      name: "GB18030 that a save would write differently",
      path: "/d/euro.txt",
      content: bytes(0x80, 0xa3, 0xa0),
      expected: { name: "euro.txt", mode: "plain", viewMode: "edit", auto: false, encoding: "gb18030", eol: "lf", text: "\u20ac\u3000", lossy: "changed" },
    },
  ])("$name opens as a new, unmodified, active tab", async ({ path, content, expected }) => {
    const doc = await opened(path, content);
    expect(doc).toMatchObject({ ...expected, path, savedText: expected.text });
    expect(host.editor!.value).toBe(expected.text);
    const enc = expected.encoding === "gb18030" ? "GB18030" : "UTF-8 BOM";
    const toast =
      expected.lossy === "malformed" ? ["msg.openedLossy", { name: expected.name, enc }]
      : expected.lossy === "changed" ? ["msg.openedChanged", { name: expected.name, enc }]
      : ["msg.opened", { name: expected.name }];
    expect(toasts).toEqual([toast]);
  });

  test.for([
    { name: "a missing file", path: "/d/gone.md", refusal: null, toast: null },
    {
      name: "a file over the read limit",
      path: "/d/huge.txt",
      refusal: "File too large: 400000000 bytes, the limit is 335544320 bytes (os error 27)",
      toast: ["msg.fileTooLarge", { size: "381.5", limit: "320" }],
    },
    {
      name: "a name that is not UTF-8",
      path: "/d/caf\ufffd.txt",
      refusal: "File name is not valid UTF-8: /d/caf\\xE9.txt (os error 84)",
      toast: ["msg.pathNotUtf8", { path: "/d/caf\\xE9.txt" }],
    },
  ])("$name shows the refusal in the interface language and opens nothing", async ({ path, refusal, toast }) => {
    if (refusal) host.platform.refusedReads.set(path, refusal);
    await openPath(host, path);
    expect(docs()).toEqual([]);
    expect(toasts).toEqual([toast ?? [MISSING]]);
    // The run log keeps the native text itself.
    expect(errors().map((e) => e.detail)).toEqual([`${path}: ${refusal ?? MISSING}`]);
  });

  test("an already open, unmodified file is read again and activated", async () => {
    const doc = await opened("/d/a.md", "old\n");
    doc.viewMode = "edit";
    newFile(host);
    host.platform.put("/d/a.md", bytes(0xff, 0xfe, 0x6e, 0, 0x0d, 0, 0x0a, 0));
    toasts = [];
    await openPath(host, "/d/a.md");
    expect(host.state.docs).toHaveLength(2);
    expect(resolveDoc(host)).toBe(doc);
    expect(doc).toMatchObject({ text: "n\n", savedText: "n\n", encoding: "utf-16le", eol: "crlf", viewMode: "split" });
    expect(host.editor!.value).toBe("n\n");
    expect(toasts).toEqual([]);
  });

  test("an already open, modified file is only activated", async () => {
    const doc = await opened("/d/a.md", "old");
    doc.text = "edited";
    newFile(host);
    host.platform.put("/d/a.md", "new on disk");
    await openPath(host, "/d/a.md");
    expect(host.state.docs).toHaveLength(2);
    expect(resolveDoc(host)).toBe(doc);
    expect(doc).toMatchObject({ text: "edited", savedText: "old" });
  });

  test("two forms of one path open two tabs; two opens of one path at once give one", async () => {
    host.platform.put("/d/a.md", "x");
    host.platform.put("/d//a.md", "x");
    await Promise.all([openPath(host, "/d/a.md"), openPath(host, "/d/a.md")]);
    await openPath(host, "/d//a.md");
    expect(docs().map((d) => d.path)).toEqual(["/d/a.md", "/d//a.md"]);
  });

  test("bytes with %PDF in their first 1024 go to the PDF import; later or without an importer they are text", async () => {
    const imported: string[] = [];
    host.importPdfBytes = (file) => void imported.push(file.name);
    const atEnd = (at: number) => {
      const b = new Uint8Array(at + 4).fill(0x20);
      b.set(utf8("%PDF"), at);
      return b;
    };
    await openBytes(host, { path: "/d/x.txt", name: "x.txt" }, utf8("junk before %PDF-1.7\n..."));
    await openBytes(host, { path: "/d/1021.txt", name: "1021.txt" }, atEnd(1021));
    await openBytes(host, { path: "/d/last.txt", name: "last.txt" }, atEnd(1023));
    await openBytes(host, { path: "/d/late.txt", name: "late.txt" }, atEnd(1024));
    expect(imported).toEqual(["x.txt", "1021.txt", "last.txt"]);
    expect(docs().map((d) => d.name)).toEqual(["late.txt"]);
    await openBytes(host, { path: "/d/x.txt", name: "x.txt" }, utf8("%PDF"), { asText: true });
    delete host.importPdfBytes;
    await openBytes(host, { path: "/d/y.txt", name: "y.txt" }, utf8("%PDF-1.7"));
    expect(docs().map((d) => d.name)).toEqual(["late.txt", "x.txt", "y.txt"]);
  });

  test("the open dialog: cancelled opens nothing, a chosen file opens", async () => {
    await doOpenFile(host, "text");
    expect(docs()).toEqual([]);
    host.platform.put("/d/pick.txt", "picked");
    host.platform.openAnswer = "/d/pick.txt";
    await doOpenFile(host, "pdf");
    expect(host.platform.log).toContain("open dialog pdf");
    expect(docs()).toEqual([{ name: "pick.txt", path: "/d/pick.txt", text: "picked" }]);
  });
});

describe("saving", () => {
  test("a new document goes through the save dialog with its proposed name", async () => {
    const id = createDocument(host, { text: "# T" });
    host.platform.saveAnswer = "/d/chosen.md";
    expect(await persist(host, false)).toBe(true);
    expect(host.platform.proposed).toEqual(["Untitled.md"]);
    expect(host.platform.text("/d/chosen.md")).toBe("# T");
    expect(resolveDoc(host, id)).toMatchObject({ name: "chosen.md", path: "/d/chosen.md", savedText: "# T", auto: false });
    expect(toasts).toEqual([["msg.saved"]]);
  });

  test.for([
    { name: "a Markdown document", start: { name: "a.md", text: "# T" }, extension: "md" },
    { name: "a plain-text document", start: { name: "b.txt", text: "t" }, extension: "txt" },
    { name: "an extension-less document judged plain", start: { name: "notes", text: "words" }, extension: "txt" },
  ])("the save dialog adds the extension of $name to a bare name", async ({ start, extension }) => {
    createDocument(host, start);
    host.platform.saveAnswer = "/d/x";
    await persist(host, true);
    expect(host.platform.defaultExtensions).toEqual([extension]);
  });

  test("a document with a path is written in place, in its encoding and line ending", async () => {
    const doc = await opened("/d/a.txt", bytes(0xff, 0xfe, 0x61, 0, 0x0d, 0, 0x0a, 0));
    host.editor!.insertAtEnd("b");
    expect(await persist(host, false)).toBe(true);
    expect(host.platform.log).not.toContain("save dialog");
    expect([...host.platform.disk.get("/d/a.txt")!]).toEqual([0xff, 0xfe, 0x61, 0, 0x0d, 0, 0x0a, 0, 0x62, 0]);
    expect(isDirty(doc)).toBe(false);
  });

  test("a cancelled dialog changes nothing and says nothing", async () => {
    const id = createDocument(host, { name: "n", text: "t" });
    expect(await persist(host, true)).toBe(false);
    expect(resolveDoc(host, id)).toMatchObject({ path: null, name: "n", savedText: "" });
    expect(toasts).toEqual([]);
  });

  test("a failed write keeps the document modified and the file as it was, and reports", async () => {
    const doc = await opened("/d/ro.md", "on disk");
    host.platform.readOnly.add("/d/ro.md");
    host.editor!.insertAtEnd(" and more");
    toasts = [];
    expect(await persist(host, false)).toBe(false);
    expect(isDirty(doc)).toBe(true);
    expect(host.platform.text("/d/ro.md")).toBe("on disk");
    expect(toasts).toEqual([[DENIED]]);
    expect(errors().map((e) => e.detail)).toEqual([`/d/ro.md: ${DENIED}`]);
  });

  test.for([
    { name: "an extension-less plain document saved as .md", start: { name: "notes", text: "words" }, target: "/d/notes.md", expected: { mode: "markdown", viewMode: "split", auto: false } },
    { name: "a Markdown document saved as .txt", start: { name: "a.md", text: "# T" }, target: "/d/a.txt", expected: { mode: "plain", viewMode: "edit", auto: false } },
    { name: "an auto document saved without an extension", start: { text: "- x" }, target: "/d/NOTES", expected: { mode: "markdown", viewMode: "split", auto: true } },
  ])("$name takes its mode from the new name", async ({ start, target, expected }) => {
    const id = createDocument(host, start);
    host.platform.saveAnswer = target;
    await persist(host, true);
    expect(resolveDoc(host, id)).toMatchObject(expected);
    expect(host.editor!.languages.at(-1)![0]).toBe(expected.mode);
  });

  test("GB18030 names what it could not write, and the save still counts", async () => {
    const doc = await opened("/d/g.txt", bytes(0xc4, 0xe3));
    host.editor!.insertAtEnd("\ue5e5\ufffd\ue5e5");
    toasts = [];
    expect(await persist(host, false)).toBe(true);
    expect([...host.platform.disk.get("/d/g.txt")!]).toEqual([0xc4, 0xe3, 0x3f, 0x3f, 0x3f]);
    expect(toasts).toEqual([["msg.unmappable", { enc: "GB18030", chars: "\ue5e5 \ufffd" }]]);
    expect(isDirty(doc)).toBe(false);
  });

  test("text typed while the save is under way keeps the document modified", async () => {
    const doc = await opened("/d/a.md", "a");
    host.editor!.insertAtEnd("b");
    const saving = persist(host, false);
    host.editor!.insertAtEnd("c");
    expect(await saving).toBe(true);
    expect(host.platform.text("/d/a.md")).toBe("ab");
    expect(doc).toMatchObject({ savedText: "ab", text: "abc" });
  });

  test("without an active document it says so", async () => {
    expect(await persist(host, false)).toBe(false);
    expect(toasts).toEqual([["msg.noDoc"]]);
  });

  test.for([
    {
      name: "bytes that UTF-8 BOM cannot decode",
      content: [0xef, 0xbb, 0xbf, 0x61, 0xff],
      prompt: "l.txt was read with bytes that are not valid UTF-8 BOM; they show as � and saving writes U+FFFD (�) in their place",
      written: [0xef, 0xbb, 0xbf, 0x61, 0xef, 0xbf, 0xbd],
    },
    {
      name: "bytes that GB18030 cannot decode",
      content: [0x61, 0xff],
      prompt: "l.txt was read with bytes that are not valid GB18030; they show as � and saving writes ? in their place",
      written: [0x61, 0x3f],
    },
    {
      name: "GB18030 bytes that a save writes in another form",
      content: [0x80, 0x84, 0x31, 0xa4, 0x37],
      prompt: "l.txt holds bytes that GB18030 reads but writes in another form",
      written: [0xa2, 0xe3, 0x3f],
    },
  ])("a file with $name is written only after the user agreed to what it writes", async ({ content, prompt, written }) => {
    const doc = await opened("/d/l.txt", bytes(...content));
    expect(await persistDoc(host, doc, false, true)).toBe(false);
    const refused = persist(host, false);
    const shown = await answerDialog("Cancel");
    expect(shown.message.startsWith(prompt)).toBe(true);
    expect(await refused).toBe(false);
    expect([...host.platform.disk.get("/d/l.txt")!]).toEqual(content);
    const agreed = persist(host, false);
    await answerDialog("Save");
    expect(await agreed).toBe(true);
    expect([...host.platform.disk.get("/d/l.txt")!]).toEqual(written);
    expect(doc.lossy).toBe(false);
  });

  test("no silent save writes a file that a save would change, and each says why", async () => {
    const doc = await opened("/d/euro.txt", bytes(0x61, 0x80));
    await expect(saveDocument(host, doc.id)).rejects.toThrow(
      "Document was read from bytes that its encoding writes differently; save it once from the app to confirm changing them",
    );
    doc.text += "+";
    toasts = [];
    saveAll(host);
    for (let i = 0; i < 10; i++) await settle();
    expect(await quitApp(host)).toBe(false);
    expect(toasts).toEqual([
      ["msg.changedKept", { name: "euro.txt", enc: "GB18030" }],
      ["msg.quitChanged", { name: "euro.txt", enc: "GB18030" }],
    ]);
    expect([...host.platform.disk.get("/d/euro.txt")!]).toEqual([0x61, 0x80]);
    expect(host.platform.log.filter((l) => l.startsWith("write"))).toEqual([]);
  });

  test("reading the file again, by opening it or reopening it, checks its bytes again", async () => {
    const doc = await opened("/d/r.txt", "plain");
    expect(doc.lossy).toBe(false);
    host.platform.put("/d/r.txt", bytes(0xa3, 0xa0));
    await openPath(host, "/d/r.txt");
    expect(doc).toMatchObject({ text: "\u3000", encoding: "gb18030", lossy: "changed" });
    host.platform.put("/d/r.txt", "plain again");
    await openPath(host, "/d/r.txt");
    expect(doc).toMatchObject({ encoding: "utf-8", lossy: false });
    host.platform.put("/d/r.txt", bytes(0x61, 0x80));
    toasts = [];
    await reopenWithEncoding(host, "gb18030");
    expect(doc).toMatchObject({ text: "a\u20ac", encoding: "gb18030", lossy: "changed" });
    expect(toasts).toEqual([["msg.openedChanged", { name: "r.txt", enc: "GB18030" }]]);
  });

  test("saveDocument refuses a document without a path or one that needs consent", async () => {
    createDocument(host, { text: "x" });
    await expect(saveDocument(host)).rejects.toThrow(
      "Document has no path yet; save it once from the app before calling save_document",
    );
    const lossy = await opened("/d/l.txt", bytes(0xff));
    await expect(saveDocument(host, lossy.id)).rejects.toThrow(/cannot decode; save it once from the app/);
    const fine = await opened("/d/f.txt", "f");
    host.editor!.insertAtEnd("!");
    expect(await saveDocument(host, fine.id)).toBe(true);
    expect(host.platform.text("/d/f.txt")).toBe("f!");
    expect(openDialog()).toBeNull();
  });

  test("saveAll writes the modified documents that have a path and names the first that failed", async () => {
    const ok = await opened("/d/ok.md", "1");
    const ro = await opened("/d/ro.md", "2");
    const lossy = await opened("/d/l.txt", bytes(0xff));
    const clean = await opened("/d/clean.md", "4");
    createDocument(host, { text: "untitled" });
    for (const doc of [ok, ro, lossy]) doc.text += "+";
    host.platform.readOnly.add("/d/ro.md");
    host.platform.log.length = 0;
    toasts = [];
    saveAll(host);
    for (let i = 0; i < 10; i++) await settle();
    expect(host.platform.log).toEqual(["write /d/ok.md", "write /d/ro.md"]);
    expect([isDirty(ok), isDirty(ro), isDirty(lossy), isDirty(clean)]).toEqual([false, true, true, false]);
    expect(toasts).toEqual([
      ["msg.saveFailed", { name: "ro.md" }],
      ["msg.lossyKept", { name: "l.txt", enc: "GB18030" }],
    ]);
  });
});

describe("closing", () => {
  async function twoTabs() {
    const first = await opened("/d/first.md", "1");
    const second = await opened("/d/second.md", "2");
    return { first, second };
  }

  test("an unmodified tab closes without asking and its neighbour takes its place", async () => {
    const { first, second } = await twoTabs();
    const third = await opened("/d/third.md", "3");
    activate(host, second.id);
    await confirmCloseDoc(host, second.id);
    expect(openDialog()).toBeNull();
    expect(host.state.docs.map((d) => d.id)).toEqual([first.id, third.id]);
    expect(host.state.activeId).toBe(third.id);
    await confirmCloseDoc(host, third.id);
    expect(host.state.activeId).toBe(first.id);
    expect(host.editor!.value).toBe("1");
  });

  test.for([
    { choice: "Cancel", tabs: 2, written: "2" },
    { choice: "Don’t Save", tabs: 1, written: "2" },
    { choice: "Save", tabs: 1, written: "2 edited" },
  ])("a modified tab asks first: $choice", async ({ choice, tabs, written }) => {
    const { second } = await twoTabs();
    second.text = "2 edited";
    const closing = confirmCloseDoc(host, second.id);
    const shown = await answerDialog(choice);
    await closing;
    expect(shown).toEqual({ title: "Close", message: "second.md has unsaved changes." });
    expect(host.state.docs).toHaveLength(tabs);
    expect(host.platform.text("/d/second.md")).toBe(written);
  });

  test("saving an untitled tab on close keeps it when the save dialog is cancelled", async () => {
    newFile(host);
    const id = createDocument(host, { text: "keep me" });
    const closing = confirmCloseDoc(host, id);
    await answerDialog("Save");
    await closing;
    expect(host.platform.proposed).toEqual(["Untitled.md"]);
    expect(resolveDoc(host, id).text).toBe("keep me");
  });

  test("with auto-save on a modified tab with a file is saved without asking; a failed save keeps it", async () => {
    host.state.autoSave = true;
    const { first, second } = await twoTabs();
    second.text = "saved on close";
    await confirmCloseDoc(host, second.id);
    expect(openDialog()).toBeNull();
    expect(host.platform.text("/d/second.md")).toBe("saved on close");
    first.text = "fails";
    host.platform.readOnly.add("/d/first.md");
    await confirmCloseDoc(host, first.id);
    expect(host.state.docs).toEqual([first]);
  });

  test("with auto-save on a lossy tab still asks", async () => {
    host.state.autoSave = true;
    const doc = await opened("/d/l.txt", bytes(0xff));
    doc.text = "x";
    const closing = confirmCloseDoc(host, doc.id);
    await answerDialog("Cancel");
    await closing;
    expect(host.platform.log).not.toContain("write /d/l.txt");
    expect(host.state.docs).toEqual([doc]);
  });

  test.for([
    { closeToTray: true, tray: true, hidden: 1, closed: 0 },
    { closeToTray: false, tray: true, hidden: 0, closed: 1 },
    // Hidden without a tray icon, the window could never come back.
    { closeToTray: true, tray: false, hidden: 0, closed: 1 },
  ])("closing the last tab by hand (close-to-tray $closeToTray, tray $tray) hides or quits", async ({ closeToTray, tray, hidden, closed }) => {
    host.state.closeToTray = closeToTray;
    host.platform.canHide = tray;
    const doc = await opened("/d/only.md", "x");
    await confirmCloseDoc(host, doc.id);
    expect({ hidden: host.platform.hidden, closed: host.platform.closed }).toEqual({ hidden, closed });
    expect(host.state.activeId).toBe(0);
    expect(host.editor!.value).toBe("");
  });

  test("closeDocument refuses modified tabs unless forced and never ends the program", async () => {
    host.state.closeToTray = false;
    const doc = await opened("/d/only.md", "x");
    doc.text = "y";
    expect(await closeDocument(host, 99, true)).toBe(false);
    expect(await closeDocument(host, doc.id, false)).toBe(false);
    expect(await closeDocument(host, doc.id, true)).toBe(true);
    expect(host.state.docs).toEqual([]);
    expect(host.platform.closed).toBe(0);
  });

  test("close all asks once when something is modified, and never saves", async () => {
    host.state.closeToTray = false;
    const { first, second } = await twoTabs();
    await confirmCloseAll(host);
    expect(host.state.docs).toEqual([]);
    expect(host.platform.closed).toBe(1);

    host.state.docs.push(first, second);
    host.state.activeId = first.id;
    first.text = "a";
    second.text = "b";
    const cancelled = confirmCloseAll(host);
    expect((await answerDialog("Cancel")).message).toBe("There are unsaved documents. Close all anyway?");
    await cancelled;
    expect(host.state.docs).toHaveLength(2);
    const confirmed = confirmCloseAll(host);
    await answerDialog("OK");
    await confirmed;
    expect(host.state.docs).toEqual([]);
    expect([host.platform.text("/d/first.md"), host.platform.text("/d/second.md")]).toEqual(["1", "2"]);
  });
});

describe("quitting", () => {
  test("modified documents with a file are saved quietly, without a dialog", async () => {
    const doc = await opened("/d/a.md", "a");
    doc.text = "a+";
    createDocument(host, { text: "" });
    toasts = [];
    expect(await quitApp(host)).toBe(true);
    expect(host.platform.text("/d/a.md")).toBe("a+");
    expect(host.platform.closed).toBe(1);
    expect(toasts).toEqual([]);
    expect(openDialog()).toBeNull();
  });

  test("a modified untitled document stops every quit, and the native side is told", async () => {
    const doc = await opened("/d/a.md", "a");
    doc.text = "a+";
    createDocument(host, { name: "草稿", text: "only here" });
    toasts = [];
    expect(await quitApp(host)).toBe(false);
    expect(host.platform.closed).toBe(0);
    expect(host.platform.cancelled).toBe(1);
    expect(host.platform.text("/d/a.md")).toBe("a+");
    expect(toasts).toEqual([["msg.quitUnsaved", { name: "草稿" }]]);
    expect(openDialog()).toBeNull();
    // Asked again (the tray, a signal): the same answer, the text still there.
    expect(await quitApp(host)).toBe(false);
    expect(host.platform.closed).toBe(0);
    expect(host.state.docs.map((d) => d.text)).toEqual(["a+", "only here"]);
  });

  test("quit requests that arrive together run one quit", async () => {
    const doc = await opened("/d/a.md", "a");
    doc.text = "a+";
    host.platform.log.length = 0;
    const answers = await Promise.all([quitApp(host), quitApp(host), quitApp(host)]);
    expect(answers).toEqual([true, true, true]);
    expect(host.platform.log.filter((l) => l.startsWith("write"))).toEqual(["write /d/a.md"]);
    expect(host.platform.closed).toBe(1);
  });

  test("a failing save stops a quit from the page and says why", async () => {
    const ok = await opened("/d/ok.md", "1");
    const ro = await opened("/d/ro.md", "2");
    ok.text = "1+";
    ro.text = "2+";
    host.platform.readOnly.add("/d/ro.md");
    toasts = [];
    expect(await quitApp(host)).toBe(false);
    expect(host.platform.closed).toBe(0);
    expect(host.platform.cancelled).toBe(1);
    expect([isDirty(ok), isDirty(ro)]).toEqual([false, true]);
    expect(toasts).toEqual([[DENIED], ["msg.quitSaveFailed", { name: "ro.md" }]]);
  });

  test("a modified lossy document stops every quit and is never written", async () => {
    const doc = await opened("/d/l.txt", bytes(0x61, 0xff));
    doc.text = "changed";
    toasts = [];
    expect(await quitApp(host)).toBe(false);
    expect(toasts).toEqual([["msg.quitLossy", { name: "l.txt", enc: "GB18030" }]]);
    expect(host.platform.cancelled).toBe(1);
    expect([...host.platform.disk.get("/d/l.txt")!]).toEqual([0x61, 0xff]);
    expect(host.platform.closed).toBe(0);
  });

  test("an unmodified lossy document does not hold up the quit", async () => {
    await opened("/d/l.txt", bytes(0xff));
    expect(await quitApp(host)).toBe(true);
  });
});

describe("reopening in another encoding", () => {
  test("decodes the file as asked, without detection, and saves in that encoding", async () => {
    const doc = await opened("/d/abcd.txt", "abcd");
    toasts = [];
    await reopenWithEncoding(host, "utf-8-bom");
    expect(doc).toMatchObject({ encoding: "utf-8-bom", text: "abcd", savedText: "abcd" });
    expect(toasts).toEqual([["msg.reopened", { name: "abcd.txt", enc: "UTF-8 BOM" }]]);
    await persist(host, false);
    expect([...host.platform.disk.get("/d/abcd.txt")!]).toEqual([0xef, 0xbb, 0xbf, 0x61, 0x62, 0x63, 0x64]);
  });

  test("a modified document asks first; cancelling leaves it untouched", async () => {
    const doc = await opened("/d/g.txt", bytes(0xc4, 0xe3, 0x0d, 0x0a));
    expect(doc.encoding).toBe("gb18030");
    doc.text = "edited";
    const cancelled = reopenWithEncoding(host, "utf-8");
    expect(await answerDialog("Cancel")).toEqual({ title: "UTF-8", message: "g.txt has unsaved changes; reopening discards them. Continue?" });
    await cancelled;
    expect(doc).toMatchObject({ text: "edited", encoding: "gb18030" });
    const confirmed = reopenWithEncoding(host, "utf-8");
    await answerDialog("OK");
    await confirmed;
    expect(doc).toMatchObject({ text: "\ufffd\ufffd\n", encoding: "utf-8", eol: "crlf", lossy: "malformed" });
    expect(isDirty(doc)).toBe(false);
    expect(host.editor!.value).toBe("\ufffd\ufffd\n");
  });

  test("a read failure shows the native text and keeps the document", async () => {
    const doc = await opened("/d/a.txt", "a");
    host.platform.disk.delete("/d/a.txt");
    toasts = [];
    await reopenWithEncoding(host, "utf-16le");
    expect(toasts).toEqual([[MISSING]]);
    expect(doc).toMatchObject({ text: "a", encoding: "utf-8" });
  });

  test("an untitled document has nothing to reopen", async () => {
    createDocument(host, { text: "t" });
    await reopenWithEncoding(host, "gb18030");
    expect(host.platform.log).toEqual([]);
  });
});
