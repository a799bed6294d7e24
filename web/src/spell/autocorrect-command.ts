import { autocorrectText } from "./autocorrect";

/** What auto-correction uses of the `App`. */
export interface AutocorrectHost {
  readonly editor: {
    getSelection(): string;
    getValue(): string;
    /** Replaces the main selection. */
    insertText(text: string): void;
    focus(): void;
  };
  active(): unknown;
  /** Replaces the shown document's text as one undo step. */
  setDocumentText(text: string): unknown;
}

/** Shows a toast for a text key. */
export type AutocorrectToast = (key: "msg.autocorrected" | "msg.autocorrectNone" | "msg.noDoc", params?: { n: number }) => void;

/**
 * Auto-corrects the selection, or the whole document when nothing is selected (one
 * undo step). With nothing to correct the text is left untouched; a toast says
 * either way.
 */
export function autocorrectDocument(host: AutocorrectHost, toast: AutocorrectToast): void {
  if (!host.active()) {
    toast("msg.noDoc");
    return;
  }
  const selection = host.editor.getSelection();
  const result = autocorrectText(selection !== "" ? selection : host.editor.getValue());
  if (result.changes === 0) {
    toast("msg.autocorrectNone");
    return;
  }
  if (selection !== "") host.editor.insertText(result.text);
  else host.setDocumentText(result.text);
  host.editor.focus();
  toast("msg.autocorrected", { n: result.changes });
}
