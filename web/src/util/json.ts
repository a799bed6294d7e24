/** Whether `value` is a JSON object: not null and not an array. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * The value a stored JSON text holds, or undefined for no text (null, undefined or empty)
 * and for text that is not JSON. JSON itself has no undefined, so the two cannot be confused.
 */
export function parseStoredJson(text: string | null | undefined): unknown {
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** The list a stored JSON text holds; anything but a JSON array reads as the empty list. */
export function parseStoredList(text: string | null | undefined): unknown[] {
  const parsed = parseStoredJson(text);
  return Array.isArray(parsed) ? parsed : [];
}
