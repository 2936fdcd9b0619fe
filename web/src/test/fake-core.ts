// A page interface for component and store tests: a real SQLite database behind the
// SQL facility, an in-memory store file, events the test can emit, and the core's
// credential protection as the core does it (a marked value; earlier rows plain base64).
import initSqlJs, { type Database as SqlJsDatabase } from "sql.js";
import type { InvokeArgs } from "../bridge/page-interface";
import { base64ToUtf8, utf8ToBase64 } from "../lib/base64";
import { installFakePageInterface } from "./fake-page-interface";

type Answer = (args?: InvokeArgs) => unknown;
type Args = Record<string, any>;

const SQL = await initSqlJs();
// The core's own migrations, the files it embeds, applied in order as it applies them:
// foreign keys on from the open, each migration in a transaction of its own.
const MIGRATIONS = import.meta.glob<string>("../../../src/app/migrations/*.sql", { query: "?raw", import: "default", eager: true });
const MIGRATION_FILES = Object.keys(MIGRATIONS).sort();

function migrate(db: SqlJsDatabase): void {
  db.exec("PRAGMA foreign_keys = ON;");
  for (const file of MIGRATION_FILES) db.exec(`BEGIN IMMEDIATE;${MIGRATIONS[file]}\nCOMMIT;`);
}
export const STORED_MARK = "tarnowick:v1:";

/** "$1" takes the first value, "?" the next one in order: bound by name as the shell does. */
function bind(query: string, values: unknown[]): Record<string, unknown> | unknown[] {
  if (/\$\d/.test(query)) return Object.fromEntries(values.map((v, i) => [`$${i + 1}`, v ?? null]));
  return values.map((v) => v ?? null);
}

function run(db: SqlJsDatabase, query: string, values: unknown[]): [number, number] {
  db.run(query, bind(query, values) as never);
  const lastId = Number(db.exec("SELECT last_insert_rowid()")[0]?.values[0][0] ?? 0);
  return [db.getRowsModified(), lastId];
}

function rows(db: SqlJsDatabase, query: string, values: unknown[]): Record<string, unknown>[] {
  const statement = db.prepare(query);
  statement.bind(bind(query, values) as never);
  const out: Record<string, unknown>[] = [];
  while (statement.step()) out.push(statement.getAsObject());
  statement.free();
  return out;
}

/** The core's one text argument of its credential commands, refused as the core refuses it. */
function credentialArg(cmd: string, args: InvokeArgs | undefined): string {
  const value = (args as Args | undefined)?.value;
  if (typeof value !== "string") throw `invalid args \`value\` for command \`${cmd}\`: command ${cmd} missing required key value`;
  return value;
}

export function installFakeCore(answers: Record<string, Answer> = {}) {
  const db = new SQL.Database();
  migrate(db);
  const store = new Map<string, unknown>();
  const listeners = new Map<string, number[]>();
  let nextEvent = 1;
  let failSqlOn: RegExp | null = null;

  const check = (query: string) => {
    if (failSqlOn?.test(query)) throw `error returned from database: ${query.slice(0, 30)}`;
  };

  const fake = installFakePageInterface({
    "plugin:sql|load": (a) => (a as Args).db,
    "plugin:sql|execute": (a) => {
      const { query, values } = a as Args;
      check(query);
      return run(db, query, values);
    },
    "plugin:sql|select": (a) => {
      const { query, values } = a as Args;
      check(query);
      return rows(db, query, values);
    },
    "plugin:sql|transaction": (a) => {
      const { statements } = a as { statements: { query: string; values: unknown[] }[] };
      db.exec("BEGIN");
      try {
        const results = statements.map(({ query, values }) => {
          check(query);
          return run(db, query, values);
        });
        db.exec("COMMIT");
        return results;
      } catch (error) {
        db.exec("ROLLBACK");
        throw error;
      }
    },
    "plugin:store|load": () => 1,
    "plugin:store|get": (a) => {
      const key = (a as Args).key;
      return { value: store.get(key) ?? null, exists: store.has(key) };
    },
    "plugin:store|set": (a) => {
      store.set((a as Args).key, structuredClone((a as Args).value));
      return null;
    },
    "plugin:event|listen": (a) => {
      const { event, handler } = a as Args;
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return nextEvent++;
    },
    "plugin:event|unlisten": () => null,
    "protect_credential": (a) => STORED_MARK + utf8ToBase64(`sealed:${credentialArg("protect_credential", a)}`),
    "unprotect_credential": (a) => {
      const value = credentialArg("unprotect_credential", a);
      if (value.startsWith(STORED_MARK)) return base64ToUtf8(value.slice(STORED_MARK.length)).replace(/^sealed:/, "");
      try {
        return base64ToUtf8(value);
      } catch {
        throw { type: "Error", message: "stored credential is neither protected nor base64" };
      }
    },
    ...answers,
  });

  return {
    ...fake,
    db,
    store,
    /** Rows of a query on the real database, for assertions. */
    query: (sql: string, values: unknown[] = []) => rows(db, sql, values),
    /** Makes every statement matching the pattern fail as the database would. */
    failSql(pattern: RegExp | null) {
      failSqlOn = pattern;
    },
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) fake.deliver(handler, { event, id: 0, payload });
    },
    listening: (event: string) => (listeners.get(event) ?? []).length > 0,
    commands: () => fake.calls.map((c) => c.cmd),
    argsOf: (cmd: string) => fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args as Args),
  };
}

export type FakeCore = ReturnType<typeof installFakeCore>;
