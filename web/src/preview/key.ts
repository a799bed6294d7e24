import type { AppState } from "../app/state";
import type { DocMode, Document, LangId, ViewMode } from "../app/types";

/** Everything a preview render depends on; a render with an equal key is skipped. */
export interface PreviewKey {
  docId: number;
  mode: DocMode;
  viewMode: ViewMode;
  breaks: boolean;
  /** The interface language: the empty state and the plain-text hint are translated. */
  lang: LangId;
  text: string;
}

export function previewKeyOf(doc: Document, state: AppState): PreviewKey {
  return { docId: doc.id, mode: doc.mode, viewMode: doc.viewMode, breaks: state.previewBreaks, lang: state.lang, text: doc.text };
}

export function samePreviewKey(a: PreviewKey | null, b: PreviewKey | null): boolean {
  if (a === null || b === null) return false;
  return (
    a.docId === b.docId &&
    a.mode === b.mode &&
    a.viewMode === b.viewMode &&
    a.breaks === b.breaks &&
    a.lang === b.lang &&
    a.text === b.text
  );
}
