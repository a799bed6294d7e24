// Contents across the page bridge as they are: file reads through one-time addresses of the
// program's own scheme, bytes written from the page, large answers, and the refusals of every
// misused address.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, truncateSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { sleep, startApp } from "./harness.mjs";

const LIFETIME_MS = 2000;
const REFUSED = "Permission denied (os error 13)";
const NOT_REGULAR = "Not a regular file (os error 22)";
const LIMIT = 320 * 1024 * 1024;

const allBytes = () => Buffer.from(Array.from({ length: 256 }, (_, i) => i));

/** Fetches an address from the page as the platform does: {bytes} or {refusal}. */
function fetchInPage(url) {
  return new Promise((resolve) => {
    const xhr = new XMLHttpRequest();
    xhr.open("GET", url);
    xhr.responseType = "arraybuffer";
    xhr.onload = () => {
      const bytes = new Uint8Array(xhr.response);
      if ((xhr.getResponseHeader("Content-Type") ?? "").startsWith("text/x-quillbook-refusal")) resolve({ refusal: new TextDecoder().decode(bytes) });
      else resolve({ bytes: Array.from(bytes) });
    };
    xhr.onerror = () => resolve({ error: true });
    xhr.send();
  });
}

describe("contents across the bridge", () => {
  let app;
  let dir;
  const urls = [];
  const ticketFor = async (path) => {
    const answer = await app.invoke("read_file_bytes", { path, ticket: true });
    assert.equal(answer.ok, true, answer.error);
    urls.push(answer.value.url);
    return answer.value.url;
  };

  before(async () => {
    app = await startApp({ env: { QUILLBOOK_TEST_TICKET_MS: String(LIFETIME_MS) } });
    dir = mkdtempSync(join(tmpdir(), "qb-bytes-"));
  });
  after(async () => {
    await app?.close();
    rmSync(dir, { recursive: true, force: true });
    // Tickets are secrets like the relay's token: none may reach standard error.
    for (const url of urls) assert.ok(!app.stderr.includes(url.split("/.ticket/")[1].slice(0, 64)), "a ticket reached standard error");
  });

  test("a file's bytes arrive as they are, and its read failures keep their texts", async () => {
    const path = join(dir, "all.bin");
    writeFileSync(path, allBytes());
    const big = join(dir, "big.bin");
    writeFileSync(big, Buffer.alloc(3 * 1024 * 1024 + 7, 0xab));
    writeFileSync(join(dir, "over"), "");
    truncateSync(join(dir, "over"), LIMIT + 1);
    execFileSync("mkfifo", [join(dir, "fifo")]);

    const r = await app.eval(
      async (paths) => {
        const platform = window.__qbApp.platform;
        const out = {};
        out.all = Array.from(await platform.readFile(paths.all));
        const big = await platform.readFile(paths.big);
        out.big = [big.length, big.every((b) => b === 0xab)];
        out.failures = [];
        for (const p of paths.failing) out.failures.push(await platform.readFile(p).then(() => "read", (e) => e));
        return out;
      },
      { all: path, big, failing: [join(dir, "missing"), dir, join(dir, "fifo"), join(dir, "over")] },
    );
    assert.deepEqual(r.all, [...allBytes()]);
    assert.deepEqual(r.big, [3 * 1024 * 1024 + 7, true]);
    assert.deepEqual(r.failures, [
      "No such file or directory (os error 2)",
      "Is a directory (os error 21)",
      NOT_REGULAR,
      `File too large: ${LIMIT + 1} bytes, the limit is ${LIMIT} bytes (os error 27)`,
    ]);
  });

  test("a ticket serves once, soon, its own path and our own pages only; the file is checked again", async () => {
    const cases = [
      {
        name: "used twice",
        prepare: async (path, url) => assert.deepEqual(await app.eval(fetchInPage, url), { bytes: [...Buffer.from("inside")] }),
        refusal: REFUSED,
      },
      { name: "expired", prepare: () => sleep(LIFETIME_MS + 500), refusal: REFUSED },
      {
        name: "for another path",
        change: (url) => url.replace(/\?path=.*/, `?path=${encodeURIComponent("/etc/passwd")}`),
        refusal: REFUSED,
      },
      {
        name: "tried first by a page of another origin",
        prepare: async (path, url) => {
          await app.eval(
            () =>
              new Promise((resolve) => {
                const frame = document.createElement("iframe");
                // No same-origin permission: the frame's origin is opaque, not ours.
                frame.sandbox = "allow-scripts";
                frame.srcdoc = "<p>elsewhere</p>";
                frame.onload = resolve;
                document.body.append(frame);
              }),
          );
          const frame = app.page.frames().find((f) => f !== app.page.mainFrame());
          const seen = await frame.evaluate(fetchInPage, url);
          await app.eval(() => document.querySelector("iframe[sandbox]").remove());
          assert.equal(seen.bytes, undefined, "the other origin got the file");
        },
        refusal: REFUSED,
      },
      {
        name: "a path swapped for a FIFO",
        prepare: (path) => {
          unlinkSync(path);
          execFileSync("mkfifo", [path]);
        },
        refusal: NOT_REGULAR,
      },
      {
        name: "a file grown past the limit",
        prepare: (path) => truncateSync(path, LIMIT + 1),
        refusal: `File too large: ${LIMIT + 1} bytes, the limit is ${LIMIT} bytes (os error 27)`,
      },
    ];
    for (const [i, c] of cases.entries()) {
      const path = join(dir, `case-${i}.txt`);
      writeFileSync(path, "inside");
      const url = await ticketFor(path);
      await c.prepare?.(path, url);
      const answer = await app.eval(fetchInPage, c.change ? c.change(url) : url);
      assert.deepEqual(answer, { refusal: c.refusal }, c.name);
    }
  });

  test("bytes written from the page arrive as they are", async () => {
    const small = join(dir, "out", "all.bin");
    const big = join(dir, "out", "big.bin");
    await app.eval(
      async (paths) => {
        const platform = window.__qbApp.platform;
        const all = new Uint8Array(256).map((_, i) => i);
        await platform.saveFile({ path: paths.small, name: "all.bin" }, all);
        await platform.saveFile({ path: paths.big, name: "big.bin" }, new Uint8Array(5 * 1024 * 1024).fill(0xcd));
      },
      { small, big },
    );
    assert.deepEqual(readFileSync(small), allBytes());
    const written = readFileSync(big);
    assert.equal(written.length, 5 * 1024 * 1024);
    assert.ok(written.every((b) => b === 0xcd));
  });

  test("calls are answered in the order they were made, whatever their size", async () => {
    const path = join(dir, "order.txt");
    writeFileSync(path, "before");
    const r = await app.eval(async (p) => {
      const invoke = window.__QB_SHELL__.core.invoke;
      const text = "x".repeat(200000);
      const order = [];
      // The write's text is held back and taken by the bridge; the read after it is small and
      // must not overtake it, and its answer is large enough to come back through an address.
      const write = invoke("write_file_bytes", { path: p, data: new TextEncoder().encode(text) }).then(() => order.push("write"));
      const read = invoke("read_file_bytes", { path: p }).then((b64) => {
        order.push("read");
        return atob(b64) === text;
      });
      const tiny = invoke("file_exists", { path: p }).then(() => order.push("exists"));
      const [, same] = await Promise.all([write, read, tiny]);
      return { order, same };
    }, path);
    assert.deepEqual(r, { order: ["write", "read", "exists"], same: true });
  });
});
