import "./shell.css";

// The building blocks of every dialog, general and special, so that all of
// them share one frame: a head row, a body and an action row.

const SVG_NS = "http://www.w3.org/2000/svg";

/// The close icon: a thin cross, drawn in the current text colour.
export function closeIcon(): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", "14");
  svg.setAttribute("height", "14");
  svg.setAttribute("aria-hidden", "true");
  const path = document.createElementNS(SVG_NS, "path");
  path.setAttribute("d", "M3.5 3.5l9 9M12.5 3.5l-9 9");
  path.setAttribute("stroke", "currentColor");
  path.setAttribute("stroke-width", "1.6");
  path.setAttribute("stroke-linecap", "round");
  path.setAttribute("fill", "none");
  svg.append(path);
  return svg;
}

/// Options of `createDialog`.
export interface DialogFrameOptions {
  /// The accessible name of the dialog, usually its title.
  label?: string;
  /// The wide form (720 px) for dialogs with a multi-line field. Defaults to false (360 px).
  wide?: boolean;
  /// Extra class names for special dialogs that set their own width.
  className?: string;
}

/// An empty dialog element (role "dialog", modal) to fill with a head, a body
/// and an action row and to hand to `openModal`.
export function createDialog(options: DialogFrameOptions = {}): HTMLElement {
  const dialog = document.createElement("div");
  dialog.className = "qb-dialog" + (options.wide ? " qb-dialog-wide" : "") + (options.className ? " " + options.className : "");
  dialog.setAttribute("role", "dialog");
  dialog.setAttribute("aria-modal", "true");
  if (options.label) dialog.setAttribute("aria-label", options.label);
  return dialog;
}

/// The head row: the title, then a close button at the right end whose
/// tooltip and accessible label are `closeLabel`.
export function dialogHead(title: string, closeLabel: string, onClose: () => void): HTMLElement {
  const head = document.createElement("div");
  head.className = "qb-dialog-head";
  const titleEl = document.createElement("span");
  titleEl.className = "qb-dialog-title";
  titleEl.textContent = title;
  const close = document.createElement("button");
  close.type = "button";
  close.className = "qb-dialog-close";
  close.title = closeLabel;
  close.setAttribute("aria-label", closeLabel);
  close.append(closeIcon());
  close.addEventListener("click", onClose);
  head.append(titleEl, close);
  return head;
}

/// The scrolling body of a dialog, holding `children` in order.
export function dialogBody(...children: Node[]): HTMLElement {
  const body = document.createElement("div");
  body.className = "qb-dialog-body";
  body.append(...children);
  return body;
}

/// A body paragraph with `text` as text. With `keepLines` its line breaks show.
export function dialogNote(text: string, keepLines = false): HTMLParagraphElement {
  const note = document.createElement("p");
  note.className = keepLines ? "qb-dialog-note qb-dialog-message" : "qb-dialog-note";
  note.textContent = text;
  return note;
}

/// A dialog button; the primary one completes the dialog and wears the accent colour.
export function dialogButton(label: string, onClick: () => void, primary = false): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = primary ? "qb-btn qb-primary" : "qb-btn";
  button.textContent = label;
  button.addEventListener("click", onClick);
  return button;
}

/// The action row at the foot of a dialog.
export function dialogActions(...buttons: HTMLElement[]): HTMLElement {
  const row = document.createElement("div");
  row.className = "qb-dialog-actions";
  row.append(...buttons);
  return row;
}
