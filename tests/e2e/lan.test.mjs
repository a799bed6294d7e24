// The LAN endpoint end to end in two network namespaces of this test's own, "pc" and "phone", on
// one veth pair: the editor and its driver run in "pc", whose default route points at "phone",
// so nothing leaves the pair. The phone is a raw client and a headless Chromium. The namespaces
// carry this process's id and are deleted afterwards, also on failure.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const PC = `qbpc${process.pid}`;
const PHONE = `qbph${process.pid}`;
const VETH_PC = `qbva${process.pid}`;
const VETH_PHONE = `qbvb${process.pid}`;
export const PC_ADDRESS = "192.168.77.1";
// The phone's own network, and one source address from each range the relay judges.
const PHONE_ADDRESSES = ["192.168.77.2/24", "10.77.0.2/32", "172.16.77.2/32", "169.254.77.2/32", "172.32.77.2/32", "100.64.77.2/32", "203.0.113.2/32"];
const TOOLS = ["ip", "chromium", "zbarimg", "xclip", "Xvfb", "openbox", "xdotool", "xprop"];

function have(tool) {
  return spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;
}

function unavailable() {
  if (process.env.CI === "true") return false;
  if (process.getuid?.() !== 0) return "network namespaces need root";
  const missing = TOOLS.filter((t) => !have(t));
  return missing.length ? `not installed: ${missing.join(", ")}` : false;
}

function ip(...args) {
  const r = spawnSync("ip", args, { encoding: "utf8" });
  if (r.status !== 0) throw new Error(`ip ${args.join(" ")}: ${r.stderr.trim()}`);
}

function removeNamespaces() {
  for (const ns of [PC, PHONE]) spawnSync("ip", ["netns", "del", ns], { stdio: "ignore" });
}

function makeNamespaces() {
  ip("netns", "add", PC);
  ip("netns", "add", PHONE);
  ip("link", "add", VETH_PC, "netns", PC, "type", "veth", "peer", "name", VETH_PHONE, "netns", PHONE);
  ip("-n", PC, "addr", "add", `${PC_ADDRESS}/24`, "dev", VETH_PC);
  for (const address of PHONE_ADDRESSES) ip("-n", PHONE, "addr", "add", address, "dev", VETH_PHONE);
  for (const [ns, dev] of [[PC, VETH_PC], [PHONE, VETH_PHONE]]) {
    ip("-n", ns, "link", "set", "lo", "up");
    ip("-n", ns, "link", "set", dev, "up");
  }
  // Answers to every phone address go back over the pair, and so would anything else.
  ip("-n", PC, "route", "add", "default", "via", "192.168.77.2");
}

process.on("exit", removeNamespaces);
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    removeNamespaces();
    process.exit(1);
  });
}

test("a phone pairs, sends and takes documents over the LAN endpoint", { skip: unavailable(), timeout: 300000 }, async () => {
  removeNamespaces();
  try {
    makeNamespaces();
    const inner = fileURLToPath(new URL("./lan/in-namespace.mjs", import.meta.url));
    // A test runner of its own: the context variable of this one would make it skip its file.
    const { NODE_TEST_CONTEXT: _, ...env } = process.env;
    const child = spawn("ip", ["netns", "exec", PC, process.execPath, "--test", "--test-reporter=spec", inner], {
      env: { ...env, QB_LAN_PHONE_NS: PHONE, QB_LAN_PC_ADDRESS: PC_ADDRESS },
      stdio: ["ignore", "pipe", "inherit"],
    });
    let report = "";
    child.stdout.on("data", (d) => {
      report += d;
      process.stdout.write(d);
    });
    const code = await new Promise((resolve) => child.on("exit", (c, s) => resolve(c ?? s)));
    assert.equal(code, 0, "the tests inside the namespaces failed");
    assert.match(report, /ℹ pass [1-9]/, "the tests inside the namespaces ran");
    assert.match(report, /ℹ fail 0/);
  } finally {
    removeNamespaces();
  }
});
