// The registries stored in the application database.
import { createRegistryService, type RegistryRow } from "../../db/registry-service";
import { fetchInto } from "./list";
import type { Slice } from "./types";

export interface RegistriesSlice {
  registries: RegistryRow[];
  fetchRegistries(): Promise<void>;
}

export const createRegistriesSlice: Slice<RegistriesSlice> = (set, get) => ({
  registries: [],
  async fetchRegistries() {
    const db = get().dbInstance;
    if (!db) throw new Error("Database not initialized");
    await fetchInto({ set, get }, "registries", () => createRegistryService(db).listRegistries());
  },
});
