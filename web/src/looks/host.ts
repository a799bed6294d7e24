import type { AppState } from "../app/state";
import type { Platform } from "../platform";

/** What the looks need of the editor: wrapping and its wrap layout. */
export interface LooksEditor {
  setWordWrap?(on: boolean): void;
  refreshWrapLayout?(): void;
  /** The element whose computed font the run log reports. */
  readonly view?: { readonly scrollDOM: HTMLElement };
}

/** The part of the `App` that themes, fonts, zoom and the background work on. */
export interface LooksHost {
  readonly state: AppState;
  readonly platform: Platform;
  readonly editor?: LooksEditor | null;
  /** Whether the system prefers a dark colour scheme, as last reported. */
  systemDark: boolean;
  /** Object address of the background image now shown. */
  backgroundUrl: string | null;
  readonly previewEl?: HTMLElement;
  renderMenubar?(): void;
  renderStatusbar?(): void;
  /** Puts the editor's diagrams in the palette now in force. */
  applyWireframeEdit?(): void;
  /** Shows the active document in the preview again where what it depends on changed. */
  renderPreview?(): void;
}

/** The page's root element, where the looks live as attributes and style variables. */
export function rootElement(): HTMLElement {
  return document.documentElement;
}
