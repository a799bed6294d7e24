// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { TOAST_MS, showToast } from "../../../web/src/shell/toast";

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="toast-host"></div>';
});
afterEach(() => vi.useRealTimers());

const host = () => document.getElementById("toast-host")!;

test("a toast whose text holds markup shows the text literally", () => {
  const text = '<img src=x onerror="alert(1)"><b>bold</b> & more';
  showToast(text);
  const toast = host().firstElementChild!;
  expect(toast.textContent).toBe(text);
  expect(toast.children.length).toBe(0);
  expect(host().querySelector("img, b")).toBeNull();
});

test("toasts stack in order and each leaves 2400 ms after its own start", () => {
  for (let i = 0; i < 20; i++) {
    showToast(`t${i}`);
    vi.advanceTimersByTime(50);
  }
  expect(host().children.length).toBe(20);
  expect(host().firstElementChild!.textContent).toBe("t0");
  // t0 started at 0 and now is 1000: it has 1400 ms to go, t1 has 1450.
  vi.advanceTimersByTime(TOAST_MS - 1000 - 1);
  expect(host().children.length).toBe(20);
  vi.advanceTimersByTime(1);
  expect(host().firstElementChild!.textContent).toBe("t1");
  vi.advanceTimersByTime(50 * 19);
  expect(host().children.length).toBe(0);
});

test("equal texts are not merged", () => {
  showToast("Saved");
  showToast("Saved");
  expect(host().children.length).toBe(2);
});

test("without a toast host nothing happens", () => {
  document.body.innerHTML = "";
  expect(() => showToast("x")).not.toThrow();
});
