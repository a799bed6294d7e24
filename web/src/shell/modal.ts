import { trapFocus, watchEscape } from "./focus-trap";
import "./shell.css";

/// The id of the page element that holds the one open dialog.
export const DIALOG_HOST_ID = "dialog-host";

// Releases what the open dialog holds (its focus trap or key watch).
let releaseActive: (() => void) | null = null;

function dialogHost(): HTMLElement | null {
  return typeof document === "undefined" ? null : document.getElementById(DIALOG_HOST_ID);
}

/// Whether a dialog is open.
export function isDialogOpen(): boolean {
  return !!dialogHost()?.querySelector(".qb-dialog-backdrop");
}

/// Close the open dialog without answering it: release its focus trap and
/// empty the dialog host. Safe to call when nothing is open.
export function closeDialog(): void {
  const release = releaseActive;
  releaseActive = null;
  release?.();
  const host = dialogHost();
  if (host) {
    host.replaceChildren();
    host.hidden = true;
  }
}

/// Options of `openModal`.
export interface ModalOptions {
  /// Trap the focus inside the dialog. Defaults to true. Without the trap,
  /// Escape still cancels and the caller places the focus.
  trapFocus?: boolean;
}

/// Show `dialog` as the one open dialog: whatever was open closes first
/// (unanswered), the dialog goes on a backdrop in the dialog host, a mouse
/// press on the backdrop itself (not one that starts on the dialog) and
/// Escape call `cancel`. Returns the backdrop, or null when the page has no
/// dialog host (then nothing happens).
export function openModal(dialog: HTMLElement, cancel: () => void, options: ModalOptions = {}): HTMLElement | null {
  const host = dialogHost();
  if (!host) return null;
  closeDialog();
  const backdrop = document.createElement("div");
  backdrop.className = "qb-dialog-backdrop";
  backdrop.addEventListener("mousedown", (event) => {
    if (event.target === backdrop) cancel();
  });
  backdrop.append(dialog);
  host.append(backdrop);
  host.hidden = false;
  releaseActive = options.trapFocus === false ? watchEscape(dialog, cancel) : trapFocus(dialog, cancel);
  return backdrop;
}
