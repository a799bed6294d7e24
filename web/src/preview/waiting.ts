/** Resolves everyone waiting for a renderer to settle. */
export function wake(renderer: { waiting: (() => void)[] }): void {
  const waiting = renderer.waiting;
  renderer.waiting = [];
  for (const resolve of waiting) resolve();
}
