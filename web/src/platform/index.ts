export type { Platform } from "./platform";
export { DesktopPlatform, DESKTOP_KIND, PREF_PREFIX, type DesktopPlatformOptions } from "./desktop-platform";
export { selectPlatform } from "./select";
export { FILE_FILTERS, filtersFor } from "./filters";
export { setPlatformLogger } from "./logger";
export { SHELL_UNAVAILABLE, STORAGE_UNAVAILABLE } from "./errors";
export { DRAG_DROP_EVENT, getShellApi, type ShellApi, type ShellEvent, type DialogFilter } from "./shell-api";
export type {
  ClipboardCapture,
  ColorScheme,
  DirEntry,
  FileKind,
  FileRef,
  LanRoute,
  OpenedFile,
  PlatformLogger,
  PortInfo,
  PrintOutcome,
  RelayOptions,
  SavedFile,
  SaveOptions,
  SaveTarget,
  ShareToAnswer,
  ShareTarget,
} from "./types";
