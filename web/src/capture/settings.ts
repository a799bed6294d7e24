import { toast } from "../app/hooks";
// The prompt's style sheet goes with the start bundle: a style sheet imported by a lazily loaded
// chunk is not put on the page.
import "./capture.css";
import type { Platform } from "../platform";
import type { ClipboardCapture } from "../platform";
import { CLIPBOARD_MIN_CHARS_CHOICES } from "./choices";


/** What the capture settings change on the App. */
export interface CaptureSettingsApp {
  readonly state: { clipboardWatch: boolean; clipboardMinChars: number };
  pendingCapture: ClipboardCapture | null;
  readonly platform: Platform;
  renderMenubar(): void;
}

/** Tools > AI capture > Watch clipboard. */
export function toggleClipboardWatch(app: CaptureSettingsApp): void {
  const on = !app.state.clipboardWatch;
  app.state.clipboardWatch = on;
  if (!on) app.pendingCapture = null;
  void app.platform.setPref?.("clipboardWatch", on ? "on" : "off");
  void app.platform.setClipboardWatch?.(on);
  app.renderMenubar();
  toast(on ? "msg.clipboardWatchOn" : "msg.clipboardWatchOff");
}

/** Tools > AI capture > a minimum length; only the allowed choices are taken. */
export function setClipboardMinChars(app: CaptureSettingsApp, n: number): void {
  if (!CLIPBOARD_MIN_CHARS_CHOICES.includes(n)) return;
  app.state.clipboardMinChars = n;
  void app.platform.setPref?.("clipboardMinChars", String(n));
  void app.platform.setClipboardMinChars?.(n);
  app.renderMenubar();
  if (n === 0) toast("msg.clipboardMinCharsOff");
  else toast("msg.clipboardMinChars", { n });
}
