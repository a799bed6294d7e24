import { translate } from "../shell/i18n/translate";
import type { UiApp } from "./host";
import { renderMenubar } from "./menubar";
import { renderPanes } from "./panes";
import { renderStatusbar } from "./statusbar";
import { renderTabActions, renderTabbar } from "./tabbar";
import { pageTitle } from "./title";
import { renderToolbar } from "./toolbar";

// Each redraw goes through the App's own method when it has one, so that a part which
// wraps a redraw (the MCP status, the outline) is drawn the same way from here.
const menubar = (app: UiApp) => (app.renderMenubar ? app.renderMenubar() : renderMenubar(app.menubarEl, app));
const toolbar = (app: UiApp) => (app.renderToolbar ? app.renderToolbar() : renderToolbar(app.toolbarEl, app));
const tabbar = (app: UiApp) => (app.renderTabbar ? app.renderTabbar() : renderTabbar(app.tabbarEl, app));
const statusbar = (app: UiApp) => (app.renderStatusbar ? app.renderStatusbar() : renderStatusbar(app.statusEl, app));
const panes = (app: UiApp) => (app.renderPanes ? app.renderPanes() : renderPanes(app));

/** Shows the outline column while the outline is on, except in the narrow layout. */
export function syncOutlineColumn(app: UiApp): void {
  app.outlineEl.hidden = !(app.state.outline && !app.narrow.matches);
}

/**
 * The text state after a change, an activation or a document operation: the session
 * save, the editor's editability, the title, the delayed preview and outline, the
 * outline column, the tab bar and the status bar.
 */
export function renderText(app: UiApp): void {
  app.scheduleSessionSave?.();
  const doc = app.active();
  app.editor?.setEditable?.(doc !== null, doc ? "" : translate("empty.editor"));
  document.title = pageTitle(doc);
  app.schedulePreviewRender?.();
  app.scheduleOutlineRender?.();
  syncOutlineColumn(app);
  tabbar(app);
  statusbar(app);
}

/** Draws the whole shell: menu bar, tool bar, tab bar, status bar, panes, text state, outline and the new-tab button. */
export function renderAll(app: UiApp): void {
  menubar(app);
  toolbar(app);
  tabbar(app);
  statusbar(app);
  panes(app);
  renderText(app);
  app.renderOutlineNow?.();
  renderTabActions(app.tabActionsEl, app);
}
