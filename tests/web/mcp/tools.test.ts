import { describe, expect, test } from "vitest";
import { ActionRegistry, TOOL_ERRORS, builtinTools, type McpApp } from "../../../web/src/mcp";
import { doc, fakeApp } from "./fake-app";

/** Runs a tool as a client would: validated arguments, a fresh context. */
function run<T extends McpApp>(app: T, name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const registry = new ActionRegistry<T>();
  registry.registerAll(builtinTools<T>());
  return registry.invoke(name, args, { app });
}

const twoDocs = () =>
  fakeApp(
    [
      doc({ id: 1, name: "a.md", path: "/home/u/Notes/a.md", text: "alpha beta alpha", savedText: "alpha beta alpha" }),
      doc({ id: 2, name: "b.txt", path: null, mode: "plain", viewMode: "edit", text: "b", savedText: "" }),
    ],
    1,
  );

describe("reading", () => {
  test("get_app_state with no tab open", async () => {
    expect(await run(fakeApp(), "get_app_state")).toEqual({
      documents: [],
      activeId: 0,
      viewMode: "edit",
      language: "en",
      theme: "dark",
      cursor: { line: 3, col: 7 },
    });
  });

  test("get_app_state summarises every tab in order", async () => {
    const state = (await run(twoDocs(), "get_app_state")) as Record<string, unknown>;
    expect(state.documents).toEqual([
      { id: 1, name: "a.md", saved: true, mode: "markdown", encoding: "utf-8", eol: "lf", viewMode: "split", dirty: false },
      { id: 2, name: "b.txt", saved: false, mode: "plain", encoding: "utf-8", eol: "lf", viewMode: "edit", dirty: true },
    ]);
    expect(state).toMatchObject({ activeId: 1, viewMode: "split" });
  });

  test("get_document reads what the editor holds, and falls back to the record", async () => {
    const app = twoDocs();
    app.getDocumentText.mockReturnValueOnce("typed just now");
    expect(await run(app, "get_document")).toMatchObject({ id: 1, text: "typed just now" });
    app.getDocumentText.mockReturnValueOnce(null);
    expect(await run(app, "get_document", { id: 2 })).toMatchObject({ id: 2, name: "b.txt", dirty: true, text: "b" });
  });

  test.for([
    { name: "no id and no active tab", app: () => fakeApp([doc({ id: 4 })], 0), args: {}, error: "No active document" },
    { name: "a closed tab's id", app: twoDocs, args: { id: 3 }, error: "No document with id 3" },
  ])("get_document: $name", async ({ app, args, error }) => {
    await expect(run(app(), "get_document", args)).rejects.toThrow(error);
  });

  test("get_outline: one to six marks followed directly by a space", async () => {
    const app = fakeApp([doc({ id: 1, text: "# A\n####### B\n#C\n###### D \n```\n## in code\n```\n# " })]);
    expect(await run(app, "get_outline")).toEqual({
      id: 1,
      headings: [
        { level: 1, text: "A", line: 1 },
        { level: 6, text: "D", line: 4 },
        { level: 2, text: "in code", line: 6 },
        { level: 1, text: "", line: 8 },
      ],
    });
  });

  test("get_selection answers the editor's selection and the caret", async () => {
    const app = twoDocs();
    app.editor.selection = "beta";
    expect(await run(app, "get_selection")).toEqual({ text: "beta", line: 3, col: 7 });
  });
});

describe("creating and opening", () => {
  test("create_document passes the name and text and answers the new id", async () => {
    const app = twoDocs();
    expect(await run(app, "create_document", { name: "notes.md", text: "# Hi" })).toEqual({ id: 3 });
    expect(app.createDocument).toHaveBeenCalledWith({ name: "notes.md", text: "# Hi" });
    expect(await run(app, "create_document")).toEqual({ id: 4 });
    expect(app.createDocument).toHaveBeenLastCalledWith({ text: "" });
  });

  test.for([
    { name: "the exact path of an open document", path: "/home/u/Notes/a.md", opened: true },
    { name: "a recent file", path: "/home/u/old.txt", opened: true },
    { name: "another letter case (another file on Linux)", path: "/home/u/notes/a.md", opened: false },
    { name: "backslashes", path: "\\home\\u\\Notes\\a.md", opened: false },
    { name: "a doubled separator", path: "/home/u//Notes/a.md", opened: false },
    { name: "a trailing slash", path: "/home/u/Notes/a.md/", opened: false },
    { name: "a path of spaces (not empty, but unknown)", path: "   ", opened: false },
    { name: "a file never opened", path: "/etc/passwd", opened: false },
  ])("open_document of $name", async ({ path, opened }) => {
    const app = twoDocs();
    app.state.recent.push({ path: "/home/u/old.txt", name: "old.txt" });
    if (opened) {
      expect(await run(app, "open_document", { path })).toEqual({ opened: true });
      expect(app.openPath).toHaveBeenCalledWith(path);
    } else {
      await expect(run(app, "open_document", { path })).rejects.toThrow(TOOL_ERRORS.refused);
      expect(app.openPath).not.toHaveBeenCalled();
    }
  });

  test("open_document of the empty path", async () => {
    await expect(run(twoDocs(), "open_document", { path: "" })).rejects.toThrow("path is empty");
  });

  test("a document without a path makes no path known", async () => {
    const app = fakeApp([doc({ id: 1, path: null, name: "Untitled" })]);
    await expect(run(app, "open_document", { path: "Untitled" })).rejects.toThrow(TOOL_ERRORS.refused);
  });
});

describe("saving and exporting", () => {
  test("save_document writes a document that has a path", async () => {
    const app = twoDocs();
    app.state.docs[0]!.text = "changed";
    expect(await run(app, "save_document")).toEqual({ id: 1, saved: true });
    expect(app.saveDocument).toHaveBeenCalledWith(1);
  });

  test("save_document reports a failed write as saved false", async () => {
    const app = twoDocs();
    app.saveDocument.mockResolvedValueOnce(false);
    expect(await run(app, "save_document", { id: 1 })).toEqual({ id: 1, saved: false });
  });

  test.for([
    { name: "a never-saved document", fields: { path: null }, error: TOOL_ERRORS.noPath },
    { name: "a document whose decoding replaced bytes", fields: { lossy: "malformed" as const }, error: TOOL_ERRORS.lossy },
    { name: "a document whose bytes a save would change", fields: { lossy: "changed" as const }, error: TOOL_ERRORS.changed },
  ])("save_document refuses $name and writes nothing", async ({ fields, error }) => {
    const app = fakeApp([doc({ id: 1, path: "/n/x.md", text: "x", ...fields })]);
    await expect(run(app, "save_document")).rejects.toThrow(error);
    expect(app.saveDocument).not.toHaveBeenCalled();
  });

  test("exports without the export feature answer saved false, after resolving the id", async () => {
    const app = twoDocs();
    expect(await run(app, "export_docx")).toEqual({ saved: false });
    expect(await run(app, "export_pdf", { id: 2 })).toEqual({ saved: false });
    await expect(run(app, "export_pdf", { id: 9 })).rejects.toThrow("No document with id 9");
  });

  test("exports answer the saved path, or saved false when cancelled or failing", async () => {
    const results: unknown[] = [{ path: "/n/a.docx", warnings: ["image 1"] }, null, "/n/a.pdf", new Error("disk full")];
    const next = async () => {
      const r = results.shift();
      if (r instanceof Error) throw r;
      return r as never;
    };
    const app = { ...twoDocs(), exportDocx: next, exportPdf: next };
    expect(await run(app, "export_docx")).toEqual({ saved: true, path: "/n/a.docx", warnings: ["image 1"] });
    expect(await run(app, "export_docx")).toEqual({ saved: false });
    expect(await run(app, "export_pdf")).toEqual({ saved: true, path: "/n/a.pdf" });
    expect(await run(app, "export_pdf")).toEqual({ saved: false });
  });
});

describe("changing text", () => {
  test("set_document_text answers the length in UTF-16 code units", async () => {
    const app = twoDocs();
    expect(await run(app, "set_document_text", { text: "😀x", id: 2 })).toEqual({ id: 2, characters: 3 });
    expect(app.setDocumentText).toHaveBeenCalledWith("😀x", 2);
  });

  test.for([
    { name: "cursor on a background tab fails", args: { text: "x", id: 2 }, error: TOOL_ERRORS.cursorInactive },
    { name: "no active document", args: { text: "x" }, active: 0, error: "No active document" },
  ])("insert_text: $name", async ({ args, active, error }) => {
    const app = twoDocs();
    if (active !== undefined) app.state.activeId = active;
    await expect(run(app, "insert_text", args)).rejects.toThrow(error);
    expect(app.insertText).not.toHaveBeenCalled();
  });

  test("insert_text at the end of a background tab appends", async () => {
    const app = twoDocs();
    expect(await run(app, "insert_text", { text: "!", at: "end", id: 2 })).toEqual({ ok: true });
    expect(app.state.docs[1]!.text).toBe("b!");
  });

  test("insert_text defaults to the cursor of the active document", async () => {
    const app = twoDocs();
    await run(app, "insert_text", { text: "x" });
    expect(app.insertText).toHaveBeenCalledWith("x", "cursor", 1);
  });

  test.for([
    { name: "an empty list", edits: [], error: "edits must be a non-empty array of { find, replace, replaceAll? }" },
    { name: "null", edits: [{ find: "a", replace: "b" }, null], error: "edits[1] must be an object" },
    { name: "an array element", edits: [[]], error: "edits[0] must be an object" },
    { name: "an empty find", edits: [{ find: "", replace: "b" }], error: "edits[0].find must be a non-empty string" },
    { name: "a number find", edits: [{ find: 1, replace: "b" }], error: "edits[0].find must be a non-empty string" },
    { name: "no replace", edits: [{ find: "alpha" }], error: "edits[0].replace must be a string" },
  ])("apply_edits refuses $name and changes nothing", async ({ edits, error }) => {
    const app = twoDocs();
    await expect(run(app, "apply_edits", { edits })).rejects.toThrow(error);
    expect(app.state.docs[0]!.text).toBe("alpha beta alpha");
    expect(app.editor.setValue).not.toHaveBeenCalled();
  });

  test.for([
    {
      name: "first occurrence only",
      edits: [{ find: "alpha", replace: "A" }],
      text: "A beta alpha",
      applied: 1,
      skipped: [],
    },
    {
      name: "replaceAll, only when exactly true",
      edits: [{ find: "alpha", replace: "A", replaceAll: true }, { find: "beta", replace: "B", replaceAll: "yes" }],
      text: "A B A",
      applied: 2,
      skipped: [],
    },
    {
      name: "an absent find is skipped and the rest still apply",
      edits: [{ find: "gamma", replace: "G" }, { find: "beta", replace: "B" }],
      text: "alpha B alpha",
      applied: 1,
      skipped: ["gamma"],
    },
    {
      name: "each edit sees the result of the ones before",
      edits: [{ find: "beta", replace: "delta" }, { find: "delta", replace: "D" }],
      text: "alpha D alpha",
      applied: 2,
      skipped: [],
    },
    {
      name: "dollar patterns are literal",
      edits: [{ find: "beta", replace: "$&$1$$" }, { find: "alpha", replace: "$`", replaceAll: true }],
      text: "$` $&$1$$ $`",
      applied: 2,
      skipped: [],
    },
    {
      name: "replaceAll does not rescan what it inserted",
      edits: [{ find: "a", replace: "aa", replaceAll: true }],
      text: "aalphaa betaa aalphaa",
      applied: 1,
      skipped: [],
    },
  ])("apply_edits: $name", async ({ edits, text, applied, skipped }) => {
    const app = twoDocs();
    expect(await run(app, "apply_edits", { edits })).toEqual({ id: 1, applied, skipped });
    expect(app.state.docs[0]!.text).toBe(text);
    // The active document changes through the editor, in one step.
    expect(app.editor.setValue.mock.calls).toEqual([[text, { undoable: true }]]);
  });

  test("apply_edits where nothing matches leaves the document and the editor alone", async () => {
    const app = twoDocs();
    expect(await run(app, "apply_edits", { edits: [{ find: "zzz", replace: "y" }] })).toEqual({
      id: 1,
      applied: 0,
      skipped: ["zzz"],
    });
    expect(app.editor.setValue).not.toHaveBeenCalled();
    expect(app.state.docs[0]!.text).toBe("alpha beta alpha");
  });

  test("apply_edits on a background tab re-judges its mode instead of touching the editor", async () => {
    const app = twoDocs();
    await run(app, "apply_edits", { id: 2, edits: [{ find: "b", replace: "# b" }] });
    expect(app.state.docs[1]!.text).toBe("# b");
    expect(app.editor.setValue).not.toHaveBeenCalled();
    expect(app.syncAutoMode).toHaveBeenCalledWith(app.state.docs[1]);
  });

  test("insert_formula trims and wraps a display block at the cursor", async () => {
    const app = twoDocs();
    expect(await run(app, "insert_formula", { latex: "  x^2 ", display: "block" })).toEqual({
      inserted: "block",
      latex: "x^2",
    });
    expect(app.insertText).toHaveBeenCalledWith("\n$$\nx^2\n$$\n", "cursor");
    await run(app, "insert_formula", { latex: "E = mc^2" });
    expect(app.insertText).toHaveBeenLastCalledWith("$E = mc^2$", "cursor");
  });

  test.for([
    { name: "only spaces", latex: "  ", active: 1, error: "latex is empty" },
    { name: "no active document", latex: "x", active: 0, error: "No active document" },
  ])("insert_formula with $name fails", async ({ latex, active, error }) => {
    const app = twoDocs();
    app.state.activeId = active;
    await expect(run(app, "insert_formula", { latex })).rejects.toThrow(error);
    expect(app.insertText).not.toHaveBeenCalled();
  });
});

describe("tabs, view, messages and sharing", () => {
  test.for([
    { name: "a modified document", id: 2, error: TOOL_ERRORS.unsaved },
    { name: "an id that names no tab", id: 5, error: "No document with id 5" },
  ])("close_document refuses $name and the tabs stay", async ({ id, error }) => {
    const app = twoDocs();
    await expect(run(app, "close_document", { id })).rejects.toThrow(error);
    expect(app.closeDocument).not.toHaveBeenCalled();
    expect(app.state.docs).toHaveLength(2);
  });

  test("close_document closes an unmodified document without force", async () => {
    const app = twoDocs();
    expect(await run(app, "close_document", { id: 1 })).toEqual({ closed: true, id: 1 });
    expect(app.closeDocument).toHaveBeenCalledWith(1, false);
  });

  test("set_view_mode sets the active document's view", async () => {
    const app = twoDocs();
    expect(await run(app, "set_view_mode", { mode: "preview" })).toEqual({ mode: "preview" });
    expect(app.state.docs[0]!.viewMode).toBe("preview");
  });

  test("show_message hands the text to notify", async () => {
    const app = twoDocs();
    expect(await run(app, "show_message", { message: "<b>done</b>" })).toEqual({ shown: true });
    expect(app.notify).toHaveBeenCalledWith("<b>done</b>");
  });

  test("share_document answers at once, with or without a document", async () => {
    const calls: unknown[][] = [];
    const app = { ...fakeApp(), shareDocument: (...args: unknown[]) => void calls.push(args) };
    expect(await run(app, "share_document")).toEqual({ shared: true });
    expect(await run(app, "share_document", { target: "wechat" })).toEqual({ shared: true });
    expect(calls).toEqual([[], ["wechat"]]);
  });
});
