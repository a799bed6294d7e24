import type { ViewMode } from "../app/types";
import { checkEdits } from "../commands/find-replace";
import { SAVE_NEEDS_CONSENT, SAVE_NEEDS_CONSENT_CHANGED, SAVE_NEEDS_PATH, silentSaveRefusal } from "../files/save";
import { logError } from "../shell/log";
import { notify } from "../shell/toast";
import type { McpApp } from "./app-api";
import { currentText, documentSummary, isKnownPath, resolveToolDocument } from "./documents";
import type { ActionDescriptor, InputSchema, PropertySchema } from "./registry";

/// Failure texts of the tools, as clients receive them.
export const TOOL_ERRORS = {
  pathEmpty: "path is empty",
  refused:
    "Refused: MCP can only open files the user has already opened in the app. Ask the user to open it once, then retry.",
  noPath: SAVE_NEEDS_PATH,
  /// A document whose decoding replaced bytes: only the user may write it back.
  lossy: SAVE_NEEDS_CONSENT,
  /// A document whose bytes a save would write in another form: likewise.
  changed: SAVE_NEEDS_CONSENT_CHANGED,
  unsaved: "Document has unsaved changes; save it first or ask the user to close it",
  cursorInactive: 'Cursor insertion needs the document to be active; pass at: "end" instead',
  latexEmpty: "latex is empty",
} as const;

const ID_DESCRIPTION = "Document id; defaults to the active document";

const idProperty: PropertySchema = { type: "number", description: ID_DESCRIPTION };
const idOnly: InputSchema = { type: "object", properties: { id: idProperty } };
const noArguments: InputSchema = { type: "object", properties: {} };

// After validation an id is a number or absent; anything else counts as omitted.
const idArg = (args: Record<string, unknown>): number | undefined => (typeof args.id === "number" ? args.id : undefined);
const textArg = (value: unknown): string => (typeof value === "string" ? value : "");

function unavailable(method: string): Error {
  return new Error(`${method} is not available in this version of Quillbook`);
}

/// Outline headings of a text: lines of one to six "#" directly followed by a
/// space. Code blocks are not skipped, and plain documents follow the same rule.
export function toolOutline(text: string): { level: number; text: string; line: number }[] {
  const headings: { level: number; text: string; line: number }[] = [];
  text.split("\n").forEach((line, i) => {
    const match = /^(#{1,6}) (.*)$/.exec(line);
    if (match) headings.push({ level: match[1]!.length, text: match[2]!.trim(), line: i + 1 });
  });
  return headings;
}

/// The text `insert_formula` inserts for trimmed LaTeX.
export function wrapFormula(latex: string, display: "inline" | "block"): string {
  return display === "block" ? `\n$$\n${latex}\n$$\n` : `$${latex}$`;
}

/// The 17 built-in MCP tools in the order of `tools/list`. The wireframe
/// plugin's three tools are registered after them.
export function builtinTools<TApp extends McpApp>(): ActionDescriptor<TApp>[] {
  return [
    {
      name: "get_app_state",
      title: "Get app state",
      description:
        "List the open documents (id, name, mode, encoding, dirty) and report the active document, view mode, language, theme and cursor position. Call this first to learn which document to work on.",
      inputSchema: noArguments,
      readOnly: true,
      run: (_args, { app }) => {
        const s = app.state;
        const active = s.docs.find((d) => d.id === s.activeId);
        return {
          documents: s.docs.map(documentSummary),
          activeId: active ? s.activeId : 0,
          viewMode: active?.viewMode ?? "edit",
          language: s.lang,
          theme: s.resolvedTheme,
          cursor: { line: s.cursor.line, col: s.cursor.col },
        };
      },
    },
    {
      name: "get_document",
      title: "Read a document",
      description:
        "Read the full text of a document. Defaults to the active one. Always read a document before rewriting it so you can preserve what the user already wrote.",
      inputSchema: idOnly,
      readOnly: true,
      run: (args, { app }) => {
        const doc = resolveToolDocument(app, idArg(args));
        return { ...documentSummary(doc), text: currentText(app, doc) };
      },
    },
    {
      name: "get_selection",
      title: "Get selection",
      description: "Get the text currently selected in the editor plus the cursor line and column.",
      inputSchema: noArguments,
      readOnly: true,
      run: (_args, { app }) => {
        if (!app.getSelection) throw unavailable("getSelection");
        const selection = app.getSelection();
        return { text: selection.text, line: selection.line, col: selection.col };
      },
    },
    {
      name: "get_outline",
      title: "Get Markdown outline",
      description:
        "Extract the Markdown heading outline (level, text, line) of a document. Use it to understand structure before making targeted edits.",
      inputSchema: idOnly,
      readOnly: true,
      run: (args, { app }) => {
        const doc = resolveToolDocument(app, idArg(args));
        return { id: doc.id, headings: toolOutline(currentText(app, doc)) };
      },
    },
    {
      name: "create_document",
      title: "Create a document",
      description:
        "Open a new tab, optionally with a name and initial Markdown text. Returns the new document id. Use this to write a new note from scratch.",
      inputSchema: {
        type: "object",
        properties: {
          name: { type: "string", description: 'File name, for example "notes.md". Defaults to an untitled name.' },
          text: { type: "string", description: "Initial Markdown content" },
        },
      },
      run: (args, { app }) => {
        if (!app.createDocument) throw unavailable("createDocument");
        const id = app.createDocument({
          ...(typeof args.name === "string" ? { name: args.name } : {}),
          text: textArg(args.text),
        });
        return { id };
      },
    },
    {
      name: "open_document",
      title: "Open a file",
      description:
        "Focus an already-open document by absolute path. For safety the path must match a document the user has opened (or a recent file); MCP cannot read arbitrary files on disk. Ask the user to open the file in the app first if it is not listed.",
      inputSchema: {
        type: "object",
        properties: { path: { type: "string", description: "Absolute path of a file the user has already opened" } },
        required: ["path"],
      },
      run: async (args, { app }) => {
        const path = textArg(args.path);
        if (path === "") throw new Error(TOOL_ERRORS.pathEmpty);
        if (!isKnownPath(app, path)) throw new Error(TOOL_ERRORS.refused);
        if (!app.openPath) throw unavailable("openPath");
        await app.openPath(path);
        return { opened: true };
      },
    },
    {
      name: "save_document",
      title: "Save a document",
      description:
        "Write a document back to its existing file. Fails when the document has never been saved (no path) — ask the user to save it once in the app first.",
      inputSchema: idOnly,
      run: async (args, { app }) => {
        const doc = resolveToolDocument(app, idArg(args));
        if (doc.path === null) throw new Error(TOOL_ERRORS.noPath);
        // The user decides about a file that a save would alter; a client saving it
        // unseen would replace bytes the user never saw change.
        const refusal = silentSaveRefusal(doc);
        if (refusal) throw new Error(refusal);
        if (!app.saveDocument) throw unavailable("saveDocument");
        const saved = await app.saveDocument(doc.id);
        return { id: doc.id, saved: saved === true };
      },
    },
    {
      name: "export_docx",
      title: "Export as Word",
      description:
        "Convert a document to a Word (.docx) file and ask the user where to save it. Markdown becomes real Word headings, lists, tables, code blocks and links; a plain-text document becomes one paragraph per line. Images are not embedded: each is replaced by a text placeholder and listed in the warnings. A save dialog opens on the user's screen — do not call this in a loop.",
      inputSchema: idOnly,
      run: async (args, { app }) => {
        const doc = resolveToolDocument(app, idArg(args));
        const result = await exportQuietly("export_docx", () => app.exportDocx?.(doc.id));
        return result ? { saved: true, path: result.path, warnings: [...result.warnings] } : { saved: false };
      },
    },
    {
      name: "export_pdf",
      title: "Export as PDF",
      description:
        "Render a document to PDF and ask the user where to save it. Markdown is rendered (formulas become static output), plain text is monospaced. A save dialog opens on the user screen — do not call this in a loop.",
      inputSchema: idOnly,
      run: async (args, { app }) => {
        const doc = resolveToolDocument(app, idArg(args));
        const path = await exportQuietly("export_pdf", () => app.exportPdf?.(doc.id));
        return typeof path === "string" ? { saved: true, path } : { saved: false };
      },
    },
    {
      name: "set_document_text",
      title: "Replace document text",
      description:
        "Replace the entire text of a document. This is the main way to write Markdown. Prefer apply_edits for small changes; read the document first when content must be preserved.",
      inputSchema: {
        type: "object",
        properties: { text: { type: "string", description: "The full new document text" }, id: idProperty },
        required: ["text"],
      },
      run: (args, { app }) => {
        const doc = resolveToolDocument(app, idArg(args));
        if (!app.setDocumentText) throw unavailable("setDocumentText");
        app.setDocumentText(textArg(args.text), doc.id);
        // The length of the text the document now holds, its line ends made LF.
        return { id: doc.id, characters: currentText(app, doc).length };
      },
    },
    {
      name: "insert_text",
      title: "Insert text",
      description:
        "Insert text into a document at the cursor or at the very end. For whole documents prefer set_document_text.",
      inputSchema: {
        type: "object",
        properties: {
          text: { type: "string", description: "Text to insert" },
          at: { type: "string", enum: ["cursor", "end"], default: "cursor", description: "Where to insert" },
          id: idProperty,
        },
        required: ["text"],
      },
      run: (args, { app }) => {
        const doc = resolveToolDocument(app, idArg(args));
        const where = args.at === "end" ? "end" : "cursor";
        if (where === "cursor" && doc.id !== app.state.activeId) throw new Error(TOOL_ERRORS.cursorInactive);
        if (!app.insertText) throw unavailable("insertText");
        app.insertText(textArg(args.text), where, doc.id);
        return { ok: true };
      },
    },
    {
      name: "apply_edits",
      title: "Apply find/replace edits",
      description:
        'Apply targeted find/replace edits to a document, in order. Use this instead of rewriting the whole document when only part of it changes. Each edit replaces the first occurrence unless replaceAll is true. An edit whose "find" text is absent is reported and skipped.',
      inputSchema: {
        type: "object",
        properties: {
          edits: {
            type: "array",
            items: { type: "object" },
            description: "Ordered list of { find, replace, replaceAll? }",
          },
          id: idProperty,
        },
        required: ["edits"],
      },
      run: async (args, { app }) => {
        // Every edit is checked before the document is looked up, so a bad
        // call fails the same way whichever document it names.
        const edits = checkEdits(args.edits);
        if (!app.applyEdits) throw unavailable("applyEdits");
        const result = await app.applyEdits(edits, idArg(args));
        return { id: result.id, applied: result.applied, skipped: [...result.skipped] };
      },
    },
    {
      name: "close_document",
      title: "Close a document",
      description:
        "Close a document tab. A document with unsaved changes cannot be closed through MCP: save it first (or leave it open and let the user decide).",
      inputSchema: {
        type: "object",
        properties: { id: { type: "number", description: "Document id to close" } },
        required: ["id"],
      },
      run: async (args, { app }) => {
        const doc = resolveToolDocument(app, idArg(args));
        if (doc.text !== doc.savedText) throw new Error(TOOL_ERRORS.unsaved);
        if (!app.closeDocument) throw unavailable("closeDocument");
        if (!(await app.closeDocument(doc.id, false))) throw new Error(TOOL_ERRORS.unsaved);
        return { closed: true, id: doc.id };
      },
    },
    {
      name: "set_view_mode",
      title: "Set view mode",
      description: "Switch the layout between edit, split (editor + preview) and preview.",
      inputSchema: {
        type: "object",
        properties: { mode: { type: "string", enum: ["edit", "split", "preview"] } },
        required: ["mode"],
      },
      run: (args, { app }) => {
        const mode = args.mode as ViewMode;
        if (app.setViewMode) app.setViewMode(mode);
        else {
          const active = app.state.docs.find((d) => d.id === app.state.activeId);
          if (active) active.viewMode = mode;
        }
        return { mode };
      },
    },
    {
      name: "insert_formula",
      title: "Insert a math formula",
      description:
        "Insert a LaTeX math formula into the active document — inline ($...$) or as a display block ($$...$$). Pass raw LaTeX without delimiters; do not hand-write the $ signs.",
      inputSchema: {
        type: "object",
        properties: {
          latex: { type: "string", description: 'LaTeX source, for example "E = mc^2", without $ delimiters' },
          display: { type: "string", enum: ["inline", "block"], default: "inline" },
        },
        required: ["latex"],
      },
      run: (args, { app }) => {
        const latex = textArg(args.latex).trim();
        if (latex === "") throw new Error(TOOL_ERRORS.latexEmpty);
        const display = args.display === "block" ? "block" : "inline";
        resolveToolDocument(app);
        if (!app.insertText) throw unavailable("insertText");
        app.insertText(wrapFormula(latex, display), "cursor");
        return { inserted: display, latex };
      },
    },
    {
      name: "show_message",
      title: "Show a message to the user",
      description:
        "Show a short message inside the app (a toast). Use it to tell the user what you changed, so they can follow along.",
      inputSchema: {
        type: "object",
        properties: { message: { type: "string", description: "Short message to display" } },
        required: ["message"],
      },
      run: (args, { app }) => {
        // A toast sets its text as text, never as markup.
        const message = textArg(args.message);
        if (app.notify) app.notify(message);
        else notify(message);
        return { shown: true };
      },
    },
    {
      name: "share_document",
      title: "Share a document",
      description:
        "Share the active document (or its selection) out of the app. On mobile the system share sheet opens (WeChat/QQ/Toutiao…); on desktop the text is copied and the chosen app is opened. Omit target to use the system sheet.",
      inputSchema: {
        type: "object",
        properties: {
          target: { type: "string", description: "Desktop share target id; omit to use the system share sheet" },
        },
      },
      run: (args, { app }) => {
        // Answered at once, with or without a document: the share may wait on another program.
        if (typeof args.target === "string") app.shareDocument?.(args.target);
        else app.shareDocument?.();
        return { shared: true };
      },
    },
  ];
}

// An export reports its own failures in the app (toast, log); the client only
// learns that nothing was saved.
async function exportQuietly<T>(tool: string, run: () => Promise<T | null> | undefined): Promise<T | null> {
  try {
    return (await run()) ?? null;
  } catch (error) {
    logError("action", `${tool} 导出失败`, error);
    return null;
  }
}
