/** What the fallback writes to: the page's clipboard, when it has one. */
export interface FallbackClipboard {
  writeText(text: string): Promise<void>;
}

/** The toasts of the fallback: `link.openFailed` says the address was copied, `link.copyFailed` shows it. */
export type FallbackToast = (key: "link.openFailed" | "link.copyFailed", vars?: { url: string }) => void;

/**
 * The App's answer to a link that could not be opened outside: the address goes to the
 * clipboard as plain text and the toast `link.openFailed` tells the user to paste it. When
 * there is no clipboard or it refuses, the toast `link.copyFailed` shows the address instead,
 * so the user is never told to paste something that is not there.
 */
export async function copyLinkForManualOpen(
  url: string,
  toast: FallbackToast,
  clipboard: FallbackClipboard | null | undefined = globalThis.navigator?.clipboard,
): Promise<void> {
  let copied = false;
  if (clipboard) {
    try {
      await clipboard.writeText(url);
      copied = true;
    } catch {
      // Reported below: the toast then carries the address itself.
    }
  }
  if (copied) toast("link.openFailed");
  else toast("link.copyFailed", { url });
}
