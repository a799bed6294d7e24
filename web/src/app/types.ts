import type { EncodingId, Eol, Loss } from "../documents";
import type { ShareTarget } from "../platform/types";

import type { BgFit, ThemeId } from "../shell/prefs";
import type { LanguageId } from "../shell/i18n/languages";

/** Chosen theme ("auto" follows the system colour scheme) and how the background image fills the pane. */
export type { BgFit, ThemeId };
/** Interface languages. */
export type LangId = LanguageId;
export type ViewMode = "edit" | "split" | "preview";
export type DocMode = "markdown" | "plain";
/** Tool bar mode. */
export type ToolbarMode = "actions" | "syntax";

/** One open tab. Modified when `text` differs from `savedText`. */
export interface Document {
  id: number;
  name: string;
  /** Null until first saved. */
  path: string | null;
  mode: DocMode;
  encoding: EncodingId;
  /** What the next save writes; `text` itself always holds LF alone. */
  eol: Eol;
  text: string;
  savedText: string;
  viewMode: ViewMode;
  /** The mode follows the text's look while the name has no extension. */
  auto: boolean;
  /**
   * Whether saving the text unchanged would alter the file's bytes: "malformed" when the
   * file held bytes that its encoding could not decode (they show as U+FFFD), "changed"
   * when valid bytes would be written in another form. No silent save writes such a
   * document, an explicit save asks first. Cleared by a save, or by a read that gives the
   * bytes back.
   */
  lossy: Loss;
}

export interface RecentEntry {
  path: string;
  name: string;
}

/** Caret position, both counted from 1. */
export interface Cursor {
  line: number;
  col: number;
}

export interface EditorSettings {
  wrap: boolean;
  /** Pixels, 10..32. */
  fontSize: number;
  fontFamily: string;
  cjkFont: string;
}

export interface BackgroundState {
  active: boolean;
  /** File name of the chosen image, or null. */
  name: string | null;
  /** Veil over the image, 0..0.85. */
  dim: number;
  fit: BgFit;
}

export interface SpellState {
  enabled: boolean;
  ignore: string[];
  words: string[];
}

/** State of the MCP endpoint. */
export interface McpStatus {
  /** The platform can host the relay. */
  supported: boolean;
  running: boolean;
  /** Endpoint URL, or null. */
  endpoint: string | null;
}

/** State of the LAN inbox as the interface shows it. */
export interface LanUiState {
  inboxSupported: boolean;
  outboxSupported: boolean;
  running: boolean;
  port: number | null;
  addresses: string[];
  /** The document waiting in the outbox; `at` in milliseconds since 1970. */
  outbox: { name: string; at: number } | null;
}

export interface ShareCapabilities {
  osSheet: boolean;
  targets: ShareTarget[];
}
