// The shell's key-value store facility (files such as "persist.json").
import { Resource, invoke, listen, type UnlistenFn } from "../bridge";

/** An open store file, kept by the shell under a resource id until closed. */
export class KeyValueStore extends Resource {
  /** The value under the key, or null when the key is absent. */
  async get<T = unknown>(key: string): Promise<T | null> {
    const { value, exists } = await invoke<{ value: T | null; exists: boolean }>("plugin:store|get", { rid: this.rid, key });
    return exists ? value : null;
  }

  set(key: string, value: unknown): Promise<void> {
    return invoke<void>("plugin:store|set", { rid: this.rid, key, value });
  }
}

export async function loadStore(path: string): Promise<KeyValueStore> {
  return new KeyValueStore(await invoke<number>("plugin:store|load", { path }));
}

export interface StoreChange<T> {
  path: string;
  key: string;
  value: T | null;
  exists: boolean;
}

/** Every window hears each change of a key of any store file. */
export function onStoreChange<T = unknown>(handler: (change: StoreChange<T>) => void): Promise<UnlistenFn> {
  return listen<StoreChange<T>>("store://change", (event) => handler(event.payload));
}
