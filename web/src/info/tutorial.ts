import type { LangId } from "../app/types";
import { highlightCodeBlocks, renderMarkdown, renderOptions } from "../markdown";
import { MARKDOWN_BODY_CLASS } from "../preview/render";
import { createDialog, dialogActions, dialogBody, dialogButton, dialogHead } from "../shell/dialog-parts";
import { translate } from "../shell/i18n/translate";
import { closeDialog, openModal } from "../shell/modal";
import { currentWirePalette } from "../wireframe/page-palette";
import "./info.css";

/** The paragraph that the contents box takes the place of. */
export const TOC_MARKER = "[[TOC]]";
/** The ids the level-2 headings get, followed by their number from 1. */
export const TUTORIAL_HEADING_PREFIX = "tutorial-h-";

/** The tutorial text of a language: Chinese for "zh-CN", English for the others. Loaded on first use. */
export async function tutorialText(lang: LangId): Promise<string> {
  const module = lang === "zh-CN" ? await import("./tutorial-zh.md") : await import("./tutorial-en.md");
  return module.default;
}

/**
 * Replaces the "[[TOC]]" paragraph of a rendered tutorial by its contents box: each level-2
 * heading gets an id and a numbered link. Without a level-2 heading the marker goes. Answers
 * the number of links.
 */
export function buildTutorialContents(root: HTMLElement): number {
  const marker = Array.from(root.querySelectorAll("p")).find((p) => p.textContent?.trim() === TOC_MARKER);
  if (!marker) return 0;
  const headings = Array.from(root.querySelectorAll("h2"));
  if (headings.length === 0) {
    marker.remove();
    return 0;
  }
  const box = document.createElement("nav");
  box.className = "qb-tutorial-toc";
  const title = document.createElement("div");
  title.className = "qb-tutorial-toc-title";
  title.textContent = translate("tutorial.toc");
  const list = document.createElement("ol");
  headings.forEach((heading, i) => {
    heading.id = `${TUTORIAL_HEADING_PREFIX}${i + 1}`;
    const item = document.createElement("li");
    const link = document.createElement("a");
    link.href = `#${heading.id}`;
    link.textContent = heading.textContent ?? "";
    item.append(link);
    list.append(item);
  });
  box.append(title, list);
  marker.replaceWith(box);
  return headings.length;
}

/**
 * Links to a place in the tutorial scroll there with script: the window itself never
 * navigates, not even to a fragment. Other links are left to the page's link handling.
 */
export function scrollFragmentLinks(root: HTMLElement): void {
  root.addEventListener("click", (event) => {
    const link = (event.target as Element | null)?.closest?.("a[href]");
    const href = link?.getAttribute("href") ?? "";
    if (!link || !href.startsWith("#")) return;
    event.preventDefault();
    let wanted = href.slice(1);
    try {
      wanted = decodeURIComponent(wanted);
    } catch {
      // Not percent-encoded text: the id as written.
    }
    const target = Array.from(root.querySelectorAll("[id]")).find((el) => el.id === wanted);
    target?.scrollIntoView({ behavior: "smooth", block: "start" });
  });
}

/** Options of `showTutorialDialog`. */
export interface TutorialDialogOptions {
  lang: LangId;
  /** The Markdown to show; the language's tutorial when absent. */
  text?: string;
}

/**
 * The Markdown tutorial of a language, rendered as the preview renders, with its contents
 * box and in-dialog links; "Close" has the focus.
 */
export async function showTutorialDialog(options: TutorialDialogOptions): Promise<void> {
  const text = options.text ?? (await tutorialText(options.lang));
  const dialog = createDialog({ label: translate("tutorial.title"), className: "qb-tutorial-dialog" });
  const close = () => closeDialog();
  const content = document.createElement("div");
  content.className = `${MARKDOWN_BODY_CLASS} qb-tutorial-content`;
  // Our own text, through the same pipeline as documents (raw HTML off).
  content.innerHTML = renderMarkdown(text, renderOptions(true, currentWirePalette()));
  buildTutorialContents(content);
  void highlightCodeBlocks(content).catch(() => {});
  const body = dialogBody(content);
  body.classList.add("qb-tutorial-body");
  scrollFragmentLinks(body);
  const done = dialogButton(translate("about.close"), close, true);
  dialog.append(dialogHead(translate("tutorial.title"), translate("about.close"), close), body, dialogActions(done));
  if (openModal(dialog, close)) done.focus({ preventScroll: true });
}
