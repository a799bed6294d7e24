import { createDialog, dialogActions, dialogBody, dialogButton, dialogHead, dialogNote } from "./dialog-parts";
import { closeDialog, openModal } from "./modal";

// Every dialog settles at most once and closes before it settles, so the code
// awaiting it runs with the dialog gone and the focus back where it was. A
// dialog replaced by another one never settles: the operation that awaited it
// goes no further, and its buttons, keys and timers can no longer act on
// whichever dialog took its place.

/// Options of `confirmDialog`.
export interface ConfirmOptions {
  title: string;
  message: string;
  confirmLabel: string;
  cancelLabel: string;
}

/// Ask a yes/no question. Answers true for the confirm button; false for
/// cancel, the close button, Escape and a press on the backdrop. The focus
/// starts on cancel. Without a dialog host it answers false at once.
export function confirmDialog(options: ConfirmOptions): Promise<boolean> {
  return new Promise((resolve) => {
    const dialog = createDialog({ label: options.title });
    const answer = onceWhileOpen(dialog, (value: boolean) => {
      closeDialog();
      resolve(value);
    });
    const cancel = dialogButton(options.cancelLabel, () => answer(false));
    dialog.append(
      dialogHead(options.title, options.cancelLabel, () => answer(false)),
      dialogBody(dialogNote(options.message, true)),
      dialogActions(cancel, dialogButton(options.confirmLabel, () => answer(true), true)),
    );
    if (!openModal(dialog, () => answer(false))) return resolve(false);
    cancel.focus({ preventScroll: true });
  });
}

/// Options of `saveChoiceDialog`.
export interface SaveChoiceOptions {
  title: string;
  message: string;
  saveLabel: string;
  discardLabel: string;
  cancelLabel: string;
}

/// The answer of `saveChoiceDialog`.
export type SaveChoice = "save" | "discard" | "cancel";

/// Ask whether to save unsaved changes. The action row holds discard and save;
/// the close button (labelled with the cancel label), Escape and a press on
/// the backdrop answer "cancel". The focus starts on save. Without a dialog
/// host it answers "cancel" at once.
export function saveChoiceDialog(options: SaveChoiceOptions): Promise<SaveChoice> {
  return new Promise((resolve) => {
    const dialog = createDialog({ label: options.title });
    const answer = onceWhileOpen(dialog, (value: SaveChoice) => {
      closeDialog();
      resolve(value);
    });
    const save = dialogButton(options.saveLabel, () => answer("save"), true);
    dialog.append(
      dialogHead(options.title, options.cancelLabel, () => answer("cancel")),
      dialogBody(dialogNote(options.message, true)),
      dialogActions(dialogButton(options.discardLabel, () => answer("discard")), save),
    );
    if (!openModal(dialog, () => answer("cancel"))) return resolve("cancel");
    save.focus({ preventScroll: true });
  });
}

/// Options of `messageDialog`.
export interface MessageOptions {
  title: string;
  message: string;
  closeLabel: string;
}

/// Show a notice with one close button; it, the head's close button, Escape
/// and the backdrop close it. The focus starts on the close button.
export function messageDialog(options: MessageOptions): void {
  const dialog = createDialog({ label: options.title });
  const dismiss = onceWhileOpen(dialog, closeDialog);
  const close = dialogButton(options.closeLabel, dismiss, true);
  dialog.append(
    dialogHead(options.title, options.closeLabel, dismiss),
    dialogBody(dialogNote(options.message, true)),
    dialogActions(close),
  );
  if (openModal(dialog, dismiss)) close.focus({ preventScroll: true });
}

/// One field of `formDialog`.
export interface FormField {
  /// The name of the value in the result.
  key: string;
  label: string;
  /// "text", "number" or "textarea".
  type: "text" | "number" | "textarea";
  /// The initial text.
  value: string;
  /// Bounds of a "number" field, when given.
  min?: number;
  max?: number;
  /// Visible lines of a "textarea" field. Defaults to 8.
  rows?: number;
}

/// An extra button of `formDialog`, between cancel and confirm.
export interface FormAction {
  label: string;
  run(values: Record<string, string>): void;
}

/// Options of `formDialog`.
export interface FormOptions {
  title: string;
  note?: string;
  fields: FormField[];
  confirmLabel: string;
  cancelLabel: string;
  extraActions?: FormAction[];
  onConfirm(values: Record<string, string>): void;
}

let fieldCounter = 0;

/// A form of labelled fields. Confirm (or Enter in a one-line field) closes it
/// and hands `onConfirm` each field's current text by key; an extra action
/// does the same with its own `run`. Cancel, the close button, Escape and a
/// press on the backdrop close it and call nothing. Values are not checked
/// here: callers parse and clamp what they get. The focus goes to the first
/// field, its text selected unless it is a text area.
export function formDialog(options: FormOptions): void {
  const inputs: [string, HTMLInputElement | HTMLTextAreaElement][] = [];
  const values = () => Object.fromEntries(inputs.map(([key, input]) => [key, input.value]));
  const wide = options.fields.some((f) => f.type === "textarea");
  const dialog = createDialog({ label: options.title, wide });
  const finish = onceWhileOpen(dialog, (then: (values: Record<string, string>) => void) => {
    const collected = values();
    closeDialog();
    then(collected);
  });
  const cancel = onceWhileOpen(dialog, closeDialog);
  const body = dialogBody();
  if (options.note) body.append(dialogNote(options.note));
  for (const field of options.fields) {
    const row = formRow(field);
    inputs.push([field.key, row.input]);
    body.append(row.element);
  }
  const buttons = [
    dialogButton(options.cancelLabel, cancel),
    ...(options.extraActions ?? []).map((action) => dialogButton(action.label, () => finish((v) => action.run(v)))),
    dialogButton(options.confirmLabel, () => finish((v) => options.onConfirm(v)), true),
  ];
  dialog.append(dialogHead(options.title, options.cancelLabel, cancel), body, dialogActions(...buttons));

  dialog.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || event.isComposing) return;
    const tag = (event.target as Element | null)?.tagName;
    if (tag !== "INPUT" && tag !== "SELECT") return;
    event.preventDefault();
    finish((v) => options.onConfirm(v));
  });

  if (!openModal(dialog, cancel, { trapFocus: false })) return;
  const first = inputs[0]?.[1];
  if (first) {
    first.focus({ preventScroll: true });
    if (first instanceof HTMLInputElement) first.select();
  }
}

function formRow(field: FormField): { element: HTMLElement; input: HTMLInputElement | HTMLTextAreaElement } {
  const row = document.createElement("div");
  const label = document.createElement("label");
  const id = `qb-field-${++fieldCounter}`;
  label.htmlFor = id;
  label.textContent = field.label;
  let input: HTMLInputElement | HTMLTextAreaElement;
  if (field.type === "textarea") {
    row.className = "qb-form-row qb-form-row-stacked";
    const area = document.createElement("textarea");
    area.rows = field.rows ?? 8;
    area.spellcheck = false;
    input = area;
  } else {
    row.className = "qb-form-row";
    const line = document.createElement("input");
    line.type = field.type === "number" ? "number" : "text";
    if (field.type === "number") {
      if (field.min !== undefined) line.min = String(field.min);
      if (field.max !== undefined) line.max = String(field.max);
    }
    input = line;
  }
  input.id = id;
  input.value = field.value;
  row.append(label, input);
  return { element: row, input };
}

// `fn` runs at most once, and only while `dialog` is the open dialog.
function onceWhileOpen<A extends unknown[]>(dialog: HTMLElement, fn: (...args: A) => void): (...args: A) => void {
  let done = false;
  return (...args: A) => {
    if (done || !dialog.isConnected) return;
    done = true;
    fn(...args);
  };
}
