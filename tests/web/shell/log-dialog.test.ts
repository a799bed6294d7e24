// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { translate } from "../../../web/src/shell/i18n/translate";
import { RunLog, logEntries, type LogStore } from "../../../web/src/shell/log";
import { saveLogText, showLogDialog } from "../../../web/src/shell/log-dialog";
import { closeDialog, isDialogOpen } from "../../../web/src/shell/modal";

beforeEach(() => {
  vi.useFakeTimers();
  closeDialog();
  document.body.innerHTML = '<div id="dialog-host"></div><div id="toast-host"></div>';
});
afterEach(() => vi.useRealTimers());

const box = () => document.querySelector(".qb-log-box")!;
const toasts = () => Array.from(document.querySelectorAll("#toast-host .qb-toast"), (t) => t.textContent);
const button = (key: string) =>
  Array.from(document.querySelectorAll<HTMLButtonElement>(".qb-dialog-actions button")).find(
    (b) => b.textContent === translate(key),
  )!;

function withEntries() {
  const log = new RunLog();
  log.error("window", "<script>alert(1)</script>", "a\nb");
  log.warn("console", "w");
  return log;
}

test("the dialog shows the summary and the log as text, and Escape closes it", () => {
  const save = vi.fn();
  showLogDialog({ save, log: withEntries() });
  expect(document.querySelector(".qb-log-summary")!.textContent).toBe(translate("log.summary", { error: 1, warn: 1 }));
  expect(box().textContent).toContain("ERROR [window] <script>alert(1)</script>\n    a\n    b");
  expect(document.querySelector(".qb-dialog script")).toBeNull();
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
  expect(isDialogOpen()).toBe(false);
});

test("entries added while it is open show only when it is opened again", () => {
  const log = withEntries();
  showLogDialog({ save: vi.fn(), log });
  log.info("app", "later");
  expect(box().textContent).not.toContain("later");
  showLogDialog({ save: vi.fn(), log });
  expect(box().textContent).toContain("later");
});

test("Clear empties the log, saves it at once and says so", async () => {
  const set = vi.fn(async () => {});
  const store: LogStore = { get: async () => null, set };
  const log = withEntries();
  await log.attachStore(store);
  showLogDialog({ save: vi.fn(), log });
  button("log.clear").click();
  expect(log.snapshot()).toEqual([]);
  expect(set).toHaveBeenLastCalledWith("runLog", "[]");
  expect(box().textContent).toBe(translate("log.empty"));
  expect(toasts()).toEqual([translate("log.cleared")]);
});

test("Copy all and Save to file hand over the formatted log", async () => {
  const save = vi.fn();
  const copy = vi.fn(async () => {});
  showLogDialog({ save, copy, log: withEntries() });
  button("log.copy").click();
  button("log.save").click();
  await vi.waitFor(() => expect(toasts()).toEqual([translate("log.copied")]));
  expect(copy).toHaveBeenCalledWith(box().textContent);
  expect(save).toHaveBeenCalledWith(box().textContent);
});

test("with an empty log, Copy all and Save to file only say that it is empty", () => {
  const save = vi.fn();
  const copy = vi.fn(async () => {});
  showLogDialog({ save, copy, log: new RunLog() });
  button("log.copy").click();
  button("log.save").click();
  expect([copy, save].map((f) => f.mock.calls.length)).toEqual([0, 0]);
  expect(toasts()).toEqual([translate("log.empty"), translate("log.empty")]);
});

test("saving: a saved file is named, a cancelled save says nothing, a failure is logged and shown", async () => {
  const bytes: Uint8Array[] = [];
  await saveLogText("日志", async (b) => (bytes.push(b), { path: "/tmp/run.md", name: "run.md" }));
  expect(new TextDecoder().decode(bytes[0])).toBe("日志");
  await saveLogText("x", async () => null);
  await saveLogText("x", async () => {
    throw new Error("permission denied (os error 13)");
  });
  expect(toasts()).toEqual([translate("log.saved", { name: "run.md" }), "permission denied (os error 13)"]);
  expect(logEntries().at(-1)).toMatchObject({ level: "error", scope: "log", message: "导出日志失败" });
});
