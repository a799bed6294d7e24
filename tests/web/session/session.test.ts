// @vitest-environment happy-dom
// The snapshot kept in the session store, restoring it, auto-save and the quit that relies on
// both, over a fake disk and a store in memory.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setToastHook } from "../../../web/src/app/hooks";
import { createDocument, newFile, resolveDoc } from "../../../web/src/documents/document-app";
import { isDirty } from "../../../web/src/documents/document-record";
import { closeDocument, confirmCloseAll, openPath, quitApp } from "../../../web/src/files";
import {
  clearRecent,
  restoreAtStart,
  runAutoSave,
  saveSession,
  scheduleAutoSave,
  scheduleSessionSave,
  type StoredDoc,
} from "../../../web/src/session";
import { setUiLanguage } from "../../../web/src/shell/i18n/translate";
import { answerDialog, mountDialogHost } from "../files/fixture";
import { makeSessionHost, MemoryStore, type SessionTestHost } from "./fixture";

let toasts: unknown[][];

beforeEach(() => {
  setUiLanguage("en");
  mountDialogHost();
  toasts = [];
  setToastHook((key, params) => toasts.push(params ? [key, params] : [key]));
});

afterEach(() => {
  setToastHook(null);
  vi.useRealTimers();
});

async function opened(host: SessionTestHost, path: string, content: Uint8Array | number[] | string) {
  host.platform.put(path, content);
  await openPath(host, path);
  return resolveDoc(host);
}

/** The store's tabs without their keys. */
const tabs = (store: MemoryStore) => store.tabs().map(({ key: _key, ...rest }) => rest);

describe("the snapshot", () => {
  test("keeps every unsaved text, also a modified file's, with no size limit", async () => {
    const host = await makeSessionHost();
    const file = await opened(host, "/d/a.md", "# A\r\n");
    host.editor.insertAtEnd("edit");
    const big = "字".repeat(1_500_000);
    createDocument(host, { text: big });
    expect(await saveSession(host)).toBe(true);
    expect(tabs(host.store)).toEqual([
      { name: "a.md", path: "/d/a.md", mode: "markdown", encoding: "utf-8", eol: "crlf", viewMode: "split", auto: false, lossy: false, text: "# A\nedit" },
      { name: "Untitled", path: null, mode: "plain", encoding: "utf-8", eol: "lf", viewMode: "edit", auto: true, lossy: false, text: big },
    ]);
    expect(isDirty(file)).toBe(true);
    // The preference form keeps its limits: the big text is left out, the file's text too.
    const pref = JSON.parse(host.prefs.get("session")!);
    expect(pref.dropped).toBe(1);
    expect(pref.docs.map((d: { text?: string }) => d.text)).toEqual([undefined]);
  });

  test("a key in one tab rewrites only that tab; closing a tab deletes its record; nothing changed, nothing written", async () => {
    const host = await makeSessionHost();
    await opened(host, "/d/big1.txt", "a".repeat(100_000));
    const other = createDocument(host, { text: "b".repeat(100_000) });
    createDocument(host, { text: "five\nlines\nof\nsmall\ntext" });
    await saveSession(host);
    expect(host.store.writes.at(-1)!.puts).toHaveLength(3);

    host.editor.insertAtEnd("!");
    await saveSession(host);
    const change = host.store.writes.at(-1)!;
    expect(change.puts.map((d) => d.text)).toEqual(["five\nlines\nof\nsmall\ntext!"]);
    expect(change.deletes).toEqual([]);

    const writes = host.store.writes.length;
    await saveSession(host);
    expect(host.store.writes).toHaveLength(writes);

    // A caret move changes only the small order record.
    host.state.cursor = { line: 2, col: 3 };
    await saveSession(host);
    expect(host.store.writes.at(-1)).toMatchObject({ puts: [], deletes: [], meta: { cursor: { line: 2, col: 3 } } });

    await closeDocument(host, other, true);
    await saveSession(host);
    expect(host.store.writes.at(-1)!.deletes).toHaveLength(1);
    expect(host.store.tabs().map((d) => d.path ?? d.text!.slice(0, 4))).toEqual(["/d/big1.txt", "five"]);
  });

  test("writes one after the other, the later with the later text", async () => {
    const host = await makeSessionHost();
    newFile(host);
    host.editor.insertAtEnd("one");
    const first = saveSession(host);
    host.editor.insertAtEnd(" two");
    const second = saveSession(host);
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(host.store.tabs()[0]!.text).toBe("one two");
  });

  test("a delayed save waits 1,200 ms and is pending at most once", async () => {
    vi.useFakeTimers();
    const host = await makeSessionHost();
    newFile(host);
    scheduleSessionSave(host);
    scheduleSessionSave(host);
    await vi.advanceTimersByTimeAsync(1199);
    expect(host.store.writes).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.store.writes).toHaveLength(1);
  });

  test("closing the last tab stores the empty snapshot before the program quits", async () => {
    const host = await makeSessionHost();
    host.state.closeToTray = false;
    newFile(host);
    host.editor.insertAtEnd("gone");
    await saveSession(host);
    const closing = confirmCloseAll(host);
    await answerDialog("OK");
    await closing;
    expect(host.store.snapshot!.meta.order).toEqual([]);
    expect(host.store.snapshot!.docs.size).toBe(0);
    expect(JSON.parse(host.prefs.get("session")!)).toEqual({ version: 1, activeIndex: 0, dropped: 0, docs: [] });
    expect(host.platform.closed).toBe(1);
  });
});

/** A store holding `docs` in this order, the one at `active` active with `cursor`. */
function storeWith(docs: Omit<StoredDoc, "key">[], active = 0, cursor = { line: 1, col: 1 }): MemoryStore {
  const store = new MemoryStore();
  const records = docs.map((d, i) => ({ key: `old-${i}`, ...d }));
  store.snapshot = {
    meta: { version: 1, order: records.map((r) => r.key), activeKey: records[active]?.key ?? null, cursor },
    docs: new Map(records.map((r) => [r.key, r])),
  };
  return store;
}

const untitled = (text: string): Omit<StoredDoc, "key"> => ({
  name: "Untitled",
  path: null,
  mode: "plain",
  encoding: "utf-8",
  eol: "lf",
  viewMode: "edit",
  auto: true,
  lossy: false,
  text,
});

const fileTab = (path: string, extra: Partial<StoredDoc> = {}): Omit<StoredDoc, "key"> => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  mode: "markdown",
  encoding: "utf-8",
  eol: "lf",
  viewMode: "split",
  auto: false,
  lossy: false,
  ...extra,
});

describe("restoring", () => {
  test("brings back texts, files afresh, edits over their files and the caret, and writes nothing meanwhile", async () => {
    const store = storeWith(
      [
        untitled("draft\nsecond line"),
        fileTab("/d/saved.md", { eol: "crlf" }),
        fileTab("/d/edited.md", { text: "mine", encoding: "utf-16le", eol: "crlf" }),
        fileTab("/d/caught-up.md", { text: "same" }),
      ],
      0,
      { line: 2, col: 999 },
    );
    const host = await makeSessionHost({ started: false, store });
    host.platform.put("/d/saved.md", "fresh\r\n");
    host.platform.put("/d/edited.md", "theirs");
    host.platform.put("/d/caught-up.md", "same");
    const writesDuring: number[] = [];
    const read = host.platform.readFile.bind(host.platform);
    host.platform.readFile = async (path) => {
      // A quit during the restore must not store half the tabs.
      await saveSession(host);
      writesDuring.push(store.writes.length);
      return read(path);
    };
    expect(await restoreAtStart(host, null)).toBe(4);
    expect(writesDuring).toEqual([0, 0, 0]);
    expect(host.state.docs.map((d) => ({ path: d.path, text: d.text, saved: d.savedText, enc: d.encoding, eol: d.eol, dirty: isDirty(d) }))).toEqual([
      { path: null, text: "draft\nsecond line", saved: "", enc: "utf-8", eol: "lf", dirty: true },
      { path: "/d/saved.md", text: "fresh\n", saved: "fresh\n", enc: "utf-8", eol: "crlf", dirty: false },
      { path: "/d/edited.md", text: "mine", saved: "theirs", enc: "utf-16le", eol: "crlf", dirty: true },
      { path: "/d/caught-up.md", text: "same", saved: "same", enc: "utf-8", eol: "lf", dirty: false },
    ]);
    expect(host.state.activeId).toBe(host.state.docs[0]!.id);
    // Column 999 of a line of 11 characters: its end.
    expect(host.editor.cursor).toBe("draft\nsecond line".length);
    expect(toasts).toEqual([]);

    // Tabs that came back as they were stored are not written again.
    await saveSession(host);
    expect(store.writes.at(-1)!.puts.map((d) => d.path)).toEqual(["/d/caught-up.md"]);
  });

  test("a missing file is counted and left out; a missing file with edits comes back as its text", async () => {
    const store = storeWith([fileTab("/d/gone.md"), fileTab("/d/gone-edited.md", { text: "kept" }), untitled("u")], 0);
    const host = await makeSessionHost({ started: false, store });
    expect(await restoreAtStart(host, null)).toBe(2);
    expect(toasts).toEqual([["msg.sessionPartial", { n: 1 }]]);
    expect(host.state.docs.map((d) => [d.name, d.path, d.text, isDirty(d)])).toEqual([
      ["gone-edited.md", null, "kept", true],
      ["Untitled", null, "u", true],
    ]);
    // The active tab was not restored: the first one is active.
    expect(host.state.activeId).toBe(host.state.docs[0]!.id);
    await saveSession(host);
    expect(store.snapshot!.docs.size).toBe(2);
  });

  test.for([
    { name: "GB18030 bytes that do not decode", bytes: [0xc4, 0xe3, 0xff], lossy: "malformed" },
    { name: "GB18030 bytes written in another form", bytes: [0xc4, 0xe3, 0x80], lossy: "changed" },
    { name: "plain UTF-8", bytes: [0x61], lossy: false },
  ])("a restored file with $name is marked as opening marks it", async ({ bytes, lossy }) => {
    const host = await makeSessionHost({ started: false, store: storeWith([fileTab("/d/g.txt", { mode: "plain" })]) });
    host.platform.put("/d/g.txt", bytes);
    await restoreAtStart(host, null);
    expect(host.state.docs[0]!.lossy).toBe(lossy);
  });

  test("without a readable database the preference form is used; with an empty one, nothing comes back", async () => {
    const pref = JSON.stringify({
      version: 1,
      activeIndex: 1,
      dropped: 2,
      docs: [
        { name: "a.md", path: "/d/a.md", mode: "markdown", cursor: { line: 1, col: 1 } },
        { name: "n", path: null, text: "x\ny", cursor: { line: 2, col: 2 } },
      ],
    });
    const host = await makeSessionHost({ started: false });
    host.platform.put("/d/a.md", "# A");
    expect(await restoreAtStart(host, pref)).toBe(2);
    expect(toasts).toEqual([["msg.sessionPartial", { n: 2 }]]);
    expect(resolveDoc(host).name).toBe("n");
    expect(host.editor.cursor).toBe(3);

    const empty = await makeSessionHost({ started: false, store: storeWith([]) });
    expect(await restoreAtStart(empty, pref)).toBe(0);
  });

  test("a preference snapshot of version 2 restores nothing", async () => {
    const host = await makeSessionHost({ started: false });
    expect(await restoreAtStart(host, JSON.stringify({ version: 2, activeIndex: 0, dropped: 0, docs: [] }))).toBe(0);
    expect(host.state.docs).toEqual([]);
  });
});

describe("auto-save", () => {
  test("writes modified files with their line ends; a failure keeps its document modified and names the first", async () => {
    const host = await makeSessionHost();
    const a = await opened(host, "/d/a.md", "a\r\n");
    host.editor.insertAtEnd("1");
    const ro = await opened(host, "/d/ro.md", "r");
    host.editor.insertAtEnd("2");
    const ro2 = await opened(host, "/d/ro2.md", "s");
    host.editor.insertAtEnd("3");
    host.platform.readOnly.add("/d/ro.md").add("/d/ro2.md");
    newFile(host);
    host.editor.insertAtEnd("never saved by auto-save");
    toasts = [];
    expect(await runAutoSave(host)).toBe(1);
    expect(host.platform.text("/d/a.md")).toBe("a\r\n1");
    expect([isDirty(a), isDirty(ro), isDirty(ro2)]).toEqual([false, true, true]);
    expect(toasts).toEqual([["msg.saveFailed", { name: "ro.md" }]]);
    expect(host.state.lastAutoSaveAt).not.toBeNull();
    expect(host.platform.log.filter((l) => l === "save dialog")).toEqual([]);
  });

  test("leaves documents that may not be saved silently, and those that would be written with ?", async () => {
    const host = await makeSessionHost();
    const lossy = await opened(host, "/d/lossy.txt", [0xc4, 0xe3, 0xff]);
    host.editor.insertAtEnd("x");
    const gb = await opened(host, "/d/gb.txt", [0xc4, 0xe3]);
    host.editor.insertAtEnd("\ue5e5");
    toasts = [];
    expect(await runAutoSave(host)).toBe(0);
    expect([isDirty(lossy), isDirty(gb)]).toEqual([true, true]);
    expect([...host.platform.disk.get("/d/gb.txt")!]).toEqual([0xc4, 0xe3]);
    expect(toasts).toEqual([]);
    expect(host.state.lastAutoSaveAt).toBeNull();
  });

  test("runs every interval while on, and not at all while off", async () => {
    vi.useFakeTimers();
    const host = await makeSessionHost();
    await opened(host, "/d/a.md", "a");
    host.state.autoSave = true;
    host.state.autoSaveInterval = 5;
    host.editor.insertAtEnd("1");
    scheduleAutoSave(host);
    await vi.advanceTimersByTimeAsync(4999);
    expect(host.platform.text("/d/a.md")).toBe("a");
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(host.platform.text("/d/a.md")).toBe("a1"));
    host.state.autoSave = false;
    scheduleAutoSave(host);
    host.editor.insertAtEnd("2");
    await vi.advanceTimersByTimeAsync(20_000);
    expect(host.platform.text("/d/a.md")).toBe("a1");
  });
});

describe("quitting with a snapshot", () => {
  test("unsaved, lossy and unmappable work does not stop the quit: it is in the snapshot, and a failing save is named", async () => {
    const host = await makeSessionHost();
    const ok = await opened(host, "/d/ok.md", "ok");
    host.editor.insertAtEnd("+");
    await opened(host, "/d/ro.md", "ro");
    host.editor.insertAtEnd("+");
    host.platform.readOnly.add("/d/ro.md");
    await opened(host, "/d/lossy.txt", [0xc4, 0xe3, 0xff]);
    host.editor.insertAtEnd("+");
    newFile(host);
    host.editor.insertAtEnd("draft");
    toasts = [];
    expect(await quitApp(host)).toBe(true);
    expect(host.platform.closed).toBe(1);
    expect(host.platform.cancelled).toBe(0);
    expect(isDirty(ok)).toBe(false);
    expect(toasts).toEqual([["msg.saveFailed", { name: "ro.md" }]]);
    // Written before the saves and again after them: the saved file no longer carries its text.
    expect(host.store.writes.length).toBeGreaterThanOrEqual(2);
    expect(host.store.writes[0]!.puts.find((d) => d.path === "/d/ok.md")!.text).toBe("ok+");
    expect(host.store.tabs().map((d) => [d.path, d.text])).toEqual([
      ["/d/ok.md", undefined],
      ["/d/ro.md", "ro+"],
      ["/d/lossy.txt", "你\ufffd+"],
      [null, "draft"],
    ]);
  });

  test("a snapshot that cannot be stored stops the quit where work would be lost", async () => {
    const host = await makeSessionHost();
    newFile(host);
    host.editor.insertAtEnd("draft");
    host.store.failing = true;
    expect(await quitApp(host)).toBe(false);
    expect(host.platform.closed).toBe(0);
    expect(host.platform.cancelled).toBe(1);
    expect(toasts).toContainEqual(["msg.quitUnsaved", { name: "Untitled" }]);
    // With nothing at stake it quits all the same.
    await closeDocument(host, host.state.activeId, true);
    expect(await quitApp(host)).toBe(true);
  });

  test("a save that fails on the way is still named", async () => {
    const host = await makeSessionHost();
    await opened(host, "/d/ro.md", "ro");
    host.editor.insertAtEnd("+");
    host.platform.readOnly.add("/d/ro.md");
    toasts = [];
    await quitApp(host);
    expect(toasts).toEqual([["msg.saveFailed", { name: "ro.md" }]]);
    expect(host.platform.text("/d/ro.md")).toBe("ro");
  });
});

test("opening remembers the file at the top of the recent list; clearing stores an empty list", async () => {
  const host = await makeSessionHost();
  await opened(host, "/d/a.md", "a");
  await opened(host, "/d/b.md", "b");
  await opened(host, "/d/a.md", "a");
  expect(host.state.recent.map((e) => e.name)).toEqual(["b.md", "a.md"]);
  expect(JSON.parse(host.prefs.get("recent")!)).toEqual([
    { path: "/d/b.md", name: "b.md" },
    { path: "/d/a.md", name: "a.md" },
  ]);
  clearRecent(host);
  expect(host.prefs.get("recent")).toBe("[]");
  expect(host.renderMenubar).toHaveBeenCalled();
});
