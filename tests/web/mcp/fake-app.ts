import { vi } from "vitest";
import type { Document } from "../../../web/src/app/types";
import { appCommands } from "../../../web/src/commands";
import type { EditsResult, McpApp, SelectionInfo } from "../../../web/src/mcp";

/** A document record with the fields a test cares about; the rest take plain defaults. */
export function doc(fields: Partial<Document> & { id: number }): Document {
  return {
    name: `doc${fields.id}.md`,
    path: null,
    mode: "markdown",
    encoding: "utf-8",
    eol: "lf",
    text: "",
    savedText: "",
    viewMode: "split",
    auto: false,
    lossy: false,
    ...fields,
  };
}

/**
 * An App stand-in: state plus spied methods that act on the records the way the real
 * ones do. Edits and the selection go through the App's real editing commands, over an
 * editor that holds the active document's text.
 */
export function fakeApp(docs: Document[] = [], activeId = docs[0]?.id ?? 0) {
  const state = {
    docs,
    activeId,
    lang: "en",
    resolvedTheme: "dark",
    cursor: { line: 3, col: 7 },
    recent: [] as { path: string; name: string }[],
  };
  let counter = Math.max(0, ...docs.map((d) => d.id));
  const byId = (id?: number) => state.docs.find((d) => d.id === (id ?? state.activeId));
  const editor = {
    selection: "",
    getSelection: vi.fn(() => editor.selection),
    getValue: () => byId()?.text ?? "",
    setValue: vi.fn((_text: string, _options?: { undoable?: boolean }) => {}),
  };
  const app = {
    state,
    editor,
    resolveDoc: (id?: number | null) => {
      const d = id === undefined || id === null ? byId() : state.docs.find((x) => x.id === id);
      if (!d) throw new Error(id === undefined || id === null ? "No active document" : `No document with id ${id}`);
      return d;
    },
    getSelection: (): SelectionInfo => appCommands.getSelection(app as never),
    applyEdits: (edits: unknown, id?: number | null): EditsResult => appCommands.applyEdits(app as never, edits, id),
    createDocument: vi.fn((args: { name?: string; text?: string }) => {
      const id = ++counter;
      state.docs.push(doc({ id, name: args.name?.trim() ? args.name : "Untitled", text: args.text ?? "" }));
      state.activeId = id;
      return id;
    }),
    getDocumentText: vi.fn((id?: number) => byId(id)?.text ?? null),
    setDocumentText: vi.fn((text: string, id?: number) => {
      const d = byId(id)!;
      d.text = text;
      return d.id;
    }),
    insertText: vi.fn((text: string, at: string, id?: number) => {
      const d = byId(id)!;
      d.text = at === "end" ? d.text + text : text + d.text;
    }),
    openPath: vi.fn(async (_path: string) => {}),
    saveDocument: vi.fn(async (id?: number) => {
      const d = byId(id)!;
      d.savedText = d.text;
      return true;
    }),
    closeDocument: vi.fn(async (id: number) => {
      state.docs = state.docs.filter((d) => d.id !== id);
      return true;
    }),
    setViewMode: vi.fn((mode: Document["viewMode"]) => {
      const d = byId();
      if (d) d.viewMode = mode;
    }),
    notify: vi.fn((_text: string) => {}),
    syncAutoMode: vi.fn((_doc: Document) => {}),
    renderText: vi.fn(() => {}),
  };
  // The tools must accept the fake as an App.
  const asApp: McpApp = app;
  void asApp;
  return app;
}

export type FakeApp = ReturnType<typeof fakeApp>;
