import { createDialog, dialogActions, dialogBody, dialogButton, dialogHead } from "../shell/dialog-parts";
import { translate } from "../shell/i18n/translate";
import { closeDialog, openModal } from "../shell/modal";
import iconUrl from "../../../icons/quillbook.svg";
import { APP_VERSION, PRODUCT } from "./product";
import "./info.css";

const CHIPS = ["about.chipOffline", "about.chipMarkdown", "about.chipFormula", "about.chipPlatform"] as const;

/** The About box's label-and-value rows: only those with a value. */
export function aboutRows(): [string, string][] {
  const rows: [string, string][] = [
    ["about.developer", PRODUCT.developer],
    ["about.seller", PRODUCT.seller],
    ["about.version", `v${APP_VERSION}`],
    ["about.contact", PRODUCT.contact],
    ["about.icp", PRODUCT.filing],
  ];
  return rows.filter(([, value]) => value !== "");
}

function element(tag: string, className: string, text?: string): HTMLElement {
  const el = document.createElement(tag);
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

/** The About box; "Close" has the focus. */
export function showAboutDialog(): void {
  const dialog = createDialog({ label: translate("about.title"), className: "qb-about-dialog" });
  const close = () => closeDialog();
  const icon = document.createElement("img");
  icon.className = "qb-about-icon";
  // The build names the picture relative to this script, which sits in another folder than the page.
  icon.src = new URL(iconUrl, import.meta.url).href;
  icon.alt = "Quillbook";
  icon.draggable = false;
  const chips = element("div", "qb-about-chips");
  for (const key of CHIPS) chips.append(element("span", "qb-about-chip", translate(key)));
  const rows = element("dl", "qb-about-rows");
  for (const [label, value] of aboutRows()) {
    const row = element("div", "qb-about-row");
    row.append(element("dt", "", translate(label)), element("dd", "", value));
    rows.append(row);
  }
  const body = dialogBody(
    icon,
    element("div", "qb-about-name", "Quillbook"),
    element("div", "qb-about-tagline", translate("about.tagline")),
    chips,
    element("p", "qb-about-text", translate("about.body")),
    element("p", "qb-about-text", translate("about.purpose")),
    rows,
  );
  body.classList.add("qb-about-body");
  const done = dialogButton(translate("about.close"), close, true);
  dialog.append(dialogHead(translate("about.title"), translate("about.close"), close), body, dialogActions(done));
  if (openModal(dialog, close)) done.focus({ preventScroll: true });
}
