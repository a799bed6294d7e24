import { logAction, logError } from "../shell/log";

/// The JSON types an argument can be declared with.
export type PropertyType = "string" | "number" | "integer" | "boolean" | "array" | "object";

/// One declared argument. Keys other than those named here are carried to the
/// client unchanged and not used by the validation.
export interface PropertySchema {
  type: PropertyType;
  description?: string;
  /// Allowed texts; only text values are tested against it.
  enum?: readonly string[];
  /// Used when the argument is absent (never for null).
  default?: unknown;
  /// The schema of each element of an array.
  items?: PropertySchema;
  [key: string]: unknown;
}

/// An action's input: always an object schema, properties in declaration order.
export interface InputSchema {
  type: "object";
  properties: Readonly<Record<string, PropertySchema>>;
  required?: readonly string[];
}

/// What an action receives besides its arguments. A fresh one is made for every call.
export interface ActionContext<TApp = unknown> {
  app: TApp;
}

/// One named action: an MCP tool, and what the formula panel and plugin buttons run.
export interface ActionDescriptor<TApp = unknown> {
  /// Lower snake case, unique in the registry ("get_document").
  name: string;
  /// Short English text.
  title: string;
  /// English text for the AI client.
  description: string;
  inputSchema: InputSchema;
  /// True for actions that change nothing.
  readOnly?: boolean;
  /// Throws (or rejects) with an error whose message says what went wrong.
  run(args: Record<string, unknown>, context: ActionContext<TApp>): unknown;
}

/// The outcome of `validateArguments`.
export type Validation = { ok: true; value: Record<string, unknown> } | { ok: false; error: string };

/// The JSON type of a value as messages name it: "null", "array", else its own
/// type name ("undefined" for a missing value).
export function jsonTypeOf(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  return typeof value;
}

const quoted = (label: string) => `"${label}"`;

/// Check one value against its property schema; answers the message of the
/// first failure, or null when the value passes. Values are never converted.
export function validateValue(label: string, schema: PropertySchema, value: unknown): string | null {
  if (schema.type === "integer") {
    if (typeof value !== "number" || !Number.isInteger(value)) return `${quoted(label)} must be an integer`;
  } else if (schema.type !== "object") {
    const actual = jsonTypeOf(value);
    if (actual !== schema.type) return `${quoted(label)} must be a ${schema.type}, got ${actual}`;
  }
  if (schema.enum && typeof value === "string" && !schema.enum.includes(value)) {
    return `${quoted(label)} must be one of: ${schema.enum.join(", ")}`;
  }
  if (schema.type === "array" && schema.items && Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) {
      const failure = validateValue(`${label}[${i}]`, schema.items, value[i]);
      if (failure !== null) return failure;
    }
  }
  return null;
}

const hasOwn = (record: object, key: string) => Object.prototype.hasOwnProperty.call(record, key);

/// Check a call's arguments against an input schema. The validated value holds
/// only declared properties, in declaration order, with defaults filled in for
/// absent ones; null or missing arguments count as an empty object.
export function validateArguments(schema: InputSchema, args: unknown): Validation {
  const given = args === undefined || args === null ? {} : args;
  if (jsonTypeOf(given) !== "object") return { ok: false, error: "arguments must be an object" };
  const record = given as Record<string, unknown>;
  // Unknown keys fail before any type check, so a client learns about a
  // misspelt name rather than about the required argument it thought it gave.
  for (const key of Object.keys(record)) {
    if (!hasOwn(schema.properties, key)) return { ok: false, error: `unknown parameter ${quoted(key)}` };
  }
  const value: Record<string, unknown> = {};
  for (const [key, property] of Object.entries(schema.properties)) {
    const arg = hasOwn(record, key) ? record[key] : undefined;
    if (arg !== undefined) {
      const failure = validateValue(key, property, arg);
      if (failure !== null) return { ok: false, error: failure };
      value[key] = arg;
    } else if (hasOwn(property, "default")) {
      value[key] = property.default;
    }
  }
  for (const name of schema.required ?? []) {
    if (value[name] === undefined) return { ok: false, error: `missing required parameter ${quoted(name)}` };
  }
  return { ok: true, value };
}

/// The page's actions in registration order. It knows nothing of MCP: the
/// JSON-RPC handler lists it and calls `invoke`, and so do the formula panel
/// and the plugin buttons, so a tool and its button behave alike.
export class ActionRegistry<TApp = unknown> {
  private readonly actions = new Map<string, ActionDescriptor<TApp>>();

  /// Throws "Action already registered: " and the name for a duplicate.
  register(descriptor: ActionDescriptor<TApp>): void {
    if (this.actions.has(descriptor.name)) throw new Error(`Action already registered: ${descriptor.name}`);
    this.actions.set(descriptor.name, descriptor);
  }

  registerAll(descriptors: readonly ActionDescriptor<TApp>[]): void {
    for (const descriptor of descriptors) this.register(descriptor);
  }

  list(): ActionDescriptor<TApp>[] {
    return [...this.actions.values()];
  }

  get(name: string): ActionDescriptor<TApp> | undefined {
    return this.actions.get(name);
  }

  /// Validate and run an action. Lookup and validation failures reject without
  /// a log entry; a run is logged as an action entry ("ok") or an error entry.
  async invoke(name: string, args: unknown, context: ActionContext<TApp>): Promise<unknown> {
    const action = this.actions.get(name);
    if (!action) throw new Error(`Unknown action: ${name}`);
    const checked = validateArguments(action.inputSchema, args);
    if (!checked.ok) throw new Error(`Invalid arguments for ${name}: ${checked.error}`);
    try {
      const result = await action.run(checked.value, context);
      logAction("action", name, "ok");
      return result;
    } catch (error) {
      logError("action", `${name} 执行失败`, error);
      throw error;
    }
  }
}
