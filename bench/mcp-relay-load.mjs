// What peers that send little cost the MCP relay, measured on the running application's process.
//
// 1. Trickled heads: connections that send a request head of short header lines four bytes at a
//    time, a millisecond apart. The application's CPU time (/proc/PID/stat) is read around heads
//    of 8 KiB and of 32 KiB, less what the idle application uses in as long. A reader that keeps
//    its place costs the same per head byte at both sizes (ratio near 1); one that reads the whole
//    buffer again after each piece costs four times as much per byte at four times the size.
// 2. Announced bodies: connections that send a valid head announcing 8 MiB, then one byte, and
//    wait. The application's resident memory (VmRSS) is read before and while they wait, and
//    printed against the 8 MiB per connection they announced.
// No assertions.
//
// Usage: node bench/mcp-relay-load.mjs [connections]   (QUILLBOOK_BIN, default build/quillbook)
import { readFileSync } from "node:fs";
import { connect } from "node:net";
import { join } from "node:path";
import { startApp, waitFor } from "../tests/e2e/harness.mjs";

const CONNECTIONS = Number(process.argv[2] ?? 64);
const TRICKLERS = 4;
const PIECE = 4;
const ANNOUNCED = 8 * 1024 * 1024;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function cpuSeconds(pid) {
  // Fields after the command name, which is in parentheses and may hold blanks.
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime, stime in clock ticks
}

function rssMiB(pid) {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
  return Number(line.split(/\s+/)[1]) / 1024;
}

function open(port) {
  return new Promise((res, rej) => {
    const socket = connect({ port, host: "127.0.0.1", noDelay: true }, () => res(socket));
    socket.on("error", rej);
  });
}

function headOf(path, bytes) {
  let head = `POST ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\n`;
  while (head.length < bytes - 2) head += "a:b\r\n";
  return `${head}\r\n`;
}

async function trickle(port, head) {
  const socket = await open(port);
  // The head is whole and lacks a length: the relay answers 400 and closes, maybe before the
  // last pause is over.
  const closed = new Promise((res) => socket.on("close", res));
  socket.on("data", () => {});
  for (let at = 0; at < head.length && !socket.destroyed; at += PIECE) {
    await new Promise((res) => socket.write(head.slice(at, at + PIECE), res));
    await sleep(1);
  }
  socket.end();
  await closed;
}

async function trickledHeads(pid, port, path, bytes) {
  const idleStart = cpuSeconds(pid);
  const started = performance.now();
  await sleep(2000);
  const idleRate = (cpuSeconds(pid) - idleStart) / ((performance.now() - started) / 1000);

  const cpuBefore = cpuSeconds(pid);
  const t0 = performance.now();
  const head = headOf(path, bytes);
  await Promise.all(Array.from({ length: TRICKLERS }, () => trickle(port, head)));
  const seconds = (performance.now() - t0) / 1000;
  const cpu = Math.max(0, cpuSeconds(pid) - cpuBefore - idleRate * seconds);
  return { bytes: head.length, cpu, perKiB: (cpu * 1000) / ((TRICKLERS * head.length) / 1024), seconds };
}

async function announcedBodies(pid, port, path) {
  await sleep(500);
  const before = rssMiB(pid);
  const sockets = [];
  for (let i = 0; i < CONNECTIONS; i++) {
    const socket = await open(port);
    socket.on("data", () => {});
    socket.on("error", () => {});
    socket.write(`POST ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ${ANNOUNCED}\r\n\r\n{`);
    sockets.push(socket);
  }
  await sleep(1500);
  const during = rssMiB(pid);
  for (const socket of sockets) socket.destroy();
  return { before, during };
}

const app = await startApp();
try {
  const discovery = join(app.home, ".config", "Quillbook", "mcp.json");
  await waitFor("the MCP endpoint", () => JSON.parse(readFileSync(discovery, "utf8")).port, 30000);
  const { port, token } = JSON.parse(readFileSync(discovery, "utf8"));
  const path = `/mcp/${token}`;
  const pid = app.child.pid;

  const small = await trickledHeads(pid, port, path, 8 * 1024);
  const large = await trickledHeads(pid, port, path, 32 * 1024);
  console.log(`trickled heads: ${TRICKLERS} connections, ${PIECE} bytes per piece`);
  for (const r of [small, large]) {
    console.log(
      `  head of ${(r.bytes / 1024).toFixed(1)} KiB: relay CPU ${(r.cpu * 1000).toFixed(0)} ms ` +
        `(${r.perKiB.toFixed(3)} ms per KiB), ${r.seconds.toFixed(1)} s`,
    );
  }
  console.log(`  CPU per byte, 32 KiB against 8 KiB heads: ${(large.perKiB / small.perKiB).toFixed(2)}x (linear: near 1)`);

  const memory = await announcedBodies(pid, port, path);
  const announced = (CONNECTIONS * ANNOUNCED) / 1024 / 1024;
  const grown = memory.during - memory.before;
  console.log(`announced bodies: ${CONNECTIONS} connections of ${ANNOUNCED / 1024 / 1024} MiB, one byte sent`);
  console.log(
    `  resident ${memory.before.toFixed(0)} MiB before, ${memory.during.toFixed(0)} MiB while they wait: ` +
      `+${grown.toFixed(0)} MiB for ${announced} MiB announced (${(grown / announced).toFixed(3)}x)`,
  );
} finally {
  await app.close();
}
