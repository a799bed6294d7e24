// @vitest-environment happy-dom
import { beforeEach, describe, expect, test, vi } from "vitest";
import {
  confirmDialog,
  formDialog,
  messageDialog,
  saveChoiceDialog,
  type FormField,
} from "../../../web/src/shell/dialogs";
import { closeDialog, isDialogOpen } from "../../../web/src/shell/modal";

beforeEach(() => {
  closeDialog();
  document.body.innerHTML = '<textarea id="editor"></textarea><div id="dialog-host" hidden></div>';
});

const host = () => document.getElementById("dialog-host")!;
const backdrop = () => host().querySelector<HTMLElement>(".qb-dialog-backdrop")!;
const dialog = () => host().querySelector<HTMLElement>(".qb-dialog")!;
const buttons = () => Array.from(dialog().querySelectorAll<HTMLButtonElement>(".qb-dialog-actions button"));
const closeButton = () => dialog().querySelector<HTMLButtonElement>(".qb-dialog-close")!;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function key(key: string, init: KeyboardEventInit = {}, target: EventTarget = document.activeElement ?? document) {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}
const press = (el: Element) => el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));

const confirmOptions = { title: "Close", message: "a.md has unsaved changes.", confirmLabel: "OK", cancelLabel: "Cancel" };

describe("confirm dialog", () => {
  test.for([
    { way: "confirm button", act: () => buttons()[1]!.click(), expected: true },
    { way: "cancel button", act: () => buttons()[0]!.click(), expected: false },
    { way: "close button", act: () => closeButton().click(), expected: false },
    { way: "Escape", act: () => key("Escape"), expected: false },
    { way: "press on the backdrop", act: () => press(backdrop()), expected: false },
  ])("$way answers $expected and closes first", async ({ act, expected }) => {
    const answer = confirmDialog(confirmOptions);
    act();
    expect(isDialogOpen()).toBe(false);
    expect(await answer).toBe(expected);
    expect(host().hidden).toBe(true);
  });

  test("it answers once: a second Escape does nothing", async () => {
    const settle = vi.fn();
    void confirmDialog(confirmOptions).then(settle);
    const first = key("Escape");
    const second = key("Escape");
    await flush();
    expect(settle).toHaveBeenCalledTimes(1);
    expect(first.defaultPrevented).toBe(true);
    expect(second.defaultPrevented).toBe(false);
  });

  test("a press that starts on the dialog does not cancel", async () => {
    const settle = vi.fn();
    void confirmDialog(confirmOptions).then(settle);
    press(dialog());
    await flush();
    expect(settle).not.toHaveBeenCalled();
    expect(isDialogOpen()).toBe(true);
  });

  test("the message is text, with its markup shown literally", () => {
    void confirmDialog({ ...confirmOptions, message: '<img src=x onerror="alert(1)">\nsecond line', title: "<b>t</b>" });
    expect(dialog().querySelector("img, b")).toBeNull();
    expect(dialog().querySelector(".qb-dialog-note")!.textContent).toBe('<img src=x onerror="alert(1)">\nsecond line');
    expect(dialog().querySelector(".qb-dialog-title")!.textContent).toBe("<b>t</b>");
  });

  test("without a dialog host it answers false", async () => {
    document.body.innerHTML = "";
    expect(await confirmDialog(confirmOptions)).toBe(false);
  });
});

test.for([
  { way: "save", act: () => buttons()[1]!.click(), expected: "save" },
  { way: "discard", act: () => buttons()[0]!.click(), expected: "discard" },
  { way: "close button", act: () => closeButton().click(), expected: "cancel" },
  { way: "Escape", act: () => key("Escape"), expected: "cancel" },
  { way: "backdrop", act: () => press(backdrop()), expected: "cancel" },
])("save choice: $way answers $expected", async ({ act, expected }) => {
  const answer = saveChoiceDialog({ title: "Close", message: "m", saveLabel: "Save", discardLabel: "Don't", cancelLabel: "Cancel" });
  expect(document.activeElement).toBe(buttons()[1]);
  expect(closeButton().getAttribute("aria-label")).toBe("Cancel");
  act();
  expect(await answer).toBe(expected);
});

describe("focus", () => {
  test("confirm starts on cancel; Tab wraps from last to first and Shift+Tab back", () => {
    void confirmDialog(confirmOptions);
    const [cancel, ok] = buttons();
    expect(document.activeElement).toBe(cancel);
    ok!.focus();
    expect(key("Tab").defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(closeButton());
    key("Tab", { shiftKey: true });
    expect(document.activeElement).toBe(ok);
  });

  test("Tab in the middle is left to the browser", () => {
    void confirmDialog(confirmOptions);
    expect(key("Tab").defaultPrevented).toBe(false);
  });

  test("the focus returns to the element that had it, if it still exists", async () => {
    const editor = document.getElementById("editor")!;
    editor.focus();
    const answer = confirmDialog(confirmOptions);
    expect(document.activeElement).not.toBe(editor);
    key("Escape");
    await answer;
    expect(document.activeElement).toBe(editor);

    editor.focus();
    void confirmDialog(confirmOptions);
    editor.remove();
    expect(() => closeDialog()).not.toThrow();
  });
});

describe("one dialog at a time", () => {
  test("a new dialog replaces the open one, whose question never settles", async () => {
    const settle = vi.fn();
    void confirmDialog(confirmOptions).then(settle, settle);
    messageDialog({ title: "Note", message: "hello", closeLabel: "Close" });
    await flush();
    expect(host().querySelectorAll(".qb-dialog-backdrop").length).toBe(1);
    expect(dialog().textContent).toContain("hello");
    key("Escape");
    await flush();
    expect(settle).not.toHaveBeenCalled();
    expect(isDialogOpen()).toBe(false);
  });

  test("a form replaced by a message never calls onConfirm", () => {
    const onConfirm = vi.fn();
    formDialog({ title: "F", fields: [{ key: "a", label: "A", type: "text", value: "1" }], confirmLabel: "OK", cancelLabel: "Cancel", onConfirm });
    const input = dialog().querySelector("input")!;
    messageDialog({ title: "Note", message: "m", closeLabel: "Close" });
    key("Enter", {}, input);
    expect(onConfirm).not.toHaveBeenCalled();
    expect(dialog().textContent).toContain("Note");
  });
});

describe("form dialog", () => {
  const fields: FormField[] = [
    { key: "rows", label: "Rows", type: "number", value: "3", min: 1, max: 50 },
    { key: "name", label: "Name", type: "text", value: "x" },
    { key: "dsl", label: "DSL", type: "textarea", value: "{}" },
  ];
  const open = (extra?: (v: Record<string, string>) => void) => {
    const onConfirm = vi.fn();
    formDialog({
      title: "Insert", note: "<i>note</i>", fields, confirmLabel: "OK", cancelLabel: "Cancel", onConfirm,
      extraActions: extra ? [{ label: "More", run: extra }] : undefined,
    });
    return onConfirm;
  };
  const inputs = () => Array.from(dialog().querySelectorAll<HTMLInputElement | HTMLTextAreaElement>("input, textarea"));

  test("fields are built as described, the first one focused", () => {
    open();
    const [rows, name, dsl] = inputs();
    expect([rows!.type, rows!.getAttribute("min"), rows!.getAttribute("max")]).toEqual(["number", "1", "50"]);
    expect(name!.type).toBe("text");
    expect(dsl!.getAttribute("rows")).toBe("8");
    expect(dsl!.spellcheck).toBe(false);
    expect(dialog().classList.contains("qb-dialog-wide")).toBe(true);
    expect(document.activeElement).toBe(rows);
    expect(dialog().querySelector("i")).toBeNull();
    expect(buttons().map((b) => b.textContent)).toEqual(["Cancel", "OK"]);
  });

  test("confirm closes, then hands over every field's current text", () => {
    const onConfirm = open();
    inputs()[1]!.value = "typed";
    onConfirm.mockImplementation(() => expect(isDialogOpen()).toBe(false));
    buttons().at(-1)!.click();
    expect(onConfirm).toHaveBeenCalledExactlyOnceWith({ rows: "3", name: "typed", dsl: "{}" });
  });

  test("Enter confirms in a one-line field but not in a text area or during composition", () => {
    const onConfirm = open();
    const [rows, , dsl] = inputs();
    expect(key("Enter", {}, dsl!).defaultPrevented).toBe(false);
    key("Enter", { isComposing: true }, rows!);
    expect(onConfirm).not.toHaveBeenCalled();
    key("Enter", {}, rows!);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  test("an extra action collects the values and runs instead of onConfirm", () => {
    const run = vi.fn();
    const onConfirm = open(run);
    expect(buttons().map((b) => b.textContent)).toEqual(["Cancel", "More", "OK"]);
    buttons()[1]!.click();
    expect(run).toHaveBeenCalledWith({ rows: "3", name: "x", dsl: "{}" });
    expect(onConfirm).not.toHaveBeenCalled();
    expect(isDialogOpen()).toBe(false);
  });

  test.for([
    { way: "cancel", act: () => buttons()[0]!.click() },
    { way: "close button", act: () => closeButton().click() },
    { way: "Escape", act: () => key("Escape") },
    { way: "backdrop", act: () => press(backdrop()) },
  ])("$way closes and calls nothing", ({ act }) => {
    const onConfirm = open();
    act();
    expect(isDialogOpen()).toBe(false);
    expect(onConfirm).not.toHaveBeenCalled();
  });
});

test("message dialog: the close button has the focus and closes it", () => {
  messageDialog({ title: "Diagnostics", message: "Source: a\nWindow: <b>", closeLabel: "Close" });
  expect(document.activeElement).toBe(buttons()[0]);
  expect(dialog().querySelector("b")).toBeNull();
  buttons()[0]!.click();
  expect(isDialogOpen()).toBe(false);
});
