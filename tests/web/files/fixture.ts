import { vi } from "vitest";
import { createInitialState } from "../../../web/src/app/state";
import { onTextChange } from "../../../web/src/documents/document-app";
import type { DocumentEditor, DocumentHost } from "../../../web/src/documents/document-host";
import type { OpenedFile, Platform, SavedFile, SaveOptions, SaveTarget } from "../../../web/src/platform";
import { baseName } from "../../../web/src/platform/paths";

/** The native text of a missing file. */
export const MISSING = "No such file or directory (os error 2)";
/** The native text of a refused write. */
export const DENIED = "Permission denied (os error 13)";

/**
 * The editor host as the document operations see it: one text and a cursor, and the change
 * hook called synchronously after every change, as CodeMirror's update listener does.
 */
export class FakeEditor implements DocumentEditor {
  value = "";
  cursor = 0;
  languages: [string, string][] = [];
  focused = 0;
  scrollTop = 0;
  constructor(private readonly onChange: (text: string) => void) {}
  setValue(text: string): void {
    this.value = text;
    this.cursor = 0;
    this.onChange(text);
  }
  getValue(): string {
    return this.value;
  }
  setDocLanguage(mode: string, fileName: string): Promise<void> {
    this.languages.push([mode, fileName]);
    return Promise.resolve();
  }
  insertText(text: string): void {
    this.value = this.value.slice(0, this.cursor) + text + this.value.slice(this.cursor);
    this.cursor += text.length;
    this.onChange(this.value);
  }
  insertAtEnd(text: string): void {
    this.value += text;
    this.cursor = this.value.length;
    this.onChange(this.value);
  }
  focus(): void {
    this.focused++;
  }
}

/**
 * A Platform over an in-memory disk. Writes to a path in `readOnly` fail as the native
 * side refuses them; the save dialog answers `saveAnswer` (null: cancelled) and records
 * the proposed names; the open dialog answers `openAnswer`.
 */
export class FakeFiles implements Platform {
  readonly kind = "fake";
  readonly disk = new Map<string, Uint8Array>();
  readonly readOnly = new Set<string>();
  /** Reads that the native side refuses, with its text. */
  readonly refusedReads = new Map<string, string>();
  readonly proposed: string[] = [];
  /** What each save dialog was told to add to a bare name. */
  readonly defaultExtensions: (string | undefined)[] = [];
  readonly log: string[] = [];
  saveAnswer: string | null = null;
  openAnswer: string | null = null;
  closed = 0;
  hidden = 0;
  /** Quits that stopped and told the native side so. */
  cancelled = 0;
  /** False: no tray icon, so the native side refuses to hide the window. */
  canHide = true;

  put(path: string, bytes: Uint8Array | number[] | string): void {
    this.disk.set(path, typeof bytes === "string" ? new TextEncoder().encode(bytes) : Uint8Array.from(bytes));
  }

  text(path: string): string | undefined {
    const bytes = this.disk.get(path);
    return bytes && new TextDecoder().decode(bytes);
  }

  async readFile(path: string): Promise<Uint8Array> {
    this.log.push(`read ${path}`);
    const refusal = this.refusedReads.get(path);
    if (refusal !== undefined) throw refusal;
    const bytes = this.disk.get(path);
    if (!bytes) throw MISSING;
    return bytes.slice();
  }

  async openFile(kind = "text"): Promise<OpenedFile | null> {
    this.log.push(`open dialog ${kind}`);
    if (!this.openAnswer) return null;
    return { file: { path: this.openAnswer, name: baseName(this.openAnswer) }, bytes: await this.readFile(this.openAnswer) };
  }

  async saveFile(doc: SaveTarget | null, bytes: Uint8Array, options: SaveOptions = {}): Promise<SavedFile | null> {
    let path = doc?.path ?? null;
    if (!path) {
      this.log.push("save dialog");
      this.proposed.push(options.name ?? "");
      this.defaultExtensions.push(options.defaultExtension);
      path = this.saveAnswer;
      if (!path) return null;
    }
    this.log.push(`write ${path}`);
    if (this.readOnly.has(path)) throw DENIED;
    this.disk.set(path, bytes.slice());
    return { path, name: baseName(path) };
  }

  async hide(): Promise<boolean> {
    if (!this.canHide) return false;
    this.hidden++;
    return true;
  }

  async cancelQuit(): Promise<void> {
    this.cancelled++;
  }

  async close(): Promise<void> {
    this.closed++;
  }
}

export interface TestHost extends DocumentHost {
  readonly platform: FakeFiles;
  readonly editor: FakeEditor | null;
  renderText: ReturnType<typeof vi.fn>;
  renderPanes: ReturnType<typeof vi.fn>;
}

/** A document host with a fake disk and, unless `editor` is false, a fake editor. */
export function makeHost(options: { editor?: boolean } = {}): TestHost {
  const host = {
    state: createInitialState(),
    counter: 0,
    lastEditorScrollTop: 0,
    platform: new FakeFiles(),
    editor: null as FakeEditor | null,
    renderText: vi.fn(),
    renderPanes: vi.fn(),
  };
  // Saves do not ask in the close flow unless a test turns auto-save on.
  host.state.autoSave = false;
  if (options.editor !== false) host.editor = new FakeEditor((text) => onTextChange(host, text));
  return host;
}

/** Lets pending promise callbacks run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Mounts an empty dialog host (the page's one) into the body. */
export function mountDialogHost(): void {
  document.body.innerHTML = '<div id="dialog-host" hidden></div>';
}

/** The open dialog's title and message, or null when none is open. */
export function openDialog(): { title: string; message: string } | null {
  const dialog = document.querySelector("#dialog-host .qb-dialog");
  if (!dialog) return null;
  return {
    title: dialog.querySelector(".qb-dialog-title")?.textContent ?? "",
    message: dialog.querySelector(".qb-dialog-note")?.textContent ?? "",
  };
}

/**
 * Waits for a dialog, then presses the button labelled `label` (the head's close button
 * is found by its accessible label). Answers what the dialog showed.
 */
export async function answerDialog(label: string): Promise<{ title: string; message: string }> {
  for (let i = 0; i < 50 && !openDialog(); i++) await settle();
  const shown = openDialog();
  if (!shown) throw new Error(`no dialog open to answer "${label}"`);
  const buttons = Array.from(document.querySelectorAll<HTMLButtonElement>("#dialog-host .qb-dialog button"));
  const button = buttons.find((b) => b.textContent === label || b.getAttribute("aria-label") === label);
  if (!button) throw new Error(`no button "${label}" in ${buttons.map((b) => b.textContent).join(", ")}`);
  button.click();
  return shown;
}
