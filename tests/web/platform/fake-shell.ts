import type { ShellApi, ShellEvent } from "../../../web/src/platform/shell-api";

type Answer = unknown | ((args: Record<string, unknown> | undefined) => unknown);

/**
 * A scripted stand-in for the shell's API object. Every command, subscription and
 * dialog is recorded in `log` in call order ("invoke:name", "listen:event",
 * "dialog.open", "dialog.save"); unscripted commands answer null.
 */
export class FakeShell implements ShellApi {
  readonly log: string[] = [];
  readonly invokes: { name: string; args: Record<string, unknown> | undefined }[] = [];
  readonly dialogCalls: { kind: "open" | "save"; options: unknown }[] = [];
  private readonly answers = new Map<string, Answer>();
  private readonly failures = new Map<string, string>();
  private readonly handlers = new Map<string, ((e: ShellEvent) => void)[]>();
  openAnswer: string | string[] | null = null;
  saveAnswer: string | null = null;

  /** Scripts the answer of a command (a value, or a function of the arguments). */
  answer(name: string, value: Answer): this {
    this.answers.set(name, value);
    return this;
  }

  /** Scripts a command to reject with `text`, as the native side does. */
  reject(name: string, text: string): this {
    this.failures.set(name, text);
    return this;
  }

  /** Delivers an event to its listeners. */
  emit(event: string, payload?: unknown): void {
    for (const handler of this.handlers.get(event) ?? []) handler({ event, payload });
  }

  invokedNames(): string[] {
    return this.invokes.map((c) => c.name);
  }

  argsOf(name: string): Record<string, unknown> | undefined {
    return this.invokes.find((c) => c.name === name)?.args;
  }

  core = {
    invoke: async (name: string, args?: Record<string, unknown>): Promise<unknown> => {
      this.log.push(`invoke:${name}`);
      this.invokes.push({ name, args });
      const failure = this.failures.get(name);
      if (failure !== undefined) throw failure;
      const answer = this.answers.get(name);
      return typeof answer === "function" ? (answer as (a: unknown) => unknown)(args) : answer ?? null;
    },
  };

  event = {
    listen: async (event: string, handler: (e: ShellEvent) => void): Promise<() => void> => {
      this.log.push(`listen:${event}`);
      const list = this.handlers.get(event) ?? [];
      list.push(handler);
      this.handlers.set(event, list);
      return () => this.handlers.set(event, (this.handlers.get(event) ?? []).filter((h) => h !== handler));
    },
  };

  dialog = {
    open: async (options?: unknown): Promise<string | string[] | null> => {
      this.log.push("dialog.open");
      this.dialogCalls.push({ kind: "open", options });
      return this.openAnswer;
    },
    save: async (options?: unknown): Promise<string | null> => {
      this.log.push("dialog.save");
      this.dialogCalls.push({ kind: "save", options });
      return this.saveAnswer;
    },
    message: async (): Promise<null> => null,
  };
}

/** A Map-backed Storage for tests that run without a DOM. */
export class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    return this.items.has(key) ? this.items.get(key)! : null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    this.items.set(key, String(value));
  }
}
