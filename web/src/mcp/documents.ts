import type { Document } from "../app/types";
import type { McpApp } from "./app-api";

/// The MCP view of a document, keys in the order clients see them.
export interface DocumentSummary {
  id: number;
  name: string;
  /// The document has a path, that is, it exists on disk.
  saved: boolean;
  mode: Document["mode"];
  encoding: Document["encoding"];
  eol: Document["eol"];
  viewMode: Document["viewMode"];
  /// The text differs from the saved text.
  dirty: boolean;
}

export function documentSummary(doc: Document): DocumentSummary {
  return {
    id: doc.id,
    name: doc.name,
    saved: doc.path !== null,
    mode: doc.mode,
    encoding: doc.encoding,
    eol: doc.eol,
    viewMode: doc.viewMode,
    dirty: doc.text !== doc.savedText,
  };
}

/// The document a tool works on: the one with `id`, or the active one when
/// the id is omitted.
export function resolveToolDocument(app: Pick<McpApp, "state">, id?: number): Document {
  const { docs, activeId } = app.state;
  if (id === undefined) {
    const active = activeId === 0 ? undefined : docs.find((d) => d.id === activeId);
    if (!active) throw new Error("No active document");
    return active;
  }
  const doc = docs.find((d) => d.id === id);
  if (!doc) throw new Error(`No document with id ${id}`);
  return doc;
}

/// The text the editor holds for a document, else the record's own.
export function currentText(app: McpApp, doc: Document): string {
  return app.getDocumentText?.(doc.id) ?? doc.text;
}

/// Whether MCP may open `path`: an open document or a recent file has exactly
/// this path. Paths are compared as written: on Linux two spellings that differ
/// in letter case or separators name different files, so folding them would let
/// a client open a file the user never opened.
export function isKnownPath(app: Pick<McpApp, "state">, path: string): boolean {
  const { docs, recent } = app.state;
  return docs.some((d) => d.path !== null && d.path === path) || recent.some((r) => r.path === path);
}
