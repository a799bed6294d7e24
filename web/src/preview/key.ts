import type { AppState } from "../app/state";
import type { DocMode, Document, LangId, ViewMode } from "../app/types";
import type { PicturePalette } from "../markdown/fences";
import { currentWirePalette } from "../wireframe/page-palette";

/** Everything a preview render depends on; a render with an equal key is skipped. */
export interface PreviewKey {
  docId: number;
  mode: DocMode;
  viewMode: ViewMode;
  breaks: boolean;
  /** The interface language: the empty state and the plain-text hint are translated. */
  lang: LangId;
  /** The diagrams' palette, the theme in force: a theme change draws them again. */
  palette: PicturePalette;
  text: string;
}

export function previewKeyOf(doc: Document, state: AppState, palette: PicturePalette = currentWirePalette()): PreviewKey {
  return { docId: doc.id, mode: doc.mode, viewMode: doc.viewMode, breaks: state.previewBreaks, lang: state.lang, palette, text: doc.text };
}

export function samePreviewKey(a: PreviewKey | null, b: PreviewKey | null): boolean {
  if (a === null || b === null) return false;
  return (
    a.docId === b.docId &&
    a.mode === b.mode &&
    a.viewMode === b.viewMode &&
    a.breaks === b.breaks &&
    a.lang === b.lang &&
    a.palette === b.palette &&
    a.text === b.text
  );
}
