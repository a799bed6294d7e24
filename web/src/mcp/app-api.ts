import type { Cursor, Document, RecentEntry, ViewMode } from "../app/types";
import type { FindReplaceEdit } from "../commands/find-replace";

/// The editor's main selection and the caret, both counted from 1.
export interface SelectionInfo {
  text: string;
  line: number;
  col: number;
}

/// What `applyEdits` answers.
export interface EditsResult {
  id: number;
  applied: number;
  skipped: string[];
}

/// A saved Word export.
export interface DocxExport {
  path: string;
  warnings: string[];
}

/// The `App` as the tools see it: its state and the methods that the
/// document, editor, export and share modules provide. The methods are optional
/// so that a tool whose feature is not built answers as documented instead of
/// failing to load, and so that tests can run the tools against a small fake.
export interface McpApp {
  readonly state: {
    readonly docs: Document[];
    readonly activeId: number;
    readonly lang: string;
    readonly resolvedTheme: string;
    readonly cursor: Cursor;
    readonly recent: RecentEntry[];
  };
  getDocumentText?(id?: number): string | null;
  getSelection?(): SelectionInfo;
  createDocument?(args: { name?: string; text?: string }): number;
  openPath?(path: string): Promise<void>;
  saveDocument?(id?: number): Promise<boolean>;
  exportDocx?(id?: number): Promise<DocxExport | null>;
  exportPdf?(id?: number): Promise<string | null>;
  setDocumentText?(text: string, id?: number): number;
  insertText?(text: string, at: string, id?: number): void;
  applyEdits?(edits: FindReplaceEdit[], id?: number): EditsResult | Promise<EditsResult>;
  closeDocument?(id: number, force?: boolean): boolean | Promise<boolean>;
  setViewMode?(mode: ViewMode): void;
  notify?(text: string): void;
  shareDocument?(target?: string): void;
}
