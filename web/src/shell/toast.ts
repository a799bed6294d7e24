import "./shell.css";

/// The id of the page element that holds the toasts.
export const TOAST_HOST_ID = "toast-host";

/// How long a toast stays on screen: 2400 ms.
export const TOAST_MS = 2400;

/// Show `text` as a toast at the bottom of the window for `TOAST_MS`. The text
/// is set as text, never as markup: toasts carry file names, error texts and
/// other outside text. Toasts stack, oldest on top; equal texts are not merged.
/// Does nothing when the page has no toast host.
export function showToast(text: string): void {
  if (typeof document === "undefined") return;
  const host = document.getElementById(TOAST_HOST_ID);
  if (!host) return;
  const toast = document.createElement("div");
  toast.className = "qb-toast";
  toast.setAttribute("role", "status");
  toast.textContent = String(text);
  host.append(toast);
  setTimeout(() => toast.remove(), TOAST_MS);
}

/// The App's report to the user: a toast with `text`.
export function notify(text: string): void {
  showToast(text);
}
