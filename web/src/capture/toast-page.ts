import { setUiLanguage, translate } from "../shell/i18n/translate";
import { storedUiLanguage } from "../shell/i18n/languages";

/** The countdown of the prompt window: 10 steps of 1,500 ms, then 800 ms until it dismisses itself. */
export const PROMPT_STEPS = 10;
export const PROMPT_STEP_MS = 1500;
export const PROMPT_END_MS = 800;

/** What the prompt page uses of its window. */
export interface PromptPageEnv {
  document: Document;
  /** The shell's command call; rejects with the command's error text. */
  invoke(name: string): Promise<unknown>;
  storage: Pick<Storage, "getItem"> | null;
  /** The scheme the native side passed, when it passed one. */
  scheme?: "light" | "dark" | null;
  prefersLight?: boolean;
}

/** Starts the prompt page: texts in the stored language, the countdown and the two buttons. */
export function startCapturePrompt(env: PromptPageEnv): { stop(): void } {
  const doc = env.document;
  const lang = storedUiLanguage(env.storage);
  if (lang) setUiLanguage(lang);
  doc.documentElement.dataset.scheme = env.scheme ?? (env.prefersLight ? "light" : "dark");

  const byId = (id: string) => doc.getElementById(id) as HTMLElement;
  byId("title").textContent = translate("clipboard.notifyTitle");
  byId("hint").textContent = translate("clipboard.notifyHint");
  const open = byId("open") as HTMLButtonElement;
  const ignore = byId("ignore") as HTMLButtonElement;
  open.textContent = translate("clipboard.open");
  ignore.textContent = translate("clipboard.ignore");

  const progress = byId("progress");
  const steps: HTMLElement[] = [];
  for (let i = 0; i < PROMPT_STEPS; i++) {
    const step = doc.createElement("span");
    step.className = "step lit";
    progress.append(step);
    steps.push(step);
  }
  progress.setAttribute("aria-valuenow", "0");

  let out = 0;
  let done = false;
  let ticker: ReturnType<typeof setInterval> | null = null;
  let ending: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    if (ticker !== null) clearInterval(ticker);
    if (ending !== null) clearTimeout(ending);
    ticker = ending = null;
  };
  const act = (command: string) => {
    if (done) return;
    done = true;
    stop();
    open.disabled = true;
    ignore.disabled = true;
    env.invoke(command).catch(() => env.invoke("capture_toast_close").catch(() => {}));
  };
  ticker = setInterval(() => {
    out += 1;
    steps[PROMPT_STEPS - out]?.classList.remove("lit");
    progress.setAttribute("aria-valuenow", String(out));
    if (out >= PROMPT_STEPS) {
      if (ticker !== null) clearInterval(ticker);
      ticker = null;
      ending = setTimeout(() => act("capture_toast_dismiss"), PROMPT_END_MS);
    }
  }, PROMPT_STEP_MS);
  open.addEventListener("click", () => act("capture_toast_open"));
  ignore.addEventListener("click", () => act("capture_toast_dismiss"));
  doc.addEventListener("dragstart", (e) => e.preventDefault());
  doc.addEventListener("selectstart", (e) => e.preventDefault());
  return { stop };
}
