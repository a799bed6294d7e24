import { translate } from "../shell/i18n/translate";

/** How long the in-page prompt stays without a click. */
export const CAPTURE_PROMPT_MS = 9000;

/** What the in-page prompt offers. */
export interface CapturePromptOptions {
  /** The source's label, for the default title. */
  source: string;
  preview: string;
  /** In place of "Markdown from {source} detected". */
  title?: string;
  onOpen: () => void;
}

let shown: { box: HTMLElement; timer: ReturnType<typeof setTimeout> } | null = null;

function removeShown(): void {
  if (!shown) return;
  clearTimeout(shown.timer);
  shown.box.remove();
  shown = null;
}

function element(tag: string, className: string, text?: string): HTMLElement {
  const el = document.createElement(tag);
  el.className = className;
  // Source labels and previews come from other programs: text only, never markup.
  if (text !== undefined) el.textContent = text;
  return el;
}

/** Shows the in-page capture prompt, replacing one still shown. */
export function showCapturePrompt(options: CapturePromptOptions): HTMLElement {
  removeShown();
  const box = element("div", "capture-toast");
  box.setAttribute("role", "status");
  const actions = element("div", "capture-toast-actions");
  const ignore = element("button", "capture-toast-ignore", translate("clipboard.ignore")) as HTMLButtonElement;
  const open = element("button", "capture-toast-open", translate("clipboard.open")) as HTMLButtonElement;
  ignore.type = "button";
  open.type = "button";
  actions.append(ignore, open);
  box.append(
    element("div", "capture-toast-title", options.title ?? translate("clipboard.prompt", { source: options.source })),
    element("div", "capture-toast-preview", options.preview),
    actions,
  );
  const mine = { box, timer: setTimeout(() => shown?.box === box && removeShown(), CAPTURE_PROMPT_MS) };
  shown = mine;
  ignore.addEventListener("click", () => {
    if (shown === mine) removeShown();
  });
  open.addEventListener("click", () => {
    if (shown !== mine) return;
    removeShown();
    options.onOpen();
  });
  document.body.append(box);
  return box;
}
