// The Kubernetes objects the pages show, fed by list-watch: one list per cluster, kind and
// namespace, replaced whole by a list answer and changed by watch events, each list with
// the resourceVersion a watch resumes from. A list arrives in pages: the first list of a key
// shows page by page, a later one (a relist, a refresh) keeps the rows held until its last
// page replaces them. A sorted view is made again only after its list changed, so a page
// reading it on every render pays nothing while nothing changes. Views are plain arrays, typed
// read-only but never frozen: the page's engine moves a frozen array of tens of thousands out
// of its fast storage (freezing it, and every pass over it after, cost more than a batch's
// interval).
import { useCallback, useSyncExternalStore } from "react";
import { lowerBound } from "../../../lib/lower-bound";
import { noteCreated } from "./record-age";
import type { K8sObject, WatchEvent } from "./records";

export interface ListKey {
  cluster: string;
  /** The kind's cache name (`kindKey`): "Pod", "Deployment.apps", "Certificate.cert-manager.io". */
  kind: string;
  /** "" for every namespace at once, and for the objects of cluster-wide kinds. */
  namespace: string;
  /** The core's view the objects come as ("pod"); none: whole objects. */
  view?: string;
}

/** Where a page of a list stands in it. */
export interface ListPage {
  first: boolean;
  last: boolean;
  resourceVersion: string;
}

export type ObjectOrder<T extends K8sObject = K8sObject> = (a: T, b: T) => number;

/** The default order: by namespace, then by name. */
export const byNamespaceAndName: ObjectOrder = (a, b) =>
  compareText(a.metadata.namespace ?? "", b.metadata.namespace ?? "") || compareText(a.metadata.name, b.metadata.name);

function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

interface HeldList {
  objects: ObjectsByName;
  /** "" until a whole list has come. */
  resourceVersion: string;
  /** Counts the changes; a view made at an older count is made again. */
  changes: number;
  views: WeakMap<ObjectOrder<never>, { changes: number; items: readonly K8sObject[] }>;
  /** While the first list comes: how many of its objects the last notice told of. */
  told?: number;
  /**
   * The last view in the default order and the watch's changes since: the next view is a copy of
   * that one patched where the changes fall (found by halving, since the order is by the names the
   * objects are keyed by) instead of a pass over every object, so a batch costs the page its own
   * size, not the list's.
   */
  sorted?: { changes: number; items: readonly K8sObject[]; records: readonly unknown[]; edits: Edits };
}

/** By object id, the newest record of each object changed since the last view, or the last one held of an object gone. */
type Edits = Map<string, { object: K8sObject; gone: boolean }>;

// Past this many objects come or gone since the last view, sorting them all again is cheaper than moving the rest for each.
const INSERTS_AT_MOST = 64;

/**
 * A list's objects by namespace, then by name. The keys are the strings the objects hold, so an
 * object costs no key of its own (a "namespace/name" key was a string per object, made again for
 * every list), and each object's record is made to share the namespace and name strings it repeats:
 * a list's records arrive as text, and every copy of a namespace in them is a string of its own.
 */
class ObjectsByName {
  private byNamespace = new Map<string, { namespace: string; names: Map<string, K8sObject> }>();
  // Objects made together were made in the same second: a list's neighbours mostly carry the same
  // creation time, and so the same age text in their views, and often more texts alike (a binding's
  // role, a secret's type); each then holds the first one's strings.
  private created = "";
  private lastView: Record<string, unknown> | null = null;
  size = 0;

  get(namespace: string, name: string): K8sObject | undefined {
    return this.byNamespace.get(namespace)?.names.get(name);
  }

  /** Holds `o` in place of the object of its name. */
  set(o: K8sObject): void {
    const m = o.metadata;
    const ns = m.namespace ?? "";
    let held = this.byNamespace.get(ns);
    if (!held) this.byNamespace.set(ns, (held = { namespace: ns, names: new Map() }));
    if (m.namespace !== undefined) m.namespace = held.namespace;
    if (m.creationTimestamp !== undefined) {
      if (m.creationTimestamp === this.created) m.creationTimestamp = this.created;
      else this.created = m.creationTimestamp;
    }
    const view = (o as { view?: Record<string, unknown> }).view;
    if (typeof view === "object" && view !== null) {
      if (view.name === m.name) view.name = m.name;
      if (view.namespace === ns) view.namespace = held.namespace;
      const last = this.lastView;
      if (last)
        for (const field in view) {
          const text = view[field];
          if (typeof text === "string" && text === last[field]) view[field] = last[field];
        }
      this.lastView = view;
    }
    const before = held.names.size;
    held.names.set(m.name, o);
    this.size += held.names.size - before;
  }

  delete(namespace: string, name: string): void {
    const held = this.byNamespace.get(namespace);
    if (!held?.names.delete(name)) return;
    this.size -= 1;
    if (!held.names.size) this.byNamespace.delete(namespace);
  }

  /** The objects in a new array (in no order): filled without an iterator's result per object. */
  list(): K8sObject[] {
    const out: K8sObject[] = [];
    for (const { names } of this.byNamespace.values()) names.forEach((o) => out.push(o));
    return out;
  }
}

const EMPTY: readonly never[] = [];
// What a table shows of an object: its view's record, or the object itself when it came whole.
const recordOf = (o: K8sObject): unknown => (o as { view?: unknown }).view ?? o;
const listId = (key: ListKey) => `${key.cluster}\u0000${key.kind}\u0000${key.namespace}\u0000${key.view ?? ""}`;
const objectId = (o: K8sObject) => `${o.metadata.namespace ?? ""}/${o.metadata.name}`;
const heldOf = (objects: ObjectsByName, o: K8sObject) => objects.get(o.metadata.namespace ?? "", o.metadata.name);
const emptyList = (changes: number): HeldList => ({ objects: new ObjectsByName(), resourceVersion: "", changes, views: new WeakMap() });
const sameRecord = (a: K8sObject | undefined, b: K8sObject) =>
  !!a && !!b.metadata.resourceVersion && a.metadata.uid === b.metadata.uid && a.metadata.resourceVersion === b.metadata.resourceVersion;

export class ObjectCache {
  private lists = new Map<string, HeldList>();
  private listeners = new Map<string, Set<() => void>>();
  /** The pages of a list that has not come whole yet, by list. */
  private pending = new Map<string, K8sObject[]>();

  /**
   * One page of a list. Pages from one marked first to one marked last are the list: the
   * last replaces what was held. While a key has never held a whole list, the rows appear as
   * pages come (the first page at once, then each time they have doubled); after that the
   * held rows stay until the last page.
   */
  listPage<T extends K8sObject>(key: ListKey, items: readonly T[], page: ListPage): void {
    const id = listId(key);
    const held = this.lists.get(id);
    if (!held?.resourceVersion) {
      this.firstListPage(id, held, items, page);
      return;
    }
    let gathered = page.first ? undefined : this.pending.get(id);
    if (!gathered) {
      gathered = [];
      this.pending.set(id, gathered);
    }
    for (const item of items) gathered.push(item);
    if (page.last) {
      this.pending.delete(id);
      this.replace(key, gathered, page.resourceVersion);
    }
  }

  /**
   * A page of a key's first list: what has come so far is the list, without a version to resume
   * from until the last page. The pages go into the list held as they come, not into a list of their
   * own made again whole each time it is shown: a first list of tens of thousands is the one the page
   * waits for, and every copy made on the way is memory the page's engine takes and seldom gives back.
   * It is shown again each time it has doubled (the first page at once) and at its end, so a long list
   * is drawn a few times, not once per page. A first page again (the list begun anew) starts from it.
   */
  private firstListPage(id: string, held: HeldList | undefined, items: readonly K8sObject[], page: ListPage): void {
    let list = held;
    if (!list || page.first) {
      list = emptyList(held?.changes ?? 0);
      this.lists.set(id, list);
    }
    this.pending.delete(id);
    for (const item of items) {
      // A record the list begun anew had already is kept, so its row is not drawn again.
      const before = held && held !== list ? heldOf(held.objects, item) : undefined;
      if (before && sameRecord(before, item)) list.objects.set(before);
      else {
        list.objects.set(item);
        noteCreated(item);
      }
    }
    if (page.last) list.resourceVersion = page.resourceVersion;
    if (list !== held || page.last || list.objects.size >= 2 * (list.told ?? 0)) {
      list.told = page.last ? undefined : list.objects.size;
      // Every page went in unseen by the last view: the next one is sorted whole.
      list.sorted = undefined;
      list.views = new WeakMap();
      list.changes += 1;
      this.notify(id);
    }
  }

  /** A list answer: the list holds exactly these objects, at this resourceVersion. */
  replace<T extends K8sObject>(key: ListKey, items: readonly T[], resourceVersion: string): void {
    const id = listId(key);
    const held = this.lists.get(id);
    const objects = new ObjectsByName();
    for (const item of items) {
      const before = held && heldOf(held.objects, item);
      // An object that did not change keeps its record, so its row is not drawn again.
      if (before && sameRecord(before, item)) objects.set(before);
      else {
        objects.set(item);
        noteCreated(item);
      }
    }
    this.lists.set(id, { objects, resourceVersion, changes: (held?.changes ?? 0) + 1, views: new WeakMap() });
    this.notify(id);
  }

  /** Watch events in the order they came; the list ends at the resourceVersion of the last. */
  apply<T extends K8sObject>(key: ListKey, events: readonly WatchEvent<T>[]): void {
    if (!events.length) return;
    const id = listId(key);
    let held = this.lists.get(id);
    if (!held) {
      held = emptyList(0);
      this.lists.set(id, held);
    }
    const edits = held.sorted?.edits;
    for (const event of events) {
      held.resourceVersion = event.object.metadata.resourceVersion ?? held.resourceVersion;
      if (event.type === "BOOKMARK") continue;
      const before = heldOf(held.objects, event.object);
      if (event.type === "ADDED" || event.type === "MODIFIED") {
        held.objects.set(event.object);
        noteCreated(event.object);
        edits?.set(objectId(event.object), { object: event.object, gone: false });
      } else if (event.type === "DELETED" && before) {
        held.objects.delete(before.metadata.namespace ?? "", before.metadata.name);
        edits?.set(objectId(before), { object: before, gone: true });
      }
    }
    held.changes += 1;
    this.notify(id);
  }

  /** The list's objects in the given order; the same array while the list is unchanged. */
  view<T extends K8sObject = K8sObject>(key: ListKey, order: ObjectOrder<T> = byNamespaceAndName as ObjectOrder<T>): readonly T[] {
    const held = this.lists.get(listId(key));
    if (!held) return EMPTY;
    if (order === byNamespaceAndName) return this.sorted(held).items as readonly T[];
    const made = held.views.get(order);
    if (made?.changes === held.changes) return made.items as readonly T[];
    const items: readonly T[] = (held.objects.list() as T[]).sort(order);
    held.views.set(order, { changes: held.changes, items });
    return items;
  }

  /**
   * What the list's table shows, in the default order: each object's view record (the object itself
   * when it came whole); the same array while the list is unchanged, and a record that did not
   * change is the same record.
   */
  records<R>(key: ListKey): readonly R[] {
    const held = this.lists.get(listId(key));
    return held ? (this.sorted(held).records as readonly R[]) : EMPTY;
  }

  private sorted(held: HeldList): NonNullable<HeldList["sorted"]> {
    const last = held.sorted;
    if (last?.changes === held.changes) return last;
    let made = last && patched(last.items, last.records, last.edits);
    if (!made) {
      const items = held.objects.list().sort(byNamespaceAndName);
      made = { items, records: items.map(recordOf) };
    }
    held.sorted = { changes: held.changes, ...made, edits: new Map() };
    return held.sorted;
  }

  get<T extends K8sObject = K8sObject>(key: ListKey, namespace: string, name: string): T | undefined {
    return this.lists.get(listId(key))?.objects.get(namespace, name) as T | undefined;
  }

  /** Where a watch of the list resumes; undefined before a whole list was read. */
  resourceVersion(key: ListKey): string | undefined {
    return this.lists.get(listId(key))?.resourceVersion || undefined;
  }

  /** Drops one list (no page shows it any more). */
  forget(key: ListKey): void {
    const id = listId(key);
    this.pending.delete(id);
    if (this.lists.delete(id)) this.notify(id);
  }

  /** Drops every list of a cluster (disconnected or removed). */
  forgetCluster(cluster: string): void {
    const prefix = `${cluster}\u0000`;
    for (const id of [...this.pending.keys()]) if (id.startsWith(prefix)) this.pending.delete(id);
    for (const id of [...this.lists.keys()]) {
      if (!id.startsWith(prefix)) continue;
      this.lists.delete(id);
      this.notify(id);
    }
  }

  /** Called once after each change of the list. */
  subscribe(key: ListKey, listener: () => void): () => void {
    const id = listId(key);
    let set = this.listeners.get(id);
    if (!set) this.listeners.set(id, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
      if (!set.size) this.listeners.delete(id);
    };
  }

  private notify(id: string): void {
    for (const listener of [...(this.listeners.get(id) ?? [])]) listener();
  }
}

/**
 * `items` (sorted by namespace and name) with the edits made: a record changed in place, an object
 * gone taken out, a new one put where it sorts; null when so many come or go that sorting is cheaper.
 */
function patched(items: readonly K8sObject[], records: readonly unknown[], edits: Edits): { items: K8sObject[]; records: unknown[] } | null {
  const out = items.slice();
  const shown = records.slice();
  const gone: number[] = [];
  const added: K8sObject[] = [];
  for (const { object, gone: isGone } of edits.values()) {
    const at = insertionPoint(out, object);
    const held = at < out.length && byNamespaceAndName(out[at], object) === 0;
    if (held && isGone) gone.push(at);
    else if (held) {
      out[at] = object;
      shown[at] = recordOf(object);
    } else if (!isGone) added.push(object);
    if (gone.length + added.length > INSERTS_AT_MOST) return null;
  }
  // From the end, so the places of the ones before stay where they were found.
  gone.sort((a, b) => b - a);
  for (const at of gone) {
    out.splice(at, 1);
    shown.splice(at, 1);
  }
  for (const object of added) {
    const at = insertionPoint(out, object);
    out.splice(at, 0, object);
    shown.splice(at, 0, recordOf(object));
  }
  return { items: out, records: shown };
}

// Where `o` goes in a list sorted by namespace and name.
const insertionPoint = (items: readonly K8sObject[], o: K8sObject) => lowerBound(items.length, (i) => byNamespaceAndName(items[i], o) < 0);

/** The page's one cache. */
export const k8sObjects = new ObjectCache();

// A list of the cache read on every render and drawn again when the list changes.
function useHeldList<V>(key: ListKey, cache: ObjectCache, read: (key: ListKey) => V): V {
  const { cluster, kind, namespace, view } = key;
  const subscribe = useCallback(
    (listener: () => void) => cache.subscribe({ cluster, kind, namespace, view }, listener),
    [cache, cluster, kind, namespace, view],
  );
  const snapshot = () => read({ cluster, kind, namespace, view });
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}

/** A list's records (`ObjectCache.records`), drawn again when the list changes. */
export function useK8sRecords<R>(key: ListKey, cache: ObjectCache = k8sObjects): readonly R[] {
  return useHeldList(key, cache, (k) => cache.records<R>(k));
}

/**
 * A list's objects in order, drawn again when the list changes. The order is a function
 * made once (at module level), not in the render: each new function sorts anew.
 */
export function useK8sObjects<T extends K8sObject = K8sObject>(key: ListKey, order?: ObjectOrder<T>, cache: ObjectCache = k8sObjects): readonly T[] {
  return useHeldList(key, cache, (k) => cache.view<T>(k, order));
}
