// Shown before (or without) the language tables, hence one fixed bilingual text.
const TITLE = "启动失败 / Failed to start";
const HINT = "请重启应用。若反复出现，请把这段信息发给客服。 / Please restart; if it persists, send this message to support.";

/** The error as text for the failure block. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.stack || `${error.name}: ${error.message}`;
  return typeof error === "string" ? error : String(error);
}

/**
 * Appends the start-failure block to `appEl`, only when it has no child elements
 * (in the main page its bars are always there, so nothing is drawn over them).
 * The error is set as text. Answers whether the block was added.
 */
export function renderStartFailure(appEl: HTMLElement | null, error: unknown): boolean {
  if (!appEl || appEl.childElementCount > 0) return false;
  const doc = appEl.ownerDocument;
  const box = doc.createElement("div");
  box.setAttribute("style", "padding:24px;font:15px/1.7 system-ui,sans-serif;color:#444;max-width:640px;margin:10vh auto");
  const title = doc.createElement("p");
  title.setAttribute("style", "font-weight:600;margin:0 0 8px");
  title.textContent = TITLE;
  const detail = doc.createElement("pre");
  detail.setAttribute("style", "white-space:pre-wrap;word-break:break-word;font:13px/1.6 ui-monospace,monospace");
  detail.textContent = errorText(error);
  const hint = doc.createElement("p");
  hint.textContent = HINT;
  box.append(title, detail, hint);
  appEl.append(box);
  return true;
}
