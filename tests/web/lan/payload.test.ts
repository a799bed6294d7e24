import { describe, expect, test } from "vitest";
import {
  LAN_BODY_MAX_CHARS,
  LAN_TEXT_MAX_CHARS,
  outboxReply,
  parseInboxPayload,
  validateLanPayload,
  type LanPayload,
} from "../../../web/src/lan";

const base: LanPayload = { name: "n.md", text: "t", encoding: "utf-8", eol: "lf", mode: "plain" };

describe("reading an inbox body", () => {
  test.for([
    { name: "text alone takes every default", body: { text: "hi" }, payload: { ...base, name: "untitled.txt", text: "hi" } },
    {
      name: "every field as sent, the name trimmed",
      body: { name: "  notes.md ", text: "x", encoding: "gb18030", eol: "crlf", mode: "markdown", from: " ios " },
      payload: { name: "notes.md", text: "x", encoding: "gb18030", eol: "crlf", mode: "markdown", from: "ios" },
    },
    { name: "an unknown encoding is utf-8", body: { ...base, encoding: "latin1" }, payload: base },
    { name: "an encoding in another case is utf-8", body: { ...base, encoding: "UTF-16LE" }, payload: base },
    { name: "a mode other than markdown is plain", body: { ...base, mode: "Markdown" }, payload: base },
    { name: "an eol other than crlf is lf", body: { ...base, eol: "CRLF" }, payload: base },
    { name: "a blank name is untitled.txt", body: { ...base, name: "   " }, payload: { ...base, name: "untitled.txt" } },
    { name: "a numeric name is untitled.txt", body: { ...base, name: 7 }, payload: { ...base, name: "untitled.txt" } },
    { name: "a long name is cut to 200", body: { ...base, name: "a".repeat(300) }, payload: { ...base, name: "a".repeat(200) } },
    { name: "a blank sender is left out", body: { ...base, from: "  " }, payload: base },
    { name: "a long sender is cut to 64", body: { ...base, from: "k".repeat(80) }, payload: { ...base, from: "k".repeat(64) } },
    { name: "markup in the name stays text", body: { ...base, name: "<img src=x>" }, payload: { ...base, name: "<img src=x>" } },
  ])("$name", ({ body, payload }) => {
    expect(parseInboxPayload(JSON.stringify(body))).toEqual({ ok: true, payload });
  });

  test.for([
    { name: "not JSON", body: "{text:", reason: "json" },
    { name: "empty body", body: "", reason: "json" },
    { name: "an array", body: "[]", reason: "shape" },
    { name: "null", body: "null", reason: "shape" },
    { name: "a number", body: "5", reason: "shape" },
    { name: "no text", body: '{"name":"a"}', reason: "shape" },
    { name: "numeric text", body: '{"text":5}', reason: "shape" },
    { name: "empty text", body: '{"text":""}', reason: "empty" },
    { name: "text above 6 MiB characters", body: JSON.stringify({ text: "a".repeat(LAN_TEXT_MAX_CHARS + 1) }), reason: "tooLarge" },
    { name: "a body above the read limit", body: " ".repeat(LAN_BODY_MAX_CHARS + 1), reason: "tooLarge" },
  ])("$name: $reason", ({ body, reason }) => {
    expect(parseInboxPayload(body)).toEqual({ ok: false, reason });
  });

  test("text of exactly 6 MiB characters is taken; characters are UTF-16 code units", () => {
    expect(validateLanPayload({ text: "a".repeat(LAN_TEXT_MAX_CHARS) }).ok).toBe(true);
    expect(validateLanPayload({ text: "😀".repeat(LAN_TEXT_MAX_CHARS / 2 + 1) })).toEqual({ ok: false, reason: "tooLarge" });
  });
});

test("the outbox answer holds the payload or says empty", () => {
  expect(JSON.parse(outboxReply(null))).toEqual({ ok: false, reason: "empty" });
  const payload: LanPayload = { ...base, from: "desktop" };
  expect(JSON.parse(outboxReply(payload))).toEqual({ ok: true, payload });
});
