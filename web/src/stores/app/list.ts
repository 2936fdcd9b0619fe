// The one way a slice reads a list from the core (or the database) into the store.
import type { AppState } from "./index";

type ListField = { [K in keyof AppState]-?: AppState[K] extends readonly unknown[] ? K : never }[keyof AppState];
type Item<K extends ListField> = AppState[K] extends readonly (infer T)[] ? T : never;

export interface StoreAccess {
  set(patch: Partial<AppState>): void;
  get(): AppState;
}

export interface ListRead<T> {
  /** Logged with the error, and the held list kept; without it the error goes to the caller. */
  failure?: string;
  /** An answer that is no list keeps the held list ("keep", the default) or empties it ("empty"). */
  noList?: "keep" | "empty";
  /** The change a fresh list makes to the state; by default the list replaces its field. */
  patch?(list: T[], state: AppState): Partial<AppState>;
}

/** Reads one list into its field; resolves to the list it stored, or undefined when it stored none. */
export async function fetchInto<K extends ListField>(
  store: StoreAccess,
  field: K,
  read: () => Promise<Item<K>[] | null | undefined>,
  options: ListRead<Item<K>> = {},
): Promise<Item<K>[] | undefined> {
  let answer: Item<K>[] | null | undefined;
  try {
    answer = await read();
  } catch (error) {
    if (options.failure === undefined) throw error;
    console.error(options.failure, error);
    return undefined;
  }
  const list = Array.isArray(answer) ? answer : options.noList === "empty" ? [] : undefined;
  if (!list) return undefined;
  store.set(options.patch ? options.patch(list, store.get()) : ({ [field as string]: list } as Partial<AppState>));
  return list;
}
