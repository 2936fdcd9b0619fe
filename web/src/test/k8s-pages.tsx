// The main window at a Kubernetes page on the fake bridge, for the pages' tests: cluster
// "c1" (or the one given, or none) current in namespace "shop", the list feed's watch
// answered, and helpers that send on a watch's channel as the core does.
import { act, render, waitFor } from "@testing-library/react";
import { expect, vi } from "vitest";
import { channelId } from "./render-app";
import { installFakeCore } from "./fake-core";

type Answers = Parameters<typeof installFakeCore>[0];

export async function renderK8sAt(route: string, answers: Answers = {}, cluster: string | null = "c1") {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({
    set_log_level: () => null,
    update_global_shortcut: () => null,
    k8s_watch_objects: () => null,
    k8s_stop_watch_objects: () => null,
    ...answers,
  });
  (await import("../i18n")).initI18n();
  await (await import("../stores/settings-store")).loadSettings();
  const { useAppStore } = await import("../stores/app");
  useAppStore.setState({ currentK8sClusterId: cluster, currentK8sNamespace: "shop", currentMode: "k8s" });
  const { MainApp, createAppRouter } = await import("../app/main-app");
  const router = createAppRouter(route);
  render(<MainApp router={router} />);
  // Sends on the n-th watch's channel, each channel's messages in index order.
  const indices = new Map<number, number>();
  const feed = (n = 0) => {
    const id = channelId(core.argsOf("k8s_watch_objects")[n].channel);
    return (...messages: unknown[]) =>
      act(() => {
        for (const message of messages) {
          const index = indices.get(id) ?? 0;
          indices.set(id, index + 1);
          core.deliver(id, { index, message });
        }
      });
  };
  // The first watch's rows, once it is asked for, as one whole list in the view's records.
  const list = async (rows: { name: string; namespace?: string | null }[]) => {
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(1));
    feed(0)(listed(rows.map((r) => viewed(r))));
  };
  return { core, useAppStore, router, feed, list };
}

/** An object as the feed's view sends it: the keys the cache reads and the list command's row. */
export const viewed = <R extends { name: string; namespace?: string | null }>(r: R, rv = "1", created = new Date()) => ({
  metadata: { name: r.name, namespace: r.namespace ?? "", uid: `uid-${r.name}`, resourceVersion: rv, creationTimestamp: created.toISOString() },
  view: r,
});

/** One page of the feed's list; `first` and `last` mark where the list begins and ends. */
export const listedPage = (items: unknown[], first: boolean, last: boolean, resourceVersion = "9") => ({
  type: "listed",
  data: { items, resourceVersion, relisted: false, first, last },
});

/** The whole list in one page. */
export const listed = (items: unknown[]) => listedPage(items, true, true);
