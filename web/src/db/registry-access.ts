// The registry service on the application store's database handle, for callers
// outside the store (the pull wrapper, the upgrade flow).
import type { RegistryCredentialParams } from "../commands/image";
import type { Database } from "./database";
import { createRegistryService, type RegistryService } from "./registry-service";

let currentHandle: () => Database | undefined = () => undefined;

/** The store's start-up tells where its handle lives. */
export function bindDatabaseHandle(read: () => Database | undefined): void {
  currentHandle = read;
}

export function registryService(): RegistryService {
  const db = currentHandle();
  if (!db) throw new Error("Database not initialized");
  return createRegistryService(db);
}

export async function resolveRegistryCredentials(imageReference: string): Promise<RegistryCredentialParams | null> {
  return registryService().resolveCredentials(imageReference);
}
