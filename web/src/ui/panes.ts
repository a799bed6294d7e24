import type { ViewMode } from "../app/types";
import { translate } from "../shell/i18n/translate";
import { runCommand, type UiApp } from "./host";
import { icon } from "./icons";
import "./bars.css";

/** The view mode in force: the active document's, or "edit" without one. */
export function currentViewMode(app: UiApp): ViewMode {
  return app.active()?.viewMode ?? "edit";
}

/** Whether a button of the view bar shows as pressed. The normal layout has no split button, so "Edit" stands for split too. */
export function viewButtonPressed(button: ViewMode, mode: ViewMode, narrow: boolean): boolean {
  if (narrow) return button === mode;
  return button === "edit" ? mode !== "preview" : mode === button;
}

/** The view switch: Edit and Preview, and Split between them in the narrow layout. */
export function renderViewbar(el: HTMLElement, app: UiApp): void {
  const mode = currentViewMode(app);
  const narrow = app.narrow.matches;
  const plain = app.active()?.mode === "plain";
  const modes: readonly ViewMode[] = narrow ? ["edit", "split", "preview"] : ["edit", "preview"];
  const group = document.createElement("div");
  group.className = "qb-viewbar-group";
  group.setAttribute("role", "group");
  for (const button of modes) {
    const el = document.createElement("button");
    el.type = "button";
    el.className = "qb-view-button";
    el.dataset.mode = button;
    const label = translate(`view.${button}`);
    el.textContent = label;
    el.title = button === "preview" && plain ? `${label} · ${translate("view.plainHint")}` : label;
    const pressed = viewButtonPressed(button, mode, narrow);
    el.classList.toggle("qb-active", pressed);
    el.setAttribute("aria-pressed", String(pressed));
    el.addEventListener("click", () => runCommand(app, "setViewMode", button));
    group.append(el);
  }
  el.replaceChildren(group);
}

/** The handle between the panes: one button that shows or hides the preview beside the editor. */
export function renderPaneHandle(el: HTMLElement, app: UiApp): void {
  const split = currentViewMode(app) === "split";
  const button = document.createElement("button");
  button.type = "button";
  button.className = "qb-pane-toggle";
  const label = translate(split ? "view.collapsePreview" : "view.expandPreview");
  button.title = label;
  button.setAttribute("aria-label", label);
  button.setAttribute("aria-expanded", String(split));
  button.append(icon(split ? "chevronRight" : "chevronLeft"));
  button.addEventListener("click", () => runCommand(app, "toggleSplit"));
  el.replaceChildren(button);
}

/**
 * Applies the view mode to the panes: in "edit" the preview pane is collapsed and
 * inert, in "preview" the editor pane and the handle are hidden, in "split" both show.
 * The view bar and the handle follow, and a visible preview renders at once.
 */
export function renderPanes(app: UiApp): void {
  const mode = currentViewMode(app);
  app.panesEl.dataset.view = mode;
  const previewPane = app.previewEl.closest<HTMLElement>(".qb-pane") ?? app.previewEl;
  const collapsed = mode === "edit";
  previewPane.toggleAttribute("inert", collapsed);
  previewPane.setAttribute("aria-hidden", String(collapsed));
  parkPreview(app.previewEl, collapsed);
  renderViewbar(app.viewbarEl, app);
  renderPaneHandle(app.handleEl, app);
  if (mode !== "edit") app.flushPreviewRender?.();
}

/** The class of a collapsed preview whose content the browser neither lays out nor paints. */
export const PARKED_PREVIEW_CLASS = "qb-parked";
/** How long the preview pane takes to collapse: its width's transition, 0.26 s. */
const COLLAPSE_MS = 260;
const parking = new WeakMap<HTMLElement, ReturnType<typeof setTimeout>>();

/**
 * A collapsed preview is parked once its pane has finished shrinking: at no width every
 * line of it would wrap at every character, and the browser would lay the whole rendered
 * document out again on every key typed beside it. Parked, it keeps its content and scroll
 * position; it comes back at once when the preview shows again.
 */
function parkPreview(preview: HTMLElement, collapsed: boolean): void {
  const pending = parking.get(preview);
  if (pending !== undefined) clearTimeout(pending);
  parking.delete(preview);
  if (!collapsed) {
    preview.classList.remove(PARKED_PREVIEW_CLASS);
    return;
  }
  if (preview.classList.contains(PARKED_PREVIEW_CLASS)) return;
  parking.set(
    preview,
    setTimeout(() => {
      parking.delete(preview);
      preview.classList.add(PARKED_PREVIEW_CLASS);
    }, COLLAPSE_MS),
  );
}

/** Gives the active document another view mode; nothing without one or when it already has it. */
export function setViewMode(app: UiApp, mode: ViewMode): void {
  const doc = app.active();
  if (!doc || doc.viewMode === mode) return;
  doc.viewMode = mode;
  if (app.renderPanes) app.renderPanes();
  else renderPanes(app);
}

/** Split becomes edit; edit and preview become split. */
export function toggleSplit(app: UiApp): void {
  const doc = app.active();
  if (!doc) return;
  setViewMode(app, doc.viewMode === "split" ? "edit" : "split");
}
