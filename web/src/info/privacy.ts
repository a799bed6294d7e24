import { createDialog, dialogActions, dialogBody, dialogButton, dialogHead } from "../shell/dialog-parts";
import { translate } from "../shell/i18n/translate";
import { closeDialog, openModal } from "../shell/modal";
import { policySections, PRIVACY_EFFECTIVE_DATE, PRIVACY_POLICY_VERSION } from "./policy";
import { PRODUCT } from "./product";
import "./info.css";

/** Options of `showPrivacyDialog`. */
export interface PrivacyDialogOptions {
  /** The consent form: agree or disagree, nothing else closes it. Defaults to the reading form. */
  requireConsent?: boolean;
  onAgree?(): void;
  onDisagree?(): void;
  onClose?(): void;
  /** Hands the online policy's address to the system browser. */
  onOpenExternal?(url: string): void;
}

function policyBody(): HTMLElement[] {
  const meta = document.createElement("p");
  meta.className = "qb-privacy-meta";
  meta.textContent = [
    translate("privacy.effective", { date: PRIVACY_EFFECTIVE_DATE }),
    translate("privacy.version", { version: PRIVACY_POLICY_VERSION }),
  ].join(" · ");
  const parts: HTMLElement[] = [meta];
  for (const section of policySections()) {
    const el = document.createElement("section");
    el.className = "qb-privacy-section";
    const heading = document.createElement("h3");
    heading.textContent = section.heading;
    el.append(heading);
    for (const text of section.paragraphs) {
      const p = document.createElement("p");
      p.textContent = text;
      el.append(p);
    }
    if (section.bullets?.length) {
      const list = document.createElement("ul");
      for (const text of section.bullets) {
        const item = document.createElement("li");
        item.textContent = text;
        list.append(item);
      }
      el.append(list);
    }
    parts.push(el);
  }
  if (PRODUCT.policyUrl) {
    const online = document.createElement("p");
    online.className = "qb-privacy-online";
    online.textContent = `${translate("privacy.onlineHint")} ${PRODUCT.policyUrl}`;
    parts.push(online);
  }
  return parts;
}

/**
 * The privacy policy. In the consent form the dialog ends only through "Disagree and exit"
 * and "Agree and continue" (which has the focus): no close button, and Escape and a press on
 * the backdrop do nothing. In the reading form "Open in browser" hands the online address to
 * the browser and leaves the dialog open; the close button, "Close", Escape and the backdrop
 * close it.
 */
export function showPrivacyDialog(options: PrivacyDialogOptions = {}): void {
  const consent = options.requireConsent === true;
  const dialog = createDialog({ label: translate("privacy.title"), className: "qb-privacy-dialog" });
  let done = false;
  const finish = (then?: () => void) => {
    if (done || !dialog.isConnected) return;
    done = true;
    closeDialog();
    then?.();
  };
  const body = dialogBody(...policyBody());
  body.classList.add("qb-privacy-body");
  let head: HTMLElement;
  let actions: HTMLElement;
  let primary: HTMLButtonElement;
  if (consent) {
    head = document.createElement("div");
    head.className = "qb-dialog-head";
    const title = document.createElement("span");
    title.className = "qb-dialog-title";
    title.textContent = translate("privacy.title");
    head.append(title);
    const disagree = dialogButton(translate("privacy.disagree"), () => finish(options.onDisagree));
    disagree.dataset.privacy = "disagree";
    primary = dialogButton(translate("privacy.agree"), () => finish(options.onAgree), true);
    primary.dataset.privacy = "agree";
    actions = dialogActions(disagree, primary);
  } else {
    const close = () => finish(options.onClose);
    head = dialogHead(translate("privacy.title"), translate("privacy.close"), close);
    const online = dialogButton(translate("privacy.openOnline"), () => {
      if (PRODUCT.policyUrl) options.onOpenExternal?.(PRODUCT.policyUrl);
    });
    online.disabled = PRODUCT.policyUrl === "";
    online.dataset.privacy = "online";
    primary = dialogButton(translate("privacy.close"), close, true);
    primary.dataset.privacy = "close";
    actions = dialogActions(online, primary);
  }
  dialog.append(head, body, actions);
  // The consent form has no way out but its two buttons: Escape and the backdrop do nothing.
  if (!openModal(dialog, consent ? () => {} : () => finish(options.onClose))) return;
  primary.focus({ preventScroll: true });
}
