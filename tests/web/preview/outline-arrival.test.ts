// @vitest-environment happy-dom
// The heading reader is not loaded ahead in this file: the outline meets it missing, as at the start.
import { expect, test, vi } from "vitest";
import { renderOutlineNow } from "../../../web/src/preview";
import { doc, fakeHost } from "./fixture";

test("an outline asked for before its reader has loaded is drawn once it has", async () => {
  const host = fakeHost(doc({ text: "# One\n\n## Two\n" }));
  host.state.outline = true;
  renderOutlineNow(host);
  expect(host.outlineEl.querySelector(".outline-empty")).toBeNull();
  await vi.waitFor(() => expect(Array.from(host.outlineEl.querySelectorAll(".outline-item"), (b) => b.textContent)).toEqual(["One", "Two"]));
});
