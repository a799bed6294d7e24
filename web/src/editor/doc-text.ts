import type { Text } from "@codemirror/state";

// The text of every subtree seen so far. CodeMirror's documents share all unchanged
// subtrees between versions, so after an edit only the path from the root down to the
// changed leaf is joined again.
const subtreeText = new WeakMap<Text, string>();

/**
 * The whole text of a document, equal to `doc.toString()`. Joining 100,000 lines
 * anew for each keystroke takes several milliseconds; this costs only the few
 * joins of the changed subtrees.
 */
export function docText(doc: Text): string {
  let text = subtreeText.get(doc);
  if (text !== undefined) return text;
  const children = doc.children;
  if (!children) {
    text = doc.toString();
  } else {
    text = docText(children[0]);
    for (let i = 1; i < children.length; i++) text = text + "\n" + docText(children[i]);
  }
  subtreeText.set(doc, text);
  return text;
}
