export { App } from "./app";
export { createInitialState, type AppState } from "./state";
export { readStartPrefs, readWordList, START_PREF_KEYS, type StartPrefs, type StartPrefKey } from "./start-prefs";
export { PluginRegistry, type Plugin, type PluginToolbarButton } from "./plugin-registry";
export { randomToken, isValidToken } from "./token";
export { setToastHook, type ToastHook } from "./hooks";
export { requireElement } from "./dom";
export { keepAppHeight } from "./app-height";
export { renderStartFailure, errorText } from "./start-failure";
export type {
  BackgroundState,
  BgFit,
  Cursor,
  DocMode,
  Document,
  EditorSettings,
  LangId,
  LanUiState,
  McpStatus,
  RecentEntry,
  ShareCapabilities,
  SpellState,
  ThemeId,
  ToolbarMode,
  ViewMode,
} from "./types";
