import type { Document } from "../app/types";
import { isDirty } from "../documents/document-record";

/** The product name; titles write it directly, in every language. */
export const PRODUCT_NAME = "Quillbook";

/** The window title: "name * · Quillbook" for a modified active document, "Quillbook" without one. */
export function pageTitle(doc: Document | null): string {
  if (!doc) return PRODUCT_NAME;
  return `${doc.name}${isDirty(doc) ? " *" : ""} · ${PRODUCT_NAME}`;
}
