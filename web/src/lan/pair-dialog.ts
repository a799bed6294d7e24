import { toast } from "../app/hooks";
import { copyTextToClipboard } from "../mcp/clipboard";
import { createDialog, dialogActions, dialogBody, dialogButton, dialogHead, dialogNote } from "../shell/dialog-parts";
import { translate } from "../shell/i18n/translate";
import { closeDialog, openModal } from "../shell/modal";
import { LAN_PORT } from "./payload";
import { encodeQr, qrToSvg } from "./qr";
import "./lan.css";

/// The longest computer name the dialog takes.
export const LAN_NAME_MAX_INPUT = 48;
/// The QR image's side in pixels.
const QR_SIZE = 220;

/// What the pairing dialog reads and does, as closures over the `App`.
export interface LanPairingOptions {
  running(): boolean;
  token(): string;
  addresses(): readonly string[];
  /// The name as stored, empty when unset.
  name(): string;
  setName(name: string): void;
  /// The pairing page's address for the address field's text, or "" when it does not parse.
  pageFor(address: string): string;
  /// The code while the pairing window is open, else null.
  shortCode(): string | null;
  /// A new token and a new pairing window (the endpoint restarts with them).
  regenerate(): void;
  outbox(): { name: string } | null;
  clearOutbox(): void;
  /// Runs before every way the dialog closes.
  onClose(): void;
}

function field(label: string, input: HTMLInputElement): HTMLElement {
  const row = document.createElement("label");
  row.className = "qb-pair-field";
  const caption = document.createElement("span");
  caption.textContent = label;
  row.append(caption, input);
  return row;
}

function strongNote(text: string): HTMLElement {
  const note = document.createElement("p");
  note.className = "qb-dialog-note qb-pair-status";
  const strong = document.createElement("strong");
  strong.textContent = text;
  note.append(strong);
  return note;
}

/// The pairing dialog: status, outbox, the computer's name, the address, the QR code of the
/// pairing page, three copy rows, regeneration and the token's note. It redraws on its own
/// input only; a code that expires meanwhile stays shown, though no longer accepted.
export function showLanPairingDialog(options: LanPairingOptions): HTMLElement | null {
  const title = translate("pair.title");
  const closeLabel = translate("bg.close");
  const close = () => {
    options.onClose();
    closeDialog();
  };

  const body = dialogBody();
  body.classList.add("qb-pair-body");
  const copyValues = { address: "", code: "", page: "" };
  let addressInput: HTMLInputElement;
  let qrBox: HTMLElement;
  let valueEls: Record<keyof typeof copyValues, HTMLElement>;

  const redraw = () => {
    const address = addressInput.value.trim();
    const page = address ? options.pageFor(address) : "";
    copyValues.address = address ? `${address}:${LAN_PORT}` : "—";
    copyValues.code = options.shortCode() ?? "—";
    copyValues.page = page;
    for (const key of Object.keys(copyValues) as (keyof typeof copyValues)[]) valueEls[key].textContent = copyValues[key];
    if (!page) {
      qrBox.replaceChildren(dialogNote(translate("pair.noAddress")));
      return;
    }
    try {
      // The image is made from the symbol's own numbers; no outside text reaches the markup.
      qrBox.innerHTML = qrToSvg(encodeQr(page), { size: QR_SIZE });
    } catch (error) {
      qrBox.replaceChildren(dialogNote(error instanceof Error ? error.message : String(error)));
    }
  };

  const copyRow = (key: keyof typeof copyValues, labelKey: string): [HTMLElement, HTMLElement] => {
    const row = document.createElement("div");
    row.className = "qb-pair-copy";
    row.dataset.copyRow = key;
    const label = document.createElement("span");
    label.className = "qb-pair-copy-label";
    label.textContent = translate(labelKey);
    const value = document.createElement("span");
    value.className = "qb-pair-copy-value";
    const button = dialogButton(translate("pair.copy"), () => {
      void copyTextToClipboard(copyValues[key]).then((copied) => toast(copied ? "pair.copiedValue" : "share.copyFailed"));
    });
    row.append(label, value, button);
    return [row, value];
  };

  const build = () => {
    const outbox = options.outbox();
    const outboxLine = document.createElement("div");
    outboxLine.className = "qb-pair-outbox";
    const outboxText = document.createElement("span");
    outboxText.textContent = `${translate("outbox.label")}：${outbox ? outbox.name : translate("outbox.empty")}`;
    outboxLine.append(outboxText);
    if (outbox) {
      const clear = dialogButton(translate("outbox.clear"), () => {
        options.clearOutbox();
        outboxText.textContent = `${translate("outbox.label")}：${translate("outbox.empty")}`;
        clear.remove();
      });
      outboxLine.append(clear);
    }

    const nameInput = document.createElement("input");
    nameInput.type = "text";
    nameInput.maxLength = LAN_NAME_MAX_INPUT;
    nameInput.value = options.name() || translate("pair.defaultPcName");
    nameInput.dataset.pair = "name";
    nameInput.addEventListener("change", () => {
      options.setName(nameInput.value.trim());
      redraw();
    });

    const addresses = options.addresses();
    addressInput = document.createElement("input");
    addressInput.type = "text";
    addressInput.value = addresses[0] ?? "";
    addressInput.placeholder = translate("pair.addressPlaceholder");
    addressInput.dataset.pair = "address";
    addressInput.addEventListener("input", redraw);

    const parts: Node[] = [
      strongNote(translate(options.running() ? "pair.open" : "pair.closed")),
      dialogNote(translate("pair.pcNote")),
      outboxLine,
      field(translate("pair.pcName"), nameInput),
      field(translate("pair.address"), addressInput),
    ];
    if (addresses.length >= 2) {
      const choices = document.createElement("div");
      choices.className = "qb-pair-addresses";
      for (const address of addresses) {
        choices.append(
          dialogButton(address, () => {
            addressInput.value = address;
            redraw();
          }),
        );
      }
      parts.push(choices);
    }
    qrBox = document.createElement("div");
    qrBox.className = "qb-pair-qr";
    const [addressRow, addressValue] = copyRow("address", "pair.address");
    const [codeRow, codeValue] = copyRow("code", "pair.code");
    const [pageRow, pageValue] = copyRow("page", "pair.pageLabel");
    valueEls = { address: addressValue, code: codeValue, page: pageValue };
    const regenerate = dialogButton(translate("pair.regenerate"), () => {
      options.regenerate();
      build();
      toast("pair.regenerated");
    });
    regenerate.dataset.pair = "regenerate";
    const hint = dialogNote(translate("pair.tokenHint"));
    hint.classList.add("qb-pair-hint");
    parts.push(qrBox, addressRow, codeRow, pageRow, regenerate, hint);
    body.replaceChildren(...parts);
    redraw();
  };
  build();

  const closeButton = dialogButton(closeLabel, close, true);
  const dialog = createDialog({ label: title, className: "qb-pair-dialog" });
  dialog.append(dialogHead(title, closeLabel, close), body, dialogActions(closeButton));
  if (!openModal(dialog, close)) return null;
  closeButton.focus({ preventScroll: true });
  return dialog;
}
