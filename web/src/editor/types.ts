/** A caret position: 1-based line, and the 1-based column counted in UTF-16 code units. */
export interface EditorCursor {
  line: number;
  col: number;
}

/** Where a context menu was asked for. */
export interface EditorContextMenuInfo {
  /** The 1-based line under the pointer. */
  line: number;
  /** The pointer position's offset from that line's start. */
  columnOffset: number;
  /** The pointer's client coordinates. */
  x: number;
  y: number;
}

/**
 * What an edit changed: the text from `from` to `removedTo` of the text before became the
 * text from `from` to `to` of the text after it (one range covering every change).
 */
export interface TextChange {
  from: number;
  to: number;
  removedTo: number;
  /**
   * The whole lines of the text after the change that hold `from` to `to`: where they start
   * and end, and their text. Reading them from the editor costs nothing, where taking them
   * out of the whole text would first join the text of every line into one string.
   */
  lines?: { from: number; to: number; text: string };
}

/** How the editor host reports to its owner. */
export interface EditorHooks {
  /** The document changed; gets the whole text and the range that changed. */
  onChange(text: string, change: TextChange): void;
  /** The document changed or the selection was set. */
  onCursor(cursor: EditorCursor): void;
  /** The editor scrolled (at most once per animation frame). */
  onScroll?(firstVisibleLine: number, scrollTop: number): void;
  /** A context menu was asked for over the text; true cancels the browser's own menu. */
  onContextMenu?(info: EditorContextMenuInfo): boolean;
  /** A paste with plain text and/or HTML: the text to insert instead, or null to paste as usual. */
  onPaste?(text: string, html: string | null): string | null;
}

/** A line's start and end offsets and its text. */
export interface EditorLineInfo {
  from: number;
  to: number;
  text: string;
}

/** A 1-based line and the top of a position on it, relative to the scroller's top edge, in pixels. */
export interface EditorLineOffset {
  line: number;
  y: number;
}

export interface SetValueOptions {
  /**
   * The text replaces that of the document already shown, so the replacement is
   * the one undo step of the fresh history. Defaults to false: the text is
   * another document being loaded, and the history starts empty.
   */
  undoable?: boolean;
}
