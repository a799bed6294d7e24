import { expect, test } from "vitest";
import { isRecord, parseStoredJson, parseStoredList } from "../../../web/src/util/json";

test.for([
  { text: null, json: undefined, list: [] },
  { text: undefined, json: undefined, list: [] },
  { text: "", json: undefined, list: [] },
  { text: "{not json", json: undefined, list: [] },
  { text: "null", json: null, list: [] },
  { text: '{"a":1}', json: { a: 1 }, list: [] },
  { text: '"[1]"', json: "[1]", list: [] },
  { text: '[1,"b",null]', json: [1, "b", null], list: [1, "b", null] },
])("stored text $text", ({ text, json, list }) => {
  expect(parseStoredJson(text)).toEqual(json);
  expect(parseStoredList(text)).toEqual(list);
});

test("only plain objects are records", () => {
  expect([{}, { a: 1 }, null, [], "x", 1, undefined].map(isRecord)).toEqual([true, true, false, false, false, false, false]);
});
