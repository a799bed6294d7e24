export { hasPrivacyConsent, recordPrivacyConsent } from "./consent";
export { PRODUCT, APP_VERSION, type ProductDetails } from "./product";

/** The information dialogs, loaded once on first use. */
export type InfoDialogs = typeof import("./dialogs");

let loading: Promise<InfoDialogs> | null = null;

/** Loads the dialogs of the Help menu and the start's consent and welcome. */
export function loadInfoDialogs(): Promise<InfoDialogs> {
  loading ??= import("./dialogs").catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}
