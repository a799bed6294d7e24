import type { ThemeId } from "../app/types";
import { translate } from "../shell/i18n/translate";
import { logAction } from "../shell/log";
import { hasCommand, runCommand, type UiApp } from "./host";
import { icon, svgFromMarkup } from "./icons";
import { edgeShift, isTouchLayout } from "./layout";
import { entriesOf, testOn, visibleMenuItems, type MenuEntry, type MenuItem } from "./menu-model";
import { menuTree } from "./menu-tree";
import "./menus.css";

/** The order in which the theme toggle steps through the themes. */
export const THEME_CYCLE: readonly Exclude<ThemeId, "auto">[] = ["dark", "light", "blue", "pi"];

/** The theme that the toggle selects next, after the theme in effect. */
export function nextTheme(resolved: Exclude<ThemeId, "auto">): Exclude<ThemeId, "auto"> {
  const at = THEME_CYCLE.indexOf(resolved);
  return THEME_CYCLE[(at + 1) % THEME_CYCLE.length];
}

/** A top label as the touch layout shows it: "File(F)" becomes "File". */
export function shortTopLabel(label: string): string {
  return label.replace(/\s*\(.\)$/u, "");
}

const OPEN = "qb-open";

/** Closes every open drop-down and sub-menu of the bar. */
export function closeMenus(bar: HTMLElement): void {
  for (const open of bar.querySelectorAll(`.qb-menu.${OPEN}, .qb-submenu.${OPEN}`)) {
    open.classList.remove(OPEN);
    open.firstElementChild?.setAttribute("aria-expanded", "false");
  }
}

function itemButton(item: MenuItem, app: UiApp, touch: boolean, submenu: boolean): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "qb-menu-item";
  button.dataset.key = item.key;
  const checked = item.checked ? item.checked(app) : false;
  button.setAttribute("role", item.checked ? "menuitemcheckbox" : "menuitem");
  if (item.checked) button.setAttribute("aria-checked", String(checked));
  if (checked) button.classList.add("qb-checked");
  const disabled = testOn(item.disabled, app);
  if (disabled) {
    button.disabled = true;
    if (!item.run && !submenu) button.classList.add("qb-menu-heading");
  }
  if (item.title) button.title = translate(item.title);

  const dot = document.createElement("span");
  dot.className = "qb-menu-check";
  const label = document.createElement("span");
  label.className = "qb-menu-label";
  label.textContent = translate(item.key, item.vars);
  button.append(dot, label);
  if (item.shortcut && !touch) {
    const shortcut = document.createElement("span");
    shortcut.className = "qb-menu-shortcut";
    shortcut.textContent = item.shortcut;
    button.append(shortcut);
  }
  if (submenu) {
    const arrow = document.createElement("span");
    arrow.className = "qb-menu-arrow";
    arrow.textContent = "›";
    button.append(arrow);
    button.setAttribute("aria-haspopup", "true");
    button.setAttribute("aria-expanded", "false");
  }
  return button;
}

function toggleSubmenu(host: HTMLElement, root: HTMLElement): void {
  const wasOpen = host.classList.contains(OPEN);
  for (const open of root.querySelectorAll(`.qb-submenu.${OPEN}`)) {
    if (open !== host && !open.contains(host)) {
      open.classList.remove(OPEN);
      open.firstElementChild?.setAttribute("aria-expanded", "false");
    }
  }
  host.classList.toggle(OPEN, !wasOpen);
  host.firstElementChild?.setAttribute("aria-expanded", String(!wasOpen));
}

/** Fills one drop-down or sub-menu with the visible entries of `items`. */
export function renderMenuItems(dropdown: HTMLElement, items: readonly MenuEntry[], app: UiApp, bar: HTMLElement): void {
  dropdown.replaceChildren();
  const touch = isTouchLayout();
  for (const entry of visibleMenuItems(items, app)) {
    if (entry === "sep") {
      const rule = document.createElement("div");
      rule.className = "qb-menu-sep";
      rule.setAttribute("role", "separator");
      dropdown.append(rule);
      continue;
    }
    if (entry.children) {
      const host = document.createElement("div");
      host.className = "qb-submenu";
      const button = itemButton(entry, app, touch, true);
      const list = document.createElement("div");
      list.className = "qb-submenu-list";
      list.setAttribute("role", "menu");
      renderMenuItems(list, entriesOf(entry.children, app), app, bar);
      button.addEventListener("click", (event) => {
        event.stopPropagation();
        toggleSubmenu(host, (host.closest(".qb-menu-dropdown") as HTMLElement | null) ?? dropdown);
      });
      host.append(button, list);
      dropdown.append(host);
      continue;
    }
    const button = itemButton(entry, app, touch, false);
    button.addEventListener("click", (event) => {
      event.stopPropagation();
      if (button.disabled) return;
      closeMenus(bar);
      logAction("menu", entry.key);
      entry.run?.(app);
    });
    dropdown.append(button);
  }
}

// Keeps an open drop-down 8 px inside the window.
function placeDropdown(dropdown: HTMLElement): void {
  dropdown.style.left = "0px";
  const box = dropdown.getBoundingClientRect();
  const shift = edgeShift(box.left, box.right, window.innerWidth);
  if (shift !== 0) dropdown.style.left = `${shift}px`;
}

const boundBars = new WeakMap<HTMLElement, { app: UiApp; touch: boolean }>();

function bindBar(bar: HTMLElement, app: UiApp): void {
  const known = boundBars.get(bar);
  boundBars.set(bar, { app, touch: isTouchLayout() });
  if (known) return;
  document.addEventListener(
    "pointerdown",
    (event) => {
      const target = event.target;
      if (!(target instanceof Element) || !target.closest(".qb-menu")) closeMenus(bar);
    },
    true,
  );
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") closeMenus(bar);
  });
  window.addEventListener("blur", () => closeMenus(bar));
  // The top labels and shortcut labels depend on the touch layout, which a resize can change.
  window.addEventListener("resize", () => {
    const bound = boundBars.get(bar);
    if (bound && bound.touch !== isTouchLayout()) renderMenubar(bar, bound.app);
  });
}

function pluginButton(button: ReturnType<UiApp["registry"]["toolbarButtons"]>[number], app: UiApp, bar: HTMLElement): HTMLButtonElement {
  const el = document.createElement("button");
  el.type = "button";
  el.className = "qb-menubar-tool";
  el.dataset.plugin = button.id;
  const label = translate(button.labelKey);
  el.title = label;
  el.setAttribute("aria-label", label);
  const svg = svgFromMarkup(button.iconSvg);
  if (svg) el.append(svg);
  const text = document.createElement("span");
  text.className = "qb-menubar-tool-label";
  text.textContent = label;
  el.append(text);
  el.addEventListener("click", (event) => {
    event.stopPropagation();
    closeMenus(bar);
    button.onClick(app.pluginContext ? app.pluginContext() : app);
  });
  return el;
}

function themeToggle(app: UiApp, bar: HTMLElement): HTMLButtonElement {
  const next = nextTheme(app.state.resolvedTheme);
  const el = document.createElement("button");
  el.type = "button";
  el.className = "qb-menubar-tool qb-theme-toggle";
  const tip = `${translate("action.toggleTheme")} · ${translate(`theme.${app.state.theme}`)}`;
  el.title = tip;
  el.setAttribute("aria-label", tip);
  el.append(icon(next === "light" || next === "pi" ? "sun" : "moon"));
  const text = document.createElement("span");
  text.className = "qb-menubar-tool-label";
  text.textContent = translate(`theme.${next}`);
  el.append(text);
  el.disabled = !hasCommand(app, "toggleTheme");
  el.addEventListener("click", (event) => {
    event.stopPropagation();
    closeMenus(bar);
    runCommand(app, "toggleTheme");
  });
  return el;
}

/** The bar's class while its tool buttons show only their icons for lack of room. */
const ICONS_ONLY = "qb-menubar-icons";

/**
 * Shows the labels of the plugins' buttons and the theme toggle when the bar has room for
 * them, and only their icons (their tooltips keep the label) when it has not, as at the
 * smallest window in German or French.
 */
export function fitMenubar(bar: HTMLElement): void {
  bar.classList.remove(ICONS_ONLY);
  if (bar.scrollWidth > bar.clientWidth) bar.classList.add(ICONS_ONLY);
}

// The fit waits for the frame, where the layout is made anyway; a change of the bar's width
// fits it again without a rebuild.
const fitPending = new WeakSet<HTMLElement>();
const widthWatched = new WeakSet<HTMLElement>();
function scheduleMenubarFit(bar: HTMLElement): void {
  if (!fitPending.has(bar) && typeof requestAnimationFrame !== "undefined") {
    fitPending.add(bar);
    requestAnimationFrame(() => {
      fitPending.delete(bar);
      fitMenubar(bar);
    });
  }
  if (widthWatched.has(bar) || typeof ResizeObserver === "undefined") return;
  widthWatched.add(bar);
  // As for the status bar: the width is first taken after the frame's layout, not here.
  let width: number | null = null;
  new ResizeObserver(() => {
    if (bar.clientWidth === width) return;
    const first = width === null;
    width = bar.clientWidth;
    if (!first) fitMenubar(bar);
  }).observe(bar);
}

/**
 * Builds the whole menu bar anew: the five menus, a spacer, the plugins' tool buttons
 * and the theme toggle. Everything that was open is closed by the rebuild.
 */
export function renderMenubar(bar: HTMLElement, app: UiApp): void {
  bindBar(bar, app);
  bar.replaceChildren();
  const touch = isTouchLayout();
  for (const top of menuTree) {
    const menu = document.createElement("div");
    menu.className = "qb-menu";
    menu.dataset.menu = top.key;
    const button = document.createElement("button");
    button.type = "button";
    button.className = "qb-menu-button";
    button.setAttribute("aria-haspopup", "menu");
    button.setAttribute("aria-expanded", "false");
    const label = translate(top.key);
    button.textContent = touch ? shortTopLabel(label) : label;
    const dropdown = document.createElement("div");
    dropdown.className = "qb-menu-dropdown";
    dropdown.setAttribute("role", "menu");
    renderMenuItems(dropdown, entriesOf(top.items, app), app, bar);
    button.addEventListener("click", (event) => {
      event.stopPropagation();
      const wasOpen = menu.classList.contains(OPEN);
      closeMenus(bar);
      if (wasOpen) return;
      renderMenuItems(dropdown, entriesOf(top.items, app), app, bar);
      menu.classList.add(OPEN);
      button.setAttribute("aria-expanded", "true");
      placeDropdown(dropdown);
    });
    menu.append(button, dropdown);
    bar.append(menu);
  }
  const spacer = document.createElement("div");
  spacer.className = "qb-menubar-spacer";
  bar.append(spacer);
  for (const button of app.registry.toolbarButtons()) bar.append(pluginButton(button, app, bar));
  bar.append(themeToggle(app, bar));
  scheduleMenubarFit(bar);
}
