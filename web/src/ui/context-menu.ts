import { translate } from "../shell/i18n/translate";
import { logAction } from "../shell/log";
import { clampInside } from "./layout";
import type { ContextMenuEntry } from "./menu-model";
import "./menus.css";

/** The id of the page element that holds the one context menu, above dialogs. */
export const CONTEXT_MENU_HOST_ID = "contextmenu-host";

let openMenu: HTMLElement | null = null;
let listening = false;

/** Removes the open context menu, if any. */
export function hideContextMenu(): void {
  const menu = openMenu;
  openMenu = null;
  if (!menu) return;
  const host = menu.parentElement;
  menu.remove();
  if (host && host.id === CONTEXT_MENU_HOST_ID && host.childElementCount === 0) host.hidden = true;
}

function listenOnce(): void {
  if (listening) return;
  listening = true;
  document.addEventListener(
    "mousedown",
    (event) => {
      const target = event.target;
      if (openMenu && !(target instanceof Node && openMenu.contains(target))) hideContextMenu();
    },
    true,
  );
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") hideContextMenu();
  });
  window.addEventListener("blur", hideContextMenu);
  window.addEventListener("resize", hideContextMenu);
}

function entryButton(entry: Exclude<ContextMenuEntry, "sep">): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "qb-menu-item";
  button.setAttribute("role", entry.checked === undefined ? "menuitem" : "menuitemcheckbox");
  if (entry.checked !== undefined) button.setAttribute("aria-checked", String(entry.checked));
  if (entry.checked) button.classList.add("qb-checked");
  const dot = document.createElement("span");
  dot.className = "qb-menu-check";
  const label = document.createElement("span");
  label.className = "qb-menu-label";
  label.textContent = translate(entry.key, entry.vars);
  button.append(dot, label);
  if (entry.disabled) {
    button.disabled = true;
  } else {
    button.addEventListener("click", (event) => {
      event.stopPropagation();
      hideContextMenu();
      logAction("menu", entry.key);
      entry.run?.();
    });
  }
  return button;
}

/**
 * Shows a context menu at (x, y) in window coordinates, moved so that it stays 8 px
 * inside the window; any menu open before is removed. Answers the menu element, or
 * null when the page has no context-menu host.
 */
export function showContextMenu(x: number, y: number, items: readonly ContextMenuEntry[]): HTMLElement | null {
  hideContextMenu();
  const host = document.getElementById(CONTEXT_MENU_HOST_ID);
  if (!host) return null;
  listenOnce();
  const menu = document.createElement("div");
  menu.className = "qb-context-menu";
  menu.setAttribute("role", "menu");
  for (const entry of items) {
    if (entry === "sep") {
      const rule = document.createElement("div");
      rule.className = "qb-menu-sep";
      rule.setAttribute("role", "separator");
      menu.append(rule);
    } else {
      menu.append(entryButton(entry));
    }
  }
  host.hidden = false;
  host.append(menu);
  openMenu = menu;
  const box = menu.getBoundingClientRect();
  menu.style.left = `${clampInside(x, box.width, window.innerWidth)}px`;
  menu.style.top = `${clampInside(y, box.height, window.innerHeight)}px`;
  return menu;
}
