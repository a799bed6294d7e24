/** The element with `id`; throws "Element #id not found" when the page lacks it. */
export function requireElement(id: string, doc: Document = document): HTMLElement {
  const el = doc.getElementById(id);
  if (!el) throw new Error(`Element #${id} not found`);
  return el;
}
