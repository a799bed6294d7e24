import type { ThemeId } from "../app/types";
import { nextTheme } from "../ui/menubar";
import { applyBackgroundScrim } from "./background";
import { rootElement, type LooksHost } from "./host";

/** A theme id as the palette in force: "auto" follows the system's colour scheme. */
export function resolveTheme(theme: ThemeId, systemDark: boolean): Exclude<ThemeId, "auto"> {
  if (theme === "auto") return systemDark ? "dark" : "light";
  return theme;
}

/**
 * Puts the chosen theme's palette in place: the resolved id goes on the root element, the
 * diagrams of the editor and the preview are drawn again in it while they show, and the
 * background's veil takes the theme's colour.
 */
export function applyTheme(host: LooksHost): void {
  host.state.resolvedTheme = resolveTheme(host.state.theme, host.systemDark);
  rootElement().dataset.theme = host.state.resolvedTheme;
  if (host.state.wireframeEdit) host.applyWireframeEdit?.();
  // The palette is one of the render's options: a render with it changed recolours the diagrams.
  host.renderPreview?.();
  applyBackgroundScrim(host);
}

/** Chooses a theme, applies and stores it. */
export function setTheme(host: LooksHost, id: ThemeId): void {
  host.state.theme = id;
  applyTheme(host);
  void host.platform.setPref?.("theme", id);
  host.renderMenubar?.();
}

/** The menu bar's toggle: the theme after the one in force, which leaves "auto". */
export function toggleTheme(host: LooksHost): void {
  const from = host.state.theme === "auto" ? host.state.resolvedTheme : host.state.theme;
  setTheme(host, nextTheme(from));
}

/** The system's colour scheme changed: an "auto" theme follows it. */
export function systemSchemeChanged(host: LooksHost, dark: boolean): void {
  const changed = host.systemDark !== dark;
  host.systemDark = dark;
  if (!changed || host.state.theme !== "auto") return;
  applyTheme(host);
  host.renderMenubar?.();
}
