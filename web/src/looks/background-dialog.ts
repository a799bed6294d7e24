import type { BgFit } from "../app/types";
import { createDialog, dialogActions, dialogBody, dialogButton, dialogHead, dialogNote } from "../shell/dialog-parts";
import { translate } from "../shell/i18n/translate";
import { closeDialog, openModal } from "../shell/modal";
import { BG_FITS } from "../shell/prefs";
import { backgroundSize, scrimColor } from "./background";
import "./looks.css";

/** What the dialog shows: the picture's name (null while none is shown), the veil and the fit. */
export interface BackgroundView {
  name: string | null;
  dim: number;
  fit: BgFit;
  /** The object address of the picture shown, if any. */
  url: string | null;
  /** Whether the veil is black (dark palettes) or white. */
  dark: boolean;
}

/** The App's operations behind the dialog's controls. */
export interface BackgroundDialogOptions {
  current(): BackgroundView;
  /** Lets the user pick a picture and takes it; settles when done, whatever the outcome. */
  choose(): Promise<unknown>;
  clear(): Promise<unknown>;
  setDim(dim: number): void;
  setFit(fit: BgFit): void;
}

function row(label: string | null, ...controls: Node[]): HTMLElement {
  const el = document.createElement("div");
  el.className = "qb-bg-row";
  if (label !== null) {
    const caption = document.createElement("span");
    caption.className = "qb-bg-label";
    caption.textContent = label;
    el.append(caption);
  }
  el.append(...controls);
  return el;
}

/** The editor background dialog: a preview of the picture under its veil, the picture, the dim and the fit. */
export function showBackgroundDialog(options: BackgroundDialogOptions): void {
  const dialog = createDialog({ label: translate("bg.title"), className: "qb-bg-dialog" });
  const close = () => closeDialog();

  const preview = document.createElement("div");
  preview.className = "qb-bg-preview";
  const veil = document.createElement("div");
  veil.className = "qb-bg-preview-veil";
  preview.append(veil);

  const name = document.createElement("span");
  name.className = "qb-bg-name";
  const choose = dialogButton(translate("bg.choose"), () => {
    choose.disabled = true;
    void options.choose().finally(() => {
      choose.disabled = false;
      refresh();
    });
  });
  choose.dataset.bg = "choose";
  const clear = dialogButton(translate("bg.clear"), () => {
    clear.disabled = true;
    void options.clear().finally(refresh);
  });
  clear.dataset.bg = "clear";

  const slider = document.createElement("input");
  slider.type = "range";
  slider.min = "0";
  slider.max = "85";
  slider.step = "1";
  slider.dataset.bg = "dim";
  slider.setAttribute("aria-label", translate("bg.dim"));
  const percent = document.createElement("span");
  percent.className = "qb-bg-percent";
  slider.addEventListener("input", () => {
    const value = Number(slider.value);
    options.setDim(value / 100);
    percent.textContent = `${value}%`;
    paintPreview();
  });

  const fit = document.createElement("select");
  fit.dataset.bg = "fit";
  fit.setAttribute("aria-label", translate("bg.fit"));
  for (const id of BG_FITS) {
    const option = document.createElement("option");
    option.value = id;
    option.textContent = translate(`bg.fit.${id}`);
    fit.append(option);
  }
  fit.addEventListener("change", () => {
    options.setFit(fit.value as BgFit);
    paintPreview();
  });

  function paintPreview(): void {
    const view = options.current();
    preview.style.backgroundImage = view.name && view.url ? `url("${view.url}")` : "none";
    preview.style.backgroundSize = backgroundSize(view.fit);
    preview.style.backgroundRepeat = view.fit === "tile" ? "repeat" : "no-repeat";
    veil.style.background = view.name ? scrimColor(view.dark, view.dim) : "transparent";
  }

  function refresh(): void {
    const view = options.current();
    name.textContent = view.name ?? translate("bg.none");
    clear.disabled = view.name === null;
    const dim = Math.round(view.dim * 100);
    slider.value = String(dim);
    percent.textContent = `${dim}%`;
    fit.value = view.fit;
    paintPreview();
  }

  const done = dialogButton(translate("bg.close"), close, true);
  dialog.append(
    dialogHead(translate("bg.title"), translate("bg.close"), close),
    dialogBody(
      dialogNote(translate("bg.note")),
      preview,
      row(null, name, choose, clear),
      row(translate("bg.dim"), slider, percent),
      row(translate("bg.fit"), fit),
    ),
    dialogActions(done),
  );
  refresh();
  openModal(dialog, close);
}
