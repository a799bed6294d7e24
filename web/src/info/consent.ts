import type { Platform } from "../platform";
import { PRIVACY_POLICY_VERSION } from "../shell/prefs";

// What the start needs of the privacy consent, kept apart from the policy and its dialog,
// which load only when they are shown.

/** Whether the user agreed to the current policy version. */
export async function hasPrivacyConsent(platform: Platform): Promise<boolean> {
  if (!platform.getPref) return false;
  try {
    return (await platform.getPref("privacyConsent")) === PRIVACY_POLICY_VERSION;
  } catch {
    return false;
  }
}

/** Stores the consent to the current policy version; completes once it is stored. */
export async function recordPrivacyConsent(platform: Platform): Promise<void> {
  await platform.setPref?.("privacyConsent", PRIVACY_POLICY_VERSION);
}
