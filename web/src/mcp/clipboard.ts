/// Put `text` on the clipboard: through the asynchronous clipboard interface
/// when the page has one, else through a hidden text area and the browser's
/// copy command (the interface is missing, or refuses when the page lacks the
/// focus). Answers whether the text got there; never rejects.
export async function copyTextToClipboard(text: string): Promise<boolean> {
  try {
    const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
    if (clipboard && typeof clipboard.writeText === "function") {
      try {
        await clipboard.writeText(text);
        return true;
      } catch {
        // Fall through to the copy command.
      }
    }
    return copyWithTextArea(text);
  } catch {
    return false;
  }
}

function copyWithTextArea(text: string): boolean {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.top = "0";
  area.style.left = "0";
  area.style.opacity = "0";
  document.body.append(area);
  try {
    area.select();
    return typeof document.execCommand === "function" ? document.execCommand("copy") : false;
  } finally {
    area.remove();
  }
}
