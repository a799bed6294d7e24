import { isToken, randomToken } from "../shell/prefs";

export { randomToken };

/** Whether a stored token is exactly 32 lower-case hexadecimal digits. */
export function isValidToken(text: string | null | undefined): text is string {
  return isToken(text ?? null);
}
