export { toggleLinePrefix, wrapSelection, insertSnippet, replaceMainSelection, deleteMainSelection } from "./text-commands";
export { runOnView, type CommandView } from "./view";
export {
  HEADING_MARK, BULLET_MARK, ORDERED_MARK, QUOTE_MARK, BULLET_PREFIX, ORDERED_PREFIX, QUOTE_PREFIX, headingPrefix,
  RULE_SNIPPET, FENCE_SNIPPET, MATH_BLOCK_SNIPPET, WRAP_MARKS, type Snippet,
} from "./syntax";
export { markdownLink, markdownImage, formatDateTime } from "./markdown";
export { checkEdits, applyFindReplace, type FindReplaceEdit, type FindReplaceOutcome } from "./find-replace";
// The App's commands take the App first; they share names with the editor's
// state commands above, so they come as one namespace.
export * as appCommands from "./app-commands";
export type {
  CommandEditor, CommandHost, PageClipboard, FormDialog, ApplyEditsResult, SelectionInfo, PluginContext, PluginContextHost,
} from "./app-commands";
