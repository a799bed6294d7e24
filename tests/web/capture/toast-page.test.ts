// @vitest-environment happy-dom
import { readFileSync } from "node:fs";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { PROMPT_END_MS, PROMPT_STEP_MS, startCapturePrompt } from "../../../web/src/capture/toast-page";
import { setUiLanguage } from "../../../web/src/shell";

const BODY = /<body[^>]*>([\s\S]*)<\/body>/.exec(readFileSync("web/capture-toast.html", "utf8"))![1];

let calls: string[];

function start(options: { lang?: string | null; failing?: string[]; scheme?: "light" | "dark" | null; prefersLight?: boolean } = {}) {
  document.body.innerHTML = BODY;
  return startCapturePrompt({
    document,
    invoke: (name) => {
      calls.push(name);
      return options.failing?.includes(name) ? Promise.reject("no") : Promise.resolve(null);
    },
    storage: { getItem: (key) => (key === "quillbook.lang" ? (options.lang ?? null) : null) },
    scheme: options.scheme,
    prefersLight: options.prefersLight,
  });
}

const text = (id: string) => document.getElementById(id)!.textContent;
const click = (id: string) => (document.getElementById(id) as HTMLButtonElement).click();
const lit = () => document.querySelectorAll("#progress .step.lit").length;

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
});

afterEach(() => {
  vi.useRealTimers();
  setUiLanguage("zh-CN");
});

test.for([
  { lang: "fr", title: "Nouveau Markdown" },
  { lang: "en", title: "New Markdown" },
  { lang: "xx", title: "收到新的 Markdown" },
  { lang: null, title: "收到新的 Markdown" },
])("language $lang", ({ lang, title }) => {
  start({ lang });
  expect(text("title")).toBe(title);
});

test("the countdown goes out from the right and dismisses 15.8 s after the start", async () => {
  start();
  expect(lit()).toBe(10);
  vi.advanceTimersByTime(PROMPT_STEP_MS);
  const steps = Array.from(document.querySelectorAll("#progress .step"));
  expect(steps.at(-1)!.classList.contains("lit")).toBe(false);
  expect(steps[0].classList.contains("lit")).toBe(true);
  expect(document.getElementById("progress")!.getAttribute("aria-valuenow")).toBe("1");
  vi.advanceTimersByTime(PROMPT_STEP_MS * 9 + PROMPT_END_MS - 1);
  expect(lit()).toBe(0);
  expect(calls).toEqual([]);
  vi.advanceTimersByTime(1);
  expect(calls).toEqual(["capture_toast_dismiss"]);
});

test("only the first action runs, and a failed command falls back to closing", async () => {
  start({ failing: ["capture_toast_open"] });
  click("open");
  click("ignore");
  vi.advanceTimersByTime(20000);
  await vi.runAllTimersAsync();
  expect(calls).toEqual(["capture_toast_open", "capture_toast_close"]);
  expect((document.getElementById("ignore") as HTMLButtonElement).disabled).toBe(true);
});

test.for([
  { scheme: null, prefersLight: false, expected: "dark" },
  { scheme: null, prefersLight: true, expected: "light" },
  { scheme: "dark" as const, prefersLight: true, expected: "dark" },
])("scheme $scheme, system light $prefersLight: $expected", ({ scheme, prefersLight, expected }) => {
  start({ scheme, prefersLight });
  expect(document.documentElement.dataset.scheme).toBe(expected);
});
