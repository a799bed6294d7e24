// The phone's raw HTTP client, run inside the phone's network namespace. It reads one JSON
// request per line on standard input and answers one JSON line each:
//   {id, from, host, port, bytes (base64), halfClose, limitMs} -> {id, answer (base64), ms, error}
// A request sends exactly its bytes from the source address `from` and reads until the other
// side closes or `limitMs` passes.
import { connect } from "node:net";
import { createInterface } from "node:readline";

function exchange({ from, host, port, bytes, halfClose = true, limitMs = 5000 }) {
  return new Promise((resolve) => {
    const started = Date.now();
    const chunks = [];
    let settled = false;
    const done = (error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      socket.destroy();
      resolve({ answer: Buffer.concat(chunks).toString("base64"), ms: Date.now() - started, error: error ?? null });
    };
    const socket = connect({ host, port, localAddress: from }, () => {
      const data = Buffer.from(bytes, "base64");
      if (data.length > 0) socket.write(data);
      if (halfClose) socket.end();
    });
    const timer = setTimeout(() => done("timed out"), limitMs);
    socket.on("data", (d) => chunks.push(d));
    socket.on("end", () => done());
    socket.on("close", () => done());
    socket.on("error", (e) => done(e.code ?? String(e)));
  });
}

const lines = createInterface({ input: process.stdin });
lines.on("line", async (line) => {
  const request = JSON.parse(line);
  const result = await exchange(request);
  process.stdout.write(JSON.stringify({ id: request.id, ...result }) + "\n");
});
lines.on("close", () => process.exit(0));
