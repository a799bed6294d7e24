import type { zhCN } from "./zh-CN";

type Source = typeof zhCN;

/// The shape of one language's table: every family of the zh-CN table with
/// exactly its keys, each mapped to a text. Object literals typed with it are
/// checked both ways, so a key missing from a table, or one that only a single
/// table has, fails to compile.
export type TextTable = {
  readonly [F in keyof Source]: { readonly [K in keyof Source[F]]: string };
};

/// Every key that the tables hold, as "family.rest" (for example "msg.opened").
export type TextKey = {
  [F in keyof Source]: `${F & string}.${keyof Source[F] & string}`;
}[keyof Source];
