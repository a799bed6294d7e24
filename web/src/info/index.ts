import { onDemand } from "../util/on-demand";
export { hasPrivacyConsent, recordPrivacyConsent } from "./consent";
export { PRODUCT, APP_VERSION, type ProductDetails } from "./product";

/** The information dialogs, loaded once on first use. */
export type InfoDialogs = typeof import("./dialogs");

const dialogs = onDemand((): Promise<InfoDialogs> => import("./dialogs"));

/** Loads the dialogs of the Help menu and the start's consent and welcome. */
export function loadInfoDialogs(): Promise<InfoDialogs> {
  return dialogs.load();
}
