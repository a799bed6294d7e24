export { hasCommand, runCommand, closeActive, type UiApp, type UiCommands, type UiCommandName, type UiEditor } from "./host";
export { icon, svgFromMarkup, ICON_PATHS, type IconName } from "./icons";
export { isTouchLayout, isCoarsePointer, edgeShift, clampInside, COARSE_QUERY, TOUCH_MAX_WIDTH_PX } from "./layout";
export { visibleMenuItems, type MenuItem, type MenuEntry, type TopMenu, type ContextMenuEntry } from "./menu-model";
export { menuTree, shareEntries, command, LATIN_FONT_IDS, CJK_FONT_IDS, THEME_MENU_IDS, CLIPBOARD_MIN_CHARS } from "./menu-tree";
export { renderMenubar, renderMenuItems, closeMenus, fitMenubar, THEME_CYCLE, nextTheme, shortTopLabel } from "./menubar";
export { showContextMenu, hideContextMenu, CONTEXT_MENU_HOST_ID } from "./context-menu";
export { editorContextMenu, handleEditorContextMenu } from "./editor-menu";
export {
  renderToolbar, setToolbarMode, closeHeadingFlyout, headingFlyout, flyoutPosition, TOOLBAR_ACTIONS, SYNTAX_BUTTONS,
  type ToolAction, type SyntaxButton,
} from "./toolbar";
export { renderTabbar, renderTabActions, bindTabbar, tabbarSignature, revealActiveTab } from "./tabbar";
export { renderViewbar, renderPaneHandle, renderPanes, setViewMode, toggleSplit, currentViewMode, viewButtonPressed } from "./panes";
export { renderStatusbar, fitStatusbar, encodingMenu, zoomLabel, clockTime, BASE_FONT_PX, STATUS_GIVE_WAY } from "./statusbar";
export { textStats, textStatsSoon, TEXT_STATS_DEFER_CHARS, TEXT_STATS_DELAY_MS, type TextStats } from "./text-stats";
export { pageTitle, PRODUCT_NAME } from "./title";
export { renderText, renderAll, syncOutlineColumn } from "./surface";
export {
  SHORTCUTS, DATE_TIME_KEY, shortcutFor, runShortcut, bindShortcuts, bindZoomWheel, pageShortcutKeymap,
  type Shortcut, type ShortcutCommand,
} from "./shortcuts";
