// The one live list feed of the Kubernetes pages: a list-then-watch per cluster, kind and
// namespace, kept while at least one page shows that list and stopped when the last one
// goes. It fills the keyed object cache: a list answer replaces the list (also the fresh
// list after the server dropped the watch's version), watch events change it.
import { useEffect, useMemo } from "react";
import { Channel } from "../../../bridge";
import { k8sWatchCommands, type WatchMessage } from "../../../commands/k8s/watch";
import { kindKey, type K8sKind } from "./kinds";
import { k8sObjects, type ListKey, type ObjectCache } from "./object-cache";
import type { K8sObject, WatchEvent } from "./records";

const RETRY_MS = 3000;

interface Feed {
  users: number;
  watchId: string;
  stopped: boolean;
  retry?: ReturnType<typeof setTimeout>;
}

const feeds = new Map<string, Feed>();
let nextWatch = 0;
const feedId = (key: ListKey) => `${key.cluster}\u0000${key.kind}\u0000${key.namespace}`;

function start(key: ListKey, kind: K8sKind, feed: Feed, cache: ObjectCache): void {
  feed.watchId = `watch-${++nextWatch}`;
  const watchId = feed.watchId;
  const again = () => {
    if (feed.stopped || feed.watchId !== watchId) return;
    feed.retry = setTimeout(() => !feed.stopped && start(key, kind, feed, cache), RETRY_MS);
  };
  const channel = new Channel<WatchMessage>((message) => {
    if (feed.stopped || feed.watchId !== watchId) return;
    if (message.type === "listed") cache.replace(key, message.data.items as K8sObject[], message.data.resourceVersion);
    else if (message.type === "event") cache.apply(key, [message.data as WatchEvent]);
    else {
      console.error("Kubernetes list feed ended:", message.data);
      again();
    }
  });
  const target = {
    group: kind.group,
    version: kind.version,
    plural: kind.plural,
    namespaced: kind.namespaced,
    namespace: kind.namespaced ? key.namespace : "",
    resourceVersion: cache.resourceVersion(key) || null,
  };
  k8sWatchCommands.watchObjects(key.cluster, watchId, target, channel).catch((error: unknown) => {
    console.error("Failed to watch Kubernetes objects:", error);
    again();
  });
}

/** Starts (or joins) the feed of one list; the returned function leaves it. */
export function joinListFeed(key: ListKey, kind: K8sKind, cache: ObjectCache = k8sObjects): () => void {
  const id = feedId(key);
  let feed = feeds.get(id);
  if (!feed) {
    feed = { users: 0, watchId: "", stopped: false };
    feeds.set(id, feed);
    start(key, kind, feed, cache);
  }
  feed.users += 1;
  const joined = feed;
  let left = false;
  return () => {
    if (left) return;
    left = true;
    joined.users -= 1;
    if (joined.users > 0) return;
    joined.stopped = true;
    clearTimeout(joined.retry);
    feeds.delete(id);
    k8sWatchCommands.stopWatchObjects(joined.watchId).catch(() => {});
    cache.forget(key);
  };
}

/** The key of a kind's list in the cache, fed live while the calling component is shown. */
export function useK8sListFeed(cluster: string | null, kind: K8sKind, namespace: string): ListKey | null {
  const ns = kind.namespaced ? namespace : "";
  const key = useMemo(() => (cluster ? { cluster, kind: kindKey(kind), namespace: ns } : null), [cluster, kind, ns]);
  useEffect(() => (key ? joinListFeed(key, kind) : undefined), [key, kind]);
  return key;
}
