import { logInfo } from "../shell/log";
import { writeEditorPrefs } from "../shell/prefs";
import { applyPreviewCjkFont, clampFontSize, cjkFont, declareWenkaiFace, editorFontStack, latinFont, ZOOM_BASE_PX } from "./fonts";
import { rootElement, type LooksHost } from "./host";

function usedFont(el: Element | null | undefined): string {
  if (!el || typeof getComputedStyle === "undefined") return "";
  return getComputedStyle(el).fontFamily;
}

/**
 * Applies the editor settings at once: the font size to editor and preview together (which
 * is what zooming changes), the editor's font stack, the preview's code font and Chinese
 * alias, and word wrap. Writes what it did to the run log, with the fonts the editor and the
 * preview really use.
 */
export function applyEditorPrefs(host: LooksHost): void {
  const { wrap, fontSize, fontFamily, cjkFont: cjkId } = host.state.editor;
  const root = rootElement();
  declareWenkaiFace();
  const px = `${fontSize}px`;
  root.style.setProperty("--editor-fs", px);
  root.style.setProperty("--preview-fs", px);
  const stack = editorFontStack(fontFamily, cjkId);
  root.style.setProperty("--mono", stack);
  root.style.setProperty("--preview-latin", latinFont(fontFamily).families.join(", "));
  const rules = applyPreviewCjkFont(cjkId);
  host.editor?.setWordWrap?.(wrap);
  host.editor?.refreshWrapLayout?.();
  const lines = [
    `size=${fontSize}`,
    `latin=${fontFamily}→${latinFont(fontFamily).id}`,
    `cjk=${cjkId}→${cjkFont(cjkId).id}`,
    `stack=${stack}`,
    `rules=${rules || "(无)"}`,
  ];
  // The fonts really in use are read once the page has drawn with the new settings: asking
  // now would make the web view work out every style at once, in the middle of the start.
  setTimeout(() => {
    lines.push(`editorUses=${usedFont(host.editor?.view?.scrollDOM)}`, `previewUses=${usedFont(host.previewEl)}`, `wrap=${wrap ? "on" : "off"}`);
    logInfo("editor", "编辑器设置", lines.join("\n"));
  }, 0);
}

/** Stores all four editor settings together. */
export function persistEditorPrefs(host: LooksHost): void {
  const store = host.platform;
  if (!store.getPref || !store.setPref) return;
  void writeEditorPrefs({ getPref: store.getPref.bind(store), setPref: store.setPref.bind(store) }, host.state.editor);
}

function changed(host: LooksHost): void {
  applyEditorPrefs(host);
  persistEditorPrefs(host);
  host.renderMenubar?.();
}

/** Chooses the code font. */
export function setFont(host: LooksHost, id: string): void {
  host.state.editor = { ...host.state.editor, fontFamily: id };
  changed(host);
}

/** Chooses the Chinese font. */
export function setCjkFont(host: LooksHost, id: string): void {
  host.state.editor = { ...host.state.editor, cjkFont: id };
  changed(host);
}

export function toggleWordWrap(host: LooksHost): void {
  host.state.editor = { ...host.state.editor, wrap: !host.state.editor.wrap };
  changed(host);
}

/** Sets the font size within its limits; at a limit nothing changes and nothing is written. */
export function setFontSize(host: LooksHost, px: number): void {
  const size = clampFontSize(px);
  if (size === host.state.editor.fontSize) return;
  host.state.editor = { ...host.state.editor, fontSize: size };
  applyEditorPrefs(host);
  persistEditorPrefs(host);
  host.renderStatusbar?.();
}

export function zoomIn(host: LooksHost): void {
  setFontSize(host, host.state.editor.fontSize + 1);
}

export function zoomOut(host: LooksHost): void {
  setFontSize(host, host.state.editor.fontSize - 1);
}

export function resetZoom(host: LooksHost): void {
  setFontSize(host, ZOOM_BASE_PX);
}
