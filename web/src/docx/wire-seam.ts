/** The one place where the Word export meets the wireframe model. */
import { isWireLanguage, parseWireframe, type WireframeSpec } from "../wireframe/model";

export type { WireframeSpec, WireNode } from "../wireframe/model";

/** Whether a fence's info word (as written) names a wireframe diagram. */
export function isWireFence(word: string): boolean {
  return isWireLanguage(word);
}

/**
 * The diagram of a wireframe fence's content, or null when it does not parse: the fence is
 * then exported as code, as the preview shows it.
 */
export function parseWireDiagram(content: string): WireframeSpec | null {
  try {
    return parseWireframe(content);
  } catch {
    return null;
  }
}
