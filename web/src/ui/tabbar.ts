import { isDirty } from "../documents/document-record";
import { translate, uiLanguage } from "../shell/i18n/translate";
import { runCommand, type UiApp } from "./host";
import { icon } from "./icons";
import "./bars.css";

/**
 * What the tab bar shows: the language, the active id and each document's id, name,
 * path and modified flag. The bar is drawn again only when this changes, so typing
 * redraws it only when a modified dot appears or vanishes.
 */
export function tabbarSignature(app: UiApp): string {
  const docs = app.state.docs.map((doc) => [doc.id, doc.name, doc.path ?? "", isDirty(doc) ? 1 : 0]);
  return JSON.stringify([uiLanguage(), app.state.activeId, docs]);
}

const drawnWith = new WeakMap<HTMLElement, string>();

const DRAGGING = "qb-dragging";
const DROP_TARGET = "qb-drop-target";

function clearDragMarks(bar: HTMLElement): void {
  for (const tab of bar.querySelectorAll(`.${DRAGGING}, .${DROP_TARGET}`)) tab.classList.remove(DRAGGING, DROP_TARGET);
}

function carriesText(event: DragEvent): boolean {
  return !!event.dataTransfer && Array.from(event.dataTransfer.types).includes("text/plain");
}

function tabElement(bar: HTMLElement, app: UiApp, id: number, name: string, path: string | null, modified: boolean): HTMLElement {
  const tab = document.createElement("div");
  tab.className = "qb-tab";
  tab.setAttribute("role", "tab");
  tab.dataset.id = String(id);
  tab.draggable = true;
  const active = id === app.state.activeId;
  tab.classList.toggle("qb-active", active);
  tab.classList.toggle("qb-modified", modified);
  tab.setAttribute("aria-selected", String(active));
  const tip = path ?? name;
  tab.title = tip;

  const dot = document.createElement("span");
  dot.className = "qb-tab-dot";
  dot.setAttribute("aria-hidden", "true");
  const label = document.createElement("span");
  label.className = "qb-tab-name";
  label.textContent = name;
  label.title = tip;
  const close = document.createElement("button");
  close.type = "button";
  close.className = "qb-tab-close";
  const closeLabel = translate("action.close");
  close.title = closeLabel;
  close.setAttribute("aria-label", closeLabel);
  close.draggable = false;
  close.append(icon("close"));
  tab.append(dot, label, close);

  tab.addEventListener("click", () => runCommand(app, "activate", id));
  close.addEventListener("click", (event) => {
    event.stopPropagation();
    runCommand(app, "closeDoc", id);
  });
  tab.addEventListener("dragstart", (event) => {
    event.dataTransfer?.setData("text/plain", String(id));
    if (event.dataTransfer) event.dataTransfer.effectAllowed = "move";
    tab.classList.add(DRAGGING);
  });
  tab.addEventListener("dragover", (event) => {
    if (!carriesText(event)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "move";
    tab.classList.add(DROP_TARGET);
  });
  tab.addEventListener("dragleave", () => tab.classList.remove(DROP_TARGET));
  tab.addEventListener("drop", (event) => {
    event.preventDefault();
    clearDragMarks(bar);
    const dragged = Number(event.dataTransfer?.getData("text/plain"));
    if (!Number.isInteger(dragged) || dragged <= 0) return;
    const index = app.state.docs.findIndex((doc) => doc.id === id);
    if (index >= 0) runCommand(app, "moveDoc", dragged, index);
  });
  tab.addEventListener("dragend", () => clearDragMarks(bar));
  return tab;
}

/** Scrolls the bar sideways by just enough to show the active tab whole. */
export function revealActiveTab(bar: HTMLElement): void {
  const tab = bar.querySelector<HTMLElement>(".qb-tab.qb-active");
  if (!tab) return;
  const start = tab.offsetLeft;
  const end = start + tab.offsetWidth;
  if (start < bar.scrollLeft) bar.scrollLeft = start;
  else if (end > bar.scrollLeft + bar.clientWidth) bar.scrollLeft = end - bar.clientWidth;
}

/** Draws one tab per document, unless nothing that the tabs show has changed. */
export function renderTabbar(bar: HTMLElement, app: UiApp): void {
  const signature = tabbarSignature(app);
  if (drawnWith.get(bar) === signature) return;
  drawnWith.set(bar, signature);
  bar.setAttribute("role", "tablist");
  bar.replaceChildren(
    ...app.state.docs.map((doc) => tabElement(bar, app, doc.id, doc.name, doc.path, isDirty(doc))),
  );
  revealActiveTab(bar);
}

/**
 * The bar's own mouse handling, installed once: a double click beside the tabs opens a
 * new document, and a vertical wheel turn scrolls overflowing tabs sideways.
 */
export function bindTabbar(bar: HTMLElement, app: UiApp): void {
  bar.addEventListener("dblclick", (event) => {
    const target = event.target;
    if (target instanceof Element && target.closest(".qb-tab")) return;
    runCommand(app, "newFile");
  });
  bar.addEventListener(
    "wheel",
    (event) => {
      if (event.deltaY === 0 || bar.scrollWidth <= bar.clientWidth) return;
      event.preventDefault();
      bar.scrollLeft += event.deltaY;
    },
    { passive: false },
  );
}

/** The new-tab button beside the tabs. */
export function renderTabActions(el: HTMLElement, app: UiApp): void {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "qb-new-tab";
  const label = translate("action.new");
  button.title = label;
  button.setAttribute("aria-label", label);
  button.append(icon("plus"));
  button.addEventListener("click", () => runCommand(app, "newFile"));
  el.replaceChildren(button);
}
