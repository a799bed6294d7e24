/** What the fallback writes to: the page's clipboard, when it has one. */
export interface FallbackClipboard {
  writeText(text: string): Promise<void>;
}

/**
 * The App's answer to a link that could not be opened outside: the address goes to the
 * clipboard as plain text (a failure there is ignored) and the toast `link.openFailed`
 * tells the user to paste it.
 */
export async function copyLinkForManualOpen(
  url: string,
  toast: (key: "link.openFailed") => void,
  clipboard: FallbackClipboard | null | undefined = globalThis.navigator?.clipboard,
): Promise<void> {
  try {
    await clipboard?.writeText(url);
  } catch {
    // The toast still says where the address is meant to be; nothing else can be done.
  }
  toast("link.openFailed");
}
