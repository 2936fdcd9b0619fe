// The shell's SQL facility. Every statement the page runs on the application
// database goes through these calls, so their argument shapes live here only.
import { invoke } from "../bridge";

export type SqlValue = string | number | boolean | null;
export interface SqlStatement {
  query: string;
  values: SqlValue[];
}
export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

/** Opens (and on first use migrates) the database; gives the name it is open under. */
export function load(db: string): Promise<string> {
  return invoke<string>("plugin:sql|load", { db });
}

export async function execute(db: string, query: string, values: SqlValue[] = []): Promise<ExecuteResult> {
  const [rowsAffected, lastInsertId] = await invoke<[number, number]>("plugin:sql|execute", { db, query, values });
  return { rowsAffected, lastInsertId };
}

export function select<Row = Record<string, unknown>>(db: string, query: string, values: SqlValue[] = []): Promise<Row[]> {
  return invoke<Row[]>("plugin:sql|select", { db, query, values });
}

/** Runs the statements in order as one unit: all of them take effect, or none. */
export async function transaction(db: string, statements: SqlStatement[]): Promise<ExecuteResult[]> {
  const results = await invoke<[number, number][]>("plugin:sql|transaction", { db, statements });
  return results.map(([rowsAffected, lastInsertId]) => ({ rowsAffected, lastInsertId }));
}
