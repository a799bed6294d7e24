import { describe, expect, test } from "vitest";
import {
  defaultPrintSettings,
  fillPrintTemplate,
  loadPrintSettings,
  printDate,
  PRINT_SETTINGS_KEY,
  savePrintSettings,
} from "../../../web/src/print/settings";

/** A storage holding `text` under the settings key (nothing when null). */
function storage(text: string | null) {
  const items = new Map<string, string>();
  if (text !== null) items.set(PRINT_SETTINGS_KEY, text);
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

describe("print settings", () => {
  test.for([
    { name: "nothing stored", stored: null, expected: {} },
    { name: "an empty text", stored: "", expected: {} },
    { name: "text that is not JSON", stored: "{margin: 5", expected: {} },
    { name: "JSON that is not a record", stored: "[1, 2]", expected: {} },
    { name: "a margin of 5 rises to 8", stored: '{"margin": 5}', expected: { margin: 8 } },
    { name: "a margin of 45 falls to 30", stored: '{"margin": 45}', expected: { margin: 30 } },
    { name: "a margin as text is no number", stored: '{"margin": "20"}', expected: {} },
    { name: "a margin in between stays", stored: '{"margin": 12.5}', expected: { margin: 12.5 } },
    { name: "0 is not false", stored: '{"header": 0, "footer": null}', expected: {} },
    { name: "false switches off", stored: '{"header": false, "pageNumber": false, "footer": false}', expected: { header: false, pageNumber: false, footer: false } },
    { name: "templates are taken as they are", stored: '{"headerText": "", "footerText": " {date} ", "pageNumberFormat": "{page}"}', expected: { headerText: "", footerText: " {date} ", pageNumberFormat: "{page}" } },
    { name: "a template that is no text", stored: '{"headerText": 3, "footerText": ["x"]}', expected: {} },
  ])("$name", ({ stored, expected }) => {
    expect(loadPrintSettings(storage(stored))).toEqual({ ...defaultPrintSettings, ...expected });
  });

  test("each load is a fresh record, and a save stores what a load reads back", () => {
    const store = storage(null);
    const a = loadPrintSettings(store);
    a.margin = 20;
    expect(loadPrintSettings(store).margin).toBe(15);
    savePrintSettings({ ...a, footer: false }, store);
    expect(JSON.parse(store.items.get(PRINT_SETTINGS_KEY)!)).toMatchObject({ margin: 20, footer: false });
    expect(loadPrintSettings(store)).toEqual({ ...defaultPrintSettings, margin: 20, footer: false });
  });

  test("a storage that refuses loses the settings, not the print", () => {
    const refusing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(loadPrintSettings(refusing)).toEqual(defaultPrintSettings);
    expect(() => savePrintSettings(defaultPrintSettings, refusing)).not.toThrow();
  });
});

describe("templates", () => {
  const values = { title: "notes.md", date: "2024-03-07", page: 2, pages: 9 };
  test.for([
    { template: "{title}", filled: "notes.md" },
    { template: "第 {page} 页 / 共 {pages} 页", filled: "第 2 页 / 共 9 页" },
    { template: "{title} - {author}", filled: "notes.md - " },
    { template: "{date}{date}", filled: "2024-03-072024-03-07" },
    { template: "{ page } {pa-ge} {}", filled: "{ page } {pa-ge} {}" },
    { template: "{constructor}{toString}", filled: "" },
  ])("$template", ({ template, filled }) => {
    expect(fillPrintTemplate(template, values)).toBe(filled);
  });

  test("the date is the local date with padded month and day", () => {
    expect(printDate(new Date(2024, 2, 7, 23, 59))).toBe("2024-03-07");
    expect(printDate(new Date(1999, 11, 31))).toBe("1999-12-31");
  });
});
