import { DesktopPlatform } from "./desktop-platform";
import type { Platform } from "./platform";

/**
 * The platform of this page: always a `DesktopPlatform`. In the program's windows the
 * shell API is present; on a page opened elsewhere the bridge methods reject or
 * answer their neutral values, and preferences still work on local storage.
 */
export function selectPlatform(): Platform {
  return new DesktopPlatform();
}
