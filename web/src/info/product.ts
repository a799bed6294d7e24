/**
 * The product's own details, in one place: who makes and sells it and where to write. This
 * build names none of them; the About box and the privacy policy hide an empty row, and
 * "Open in browser" stays disabled while the policy has no address.
 */
export interface ProductDetails {
  readonly developer: string;
  readonly seller: string;
  readonly contact: string;
  /** The web site's filing number. */
  readonly filing: string;
  /** The address of the full policy on the maker's web site. */
  readonly policyUrl: string;
}

export const PRODUCT: ProductDetails = {
  developer: "",
  seller: "",
  contact: "",
  filing: "",
  policyUrl: "",
};

/** The version the About box shows, after a "v". */
export const APP_VERSION = "1.3.10";
