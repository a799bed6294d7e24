import { trapFocus } from "../shell/focus-trap";
import { translate } from "../shell/i18n/translate";
import { parsePageRange } from "./page-range";
import { PRINT_MARGIN_MAX_MM, PRINT_MARGIN_MIN_MM, type PrintSettings } from "./settings";
import { sheetElements } from "./sheet";

/** What the preview hands back. */
export interface PrintPreviewOptions {
  /** The settings the fields start from. */
  settings: PrintSettings;
  /**
   * A copy of the edited settings after each change; the caller stores them and lays out
   * again. The preview shows the new sheets once a promise it answers has settled.
   */
  onSettingsChange(settings: PrintSettings): void | Promise<void>;
  /** The pages to print, or null for every page; the preview has closed already. */
  onPrint(pages: number[] | null): void;
}

/** Width of an A4 sheet at 96 px per inch. */
export const A4_WIDTH_PX = 794;
const MIN_ZOOM = 0.3;
const MAX_ZOOM = 1;
// The preview body's padding on each side.
const BODY_PADDING_PX = 24;
// How far below the body's top edge a sheet must reach to count as the one being looked at.
const CURRENT_PAGE_SLACK_PX = 32;

/** The preview's zoom for a body `width` px wide (its padding included). */
export function previewZoom(width: number): number {
  const scale = (width - 2 * BODY_PADDING_PX) / A4_WIDTH_PX;
  if (!Number.isFinite(scale)) return MIN_ZOOM;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, scale));
}

let activePreviewCloser: (() => void) | null = null;

/** Whether a print preview is open. */
export function isPrintPreviewOpen(): boolean {
  return activePreviewCloser !== null;
}

/** Closes the open print preview, if any. */
export function closePrintPreview(): void {
  activePreviewCloser?.();
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(className: string, text: string, onClick: () => void): HTMLButtonElement {
  const b = el("button", className, text);
  b.type = "button";
  b.addEventListener("click", onClick);
  return b;
}

/** A deep copy of the container without its id, as the preview shows it. */
function snapshotOf(container: HTMLElement): HTMLElement {
  const copy = container.cloneNode(true) as HTMLElement;
  copy.removeAttribute("id");
  copy.className = "print-preview-pages";
  return copy;
}

/**
 * Shows the sheets laid out in `container` in a full-window preview with the print settings
 * and a page-range field; at most one preview exists. Print hands the chosen pages on.
 */
export function openPrintPreview(container: HTMLElement, options: PrintPreviewOptions): void {
  activePreviewCloser?.();
  for (const stale of Array.from(document.querySelectorAll(".print-preview"))) stale.remove();
  const edited: PrintSettings = { ...options.settings };

  const overlay = el("div", "print-preview");
  overlay.setAttribute("role", "dialog");
  overlay.setAttribute("aria-modal", "true");
  overlay.setAttribute("aria-label", translate("preview.title"));

  // First bar: margin, pages, count, print and close.
  const bar = el("div", "print-preview-bar");
  const title = el("span", "pp-title", translate("preview.title"));
  const marginField = el("label", "pp-field");
  const marginLabel = el("span", "pp-label");
  const marginInput = el("input");
  marginInput.type = "range";
  marginInput.min = String(PRINT_MARGIN_MIN_MM);
  marginInput.max = String(PRINT_MARGIN_MAX_MM);
  marginInput.step = "1";
  marginInput.value = String(edited.margin);
  marginField.append(marginLabel, marginInput);
  const pagesField = el("label", "pp-field pp-pages");
  const pagesInput = el("input");
  pagesInput.type = "text";
  pagesInput.spellcheck = false;
  pagesInput.placeholder = translate("preview.pageRangeHint");
  pagesField.append(el("span", "pp-label", translate("preview.pageRange")), pagesInput);
  const hint = el("span", "pp-hint");
  const error = el("span", "pp-error");
  error.hidden = true;
  const spacer = el("span", "pp-spacer");

  // Second bar: the templates and their switches.
  const bar2 = el("div", "print-preview-bar2");
  bar2.title = translate("preview.placeholderHint");
  const textField = (key: "headerText" | "footerText" | "pageNumberFormat", label: string) => {
    const field = el("label", "pp-field");
    const input = el("input", "pp-text");
    input.type = "text";
    input.spellcheck = false;
    input.value = edited[key];
    input.addEventListener("change", () => {
      edited[key] = input.value;
      void apply();
    });
    field.append(el("span", "pp-label", translate(label)), input);
    return field;
  };
  const checkField = (key: "header" | "pageNumber" | "footer", label: string) => {
    const field = el("label", "pp-check");
    const input = el("input");
    input.type = "checkbox";
    input.checked = edited[key];
    input.addEventListener("change", () => {
      edited[key] = input.checked;
      void apply();
    });
    field.append(input, el("span", "pp-label", translate(label)));
    return field;
  };
  const checks = el("div", "print-preview-bar2");
  checks.append(
    checkField("header", "preview.header"),
    checkField("pageNumber", "preview.pageNumber"),
    checkField("footer", "preview.footer"),
  );
  bar2.append(
    textField("headerText", "preview.headerText"),
    textField("footerText", "preview.footerText"),
    textField("pageNumberFormat", "preview.pageFormat"),
    el("span", "pp-hint", translate("preview.placeholderHint")),
    checks,
  );

  const header = el("div", "print-preview-head");
  const body = el("div", "print-preview-body");
  const stage = el("div", "print-preview-stage");
  let snapshot = snapshotOf(container);
  stage.append(snapshot);
  body.append(stage);

  const sheetCount = () => sheetElements(container).length;
  const showMargin = () => {
    marginLabel.textContent = `${translate("preview.margin")} ${edited.margin}mm`;
  };
  const showCount = () => {
    hint.textContent = translate("preview.totalPages", { pages: sheetCount() });
  };
  const zoom = () => {
    stage.style.setProperty("zoom", String(previewZoom(body.clientWidth)));
  };
  const clearError = () => {
    pagesInput.classList.remove("invalid");
    error.hidden = true;
    error.textContent = "";
  };
  const apply = async () => {
    showMargin();
    try {
      await options.onSettingsChange({ ...edited });
    } catch {
      // The sheets stay as they were.
    }
    if (activePreviewCloser !== close) return;
    const fresh = snapshotOf(container);
    snapshot.replaceWith(fresh);
    snapshot = fresh;
    showCount();
    zoom();
  };

  marginInput.addEventListener("input", () => {
    edited.margin = Number(marginInput.value);
    showMargin();
  });
  // Laid out again only once the slider is let go.
  marginInput.addEventListener("change", () => {
    edited.margin = Number(marginInput.value);
    void apply();
  });
  pagesInput.addEventListener("input", clearError);

  let release: (() => void) | null = null;
  const close = () => {
    window.removeEventListener("resize", zoom);
    release?.();
    release = null;
    overlay.remove();
    if (activePreviewCloser === close) activePreviewCloser = null;
  };
  const currentPage = () => {
    const sheets = sheetElements(snapshot);
    if (sheets.length === 0) return;
    const top = body.getBoundingClientRect().top + CURRENT_PAGE_SLACK_PX;
    const index = sheets.findIndex((s) => s.getBoundingClientRect().bottom > top);
    pagesInput.value = String((index === -1 ? sheets.length - 1 : index) + 1);
    clearError();
    pagesInput.focus();
  };
  const print = () => {
    const count = sheetCount();
    const choice = parsePageRange(pagesInput.value, count);
    if (choice.invalid) {
      pagesInput.classList.add("invalid");
      error.textContent = translate("preview.pageRangeInvalid", { pages: count });
      error.hidden = false;
      pagesInput.focus();
      return;
    }
    close();
    options.onPrint(choice.pages);
  };

  bar.append(
    title,
    marginField,
    pagesField,
    button("qb-btn btn-ink pp-mini", translate("preview.currentPage"), currentPage),
    hint,
    error,
    spacer,
    button("qb-btn btn-accent", translate("preview.print"), print),
    button("qb-btn btn-ink", translate("preview.close"), close),
  );
  header.append(bar, bar2);
  overlay.append(header, body);
  overlay.addEventListener("mousedown", (event) => {
    if (event.target === overlay) close();
  });

  document.body.append(overlay);
  showMargin();
  showCount();
  zoom();
  window.addEventListener("resize", zoom);
  release = trapFocus(overlay, close);
  activePreviewCloser = close;
}
