// The page's one handle on the application database.
import * as sql from "../api/sql";
import type { ExecuteResult, SqlStatement, SqlValue } from "../api/sql";

export const DATABASE_NAME = "sqlite:tarnowick.db";

export class Database {
  constructor(readonly name: string) {}

  select<Row = Record<string, unknown>>(query: string, values: SqlValue[] = []): Promise<Row[]> {
    return sql.select<Row>(this.name, query, values);
  }

  execute(query: string, values: SqlValue[] = []): Promise<ExecuteResult> {
    return sql.execute(this.name, query, values);
  }

  /** All statements take effect together or not at all. */
  transaction(statements: SqlStatement[]): Promise<ExecuteResult[]> {
    return sql.transaction(this.name, statements);
  }
}

let loading: Promise<Database> | null = null;
let loaded: Database | null = null;

/** The page's handle; the first call loads the database, later ones share that load. */
export function getInstance(): Promise<Database> {
  if (!loading) {
    loading = sql.load(DATABASE_NAME).then(
      (name) => (loaded = new Database(name)),
      (error) => {
        // A failed load is not kept: the next request tries again.
        loading = null;
        throw error;
      },
    );
  }
  return loading;
}

export function getDB(): Database {
  if (!loaded) throw new Error("Database not initialized");
  return loaded;
}

/** Forgets the handle; tests start each case from a page that has loaded nothing. */
export function resetDatabaseForTests(): void {
  loading = null;
  loaded = null;
}
