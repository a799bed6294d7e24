import { createDialog, dialogActions, dialogBody, dialogButton, dialogHead, dialogNote } from "../shell/dialog-parts";
import { translate } from "../shell/i18n/translate";
import { closeDialog, openModal } from "../shell/modal";
import "./info.css";

/** Options of `showWelcomeDialog`: what leaving it does. */
export interface WelcomeDialogOptions {
  /** Every way of leaving but the tutorial button. */
  onStart(): void;
  /** "Open tutorial". */
  onTutorial(): void;
}

const STEPS = [
  ["welcome.step1Title", "welcome.step1Desktop"],
  ["welcome.step2Title", "welcome.step2Text"],
  ["welcome.step3Title", "welcome.step3Text"],
] as const;

/** The three-step welcome; "Get started" has the focus. */
export function showWelcomeDialog(options: WelcomeDialogOptions): void {
  const dialog = createDialog({ label: translate("welcome.title"), className: "qb-welcome-dialog" });
  let done = false;
  const leave = (then: () => void) => {
    if (done || !dialog.isConnected) return;
    done = true;
    closeDialog();
    then();
  };
  const start = () => leave(options.onStart);
  const steps = STEPS.map(([title, text]) => {
    const box = document.createElement("div");
    box.className = "qb-welcome-step";
    const heading = document.createElement("div");
    heading.className = "qb-welcome-step-title";
    heading.textContent = translate(title);
    const body = document.createElement("div");
    body.textContent = translate(text);
    box.append(heading, body);
    return box;
  });
  const tutorial = dialogButton(translate("welcome.tutorial"), () => leave(options.onTutorial));
  tutorial.dataset.welcome = "tutorial";
  const go = dialogButton(translate("welcome.start"), start, true);
  go.dataset.welcome = "start";
  dialog.append(
    dialogHead(translate("welcome.title"), translate("about.close"), start),
    dialogBody(dialogNote(translate("welcome.lead")), ...steps),
    dialogActions(tutorial, go),
  );
  if (openModal(dialog, start)) go.focus({ preventScroll: true });
}
