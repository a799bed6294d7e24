// The GB18030 table is generated, not committed: make sure it exists before a test imports
// it, so these tests also run on a fresh checkout. The generator rewrites it only on change.
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";

execFileSync(process.execPath, [fileURLToPath(new URL("../../../web/tools/generate.mjs", import.meta.url))], {
  stdio: ["ignore", "ignore", "inherit"],
});
