import type { PreviewHost } from "./host";

/**
 * "Enter as line break": flips whether a single line break inside a paragraph shows
 * as a break, stores the choice, and redraws. The flag is part of the preview's key,
 * so the preview renders again; the menu's check follows.
 */
export function togglePreviewBreaks(host: PreviewHost): void {
  const on = !host.state.previewBreaks;
  host.state.previewBreaks = on;
  void host.platform.setPref?.("previewBreaks", on ? "on" : "off");
  host.renderText?.();
  host.renderMenubar?.();
}
