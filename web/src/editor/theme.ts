import { HighlightStyle } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { tags as t } from "@lezer/highlight";

/** The editor's look; every colour is one of the theme's style variables. */
export const editorTheme = EditorView.theme({
  "&": {
    height: "100%",
    fontSize: "var(--editor-fs, 16px)",
    backgroundColor: "var(--cm-bg, var(--bg-1))",
    color: "var(--text-0)",
  },
  ".cm-scroller": { fontFamily: "var(--mono)", lineHeight: "1.7" },
  ".cm-content": { caretColor: "var(--accent)", padding: "14px 0" },
  ".cm-line": { paddingRight: "12px" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--accent)" },
  // As specific as the base theme's focused rule, which would win otherwise.
  "& > .cm-scroller > .cm-selectionLayer .cm-selectionBackground": { background: "var(--select-dim)" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground": { background: "var(--select)" },
  ".cm-content ::selection": { backgroundColor: "var(--select)" },
  ".cm-gutters": { backgroundColor: "var(--cm-gutter-bg, var(--bg-2))", color: "var(--text-2)", border: "none" },
  ".cm-activeLine": { backgroundColor: "var(--active-line)" },
  ".cm-activeLineGutter": { backgroundColor: "var(--bg-3)" },
  // The hint of the empty read-only editor is interface text, not the document's.
  ".cm-placeholder": { fontFamily: "var(--ui-font, system-ui, sans-serif)" },
  // The search and go-to-line panels.
  ".cm-panels": { backgroundColor: "var(--bg-2)", color: "var(--text-0)" },
  ".cm-panels.cm-panels-top": { borderBottom: "1px solid var(--border)" },
  ".cm-panels.cm-panels-bottom": { borderTop: "1px solid var(--border)" },
  ".cm-panel input, .cm-panel button, .cm-panel .cm-button, .cm-panel .cm-textfield": {
    backgroundColor: "var(--bg-1)",
    backgroundImage: "none",
    color: "var(--text-0)",
    border: "1px solid var(--border)",
    borderRadius: "var(--radius)",
  },
  ".cm-panel .cm-button:hover, .cm-panel button:hover": { backgroundColor: "var(--hover)" },
  ".cm-panel input:focus, .cm-panel .cm-textfield:focus": { borderColor: "var(--accent)", outline: "none" },
  ".cm-panel input[type=checkbox]": { accentColor: "var(--accent)" },
  ".cm-panel button[name=close]": { border: "none", backgroundColor: "transparent", color: "var(--text-2)" },
  ".cm-searchMatch": { backgroundColor: "var(--select-dim)" },
  ".cm-searchMatch.cm-searchMatch-selected": { backgroundColor: "var(--accent)", color: "var(--on-accent)" },
  ".cm-searchMatch-selected *": { color: "var(--on-accent)" },
});

/** Syntax colours of the editor, from the theme's `--syn-*` variables. */
export const editorHighlightStyle = HighlightStyle.define([
  { tag: t.heading, color: "var(--syn-heading)", fontWeight: "600" },
  { tag: [t.keyword, t.moduleKeyword, t.controlKeyword], color: "var(--syn-keyword)" },
  { tag: [t.string, t.special(t.string), t.regexp], color: "var(--syn-string)" },
  { tag: [t.number, t.bool, t.null, t.atom], color: "var(--syn-number)" },
  {
    tag: [t.comment, t.lineComment, t.blockComment, t.docComment],
    color: "var(--syn-comment)",
    fontStyle: "italic",
  },
  { tag: [t.function(t.variableName), t.labelName, t.definition(t.variableName)], color: "var(--syn-func)" },
  { tag: [t.typeName, t.className, t.namespace, t.definition(t.typeName)], color: "var(--syn-type)" },
  { tag: [t.propertyName, t.attributeName, t.definition(t.propertyName)], color: "var(--syn-prop)" },
  { tag: [t.tagName, t.angleBracket], color: "var(--syn-tag)" },
  { tag: [t.operator, t.punctuation, t.separator, t.bracket], color: "var(--syn-punct)" },
  { tag: [t.link, t.url], color: "var(--accent)", textDecoration: "underline" },
  { tag: t.emphasis, fontStyle: "italic" },
  // A tag takes the style of its last rule only, so strong repeats the italic
  // to come out bold and italic.
  { tag: t.strong, fontWeight: "700", fontStyle: "italic" },
  { tag: [t.meta, t.processingInstruction, t.monospace], color: "var(--syn-comment)" },
]);
