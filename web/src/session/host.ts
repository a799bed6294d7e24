import type { DocumentEditor, DocumentHost } from "../documents/document-host";

/** What the session code needs of the editor beyond the documents' use: placing the caret. */
export interface SessionEditor extends DocumentEditor {
  /** Line `n` (1-based, clamped) with its offsets. */
  lineInfo?(n: number): { from: number; to: number; text: string };
  /** Selects from `a` to `b` and shows it. */
  selectRange?(a: number, b: number): void;
}

/**
 * The part of the `App` that the recent list, the session snapshot and auto-save work on.
 * The redraws are optional, as for the documents.
 */
export interface SessionHost extends DocumentHost {
  readonly editor?: SessionEditor | null;
  sessionTimer: ReturnType<typeof setTimeout> | null;
  autoSaveTimer: ReturnType<typeof setInterval> | null;
  renderMenubar?(): void;
  renderTabbar?(): void;
  renderStatusbar?(): void;
}
