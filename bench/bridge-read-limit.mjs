// Reads ever larger files through the real bridge (read_file_bytes) and prints how long each
// takes, to find how much one answer can carry. Usage: node bench/bridge-read-limit.mjs [MiB...]
// Needs a built executable (QUILLBOOK_BIN, default build/quillbook).
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "../tests/e2e/harness.mjs";

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
const app = await startApp();
const dir = mkdtempSync(join(tmpdir(), "qb-limit-"));
try {
  for (const mib of sizes.length ? sizes : [16, 64, 128, 256, 320]) {
    const path = join(dir, `f${mib}`);
    writeFileSync(path, randomBytes(mib * 1024 * 1024));
    const started = Date.now();
    const r = await app.eval(async (p) => {
      try {
        const v = await window.__QB_SHELL__.core.invoke("read_file_bytes", { path: p });
        return { ok: true, chars: v.length };
      } catch (e) {
        return { ok: false, error: String(e).slice(0, 160) };
      }
    }, path);
    console.log(`${mib} MiB: ${JSON.stringify(r)} in ${Date.now() - started} ms`);
    rmSync(path);
    if (!r.ok) break;
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
  await app.close();
}
