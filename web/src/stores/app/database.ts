import { getInstance, type Database } from "../../db/database";
import type { Slice } from "./types";

export interface DatabaseSlice {
  dbInstance?: Database;
  initDBInstance(): Promise<void>;
}

export const createDatabaseSlice: Slice<DatabaseSlice> = (set) => ({
  dbInstance: undefined,
  async initDBInstance() {
    set({ dbInstance: await getInstance() });
  },
});
