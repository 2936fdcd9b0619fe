import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { K8sConfigMapDetail, K8sConfigMapInfo, K8sSecretDetail } from "../../commands/k8s/config-network";
import { listed, renderK8sAt, viewed } from "../../test/k8s-pages";
import { installPageHooks } from "../../test/page-hooks";

installPageHooks(async () => {
  await import("../../app/main-app");
  await import("./config-map-list-page");
  await import("./config-map-detail-page");
  await import("./secret-detail-page");
  await import("./storage-class-page");
  await import("../k8s-access/roles-page");
});

const renderAt = (route: string, answers: Parameters<typeof renderK8sAt>[1] = {}, cluster: string | null = "c1") =>
  renderK8sAt(route, { k8s_list_resource_events: () => [], ...answers }, cluster);

const cm = (name: string, dataCount = 1): K8sConfigMapInfo => ({ name, namespace: "shop", dataCount, age: "<1m" });
const detail = (extra: Partial<K8sConfigMapDetail> = {}): K8sConfigMapDetail => ({
  name: "app",
  namespace: "shop",
  labels: { team: "a" },
  annotations: {},
  data: { mode: "fast" },
  uid: "u1",
  resourceVersion: "5",
  creationTimestamp: "2026-01-01T00:00:00Z",
  ...extra,
});

describe("the ConfigMaps page", () => {
  it("asks for nothing without a cluster", async () => {
    const { core } = await renderAt("/k8s/config-map", {}, null);
    expect(await screen.findByText("Connect a cluster to view ConfigMaps")).toBeTruthy();
    expect(core.argsOf("k8s_watch_objects")).toHaveLength(0);
  });

  it("lists the namespace's config maps from the feed and follows changes and deletions", async () => {
    const { core, feed } = await renderAt("/k8s/config-map");
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(1));
    expect(core.argsOf("k8s_watch_objects")[0]).toMatchObject({ clusterId: "c1", target: { plural: "configmaps", namespace: "shop", view: "configmap" } });
    const send = feed();
    send(listed([]));
    expect(await screen.findByText("No ConfigMaps found")).toBeTruthy();
    send({ type: "events", data: [{ type: "ADDED", object: viewed(cm("a/b", 3), "10") }, { type: "ADDED", object: viewed(cm("web"), "11") }] });
    const link = await screen.findByRole("link", { name: "a/b" });
    // A name from the server is one path segment of the detail link.
    expect(link.getAttribute("href")).toBe("/k8s/config-map/a%2Fb?namespace=shop");
    expect(within(link.closest("tr") as HTMLElement).getByText("3")).toBeTruthy();
    send({ type: "events", data: [{ type: "DELETED", object: viewed(cm("web"), "12") }] });
    await waitFor(() => expect(screen.queryByRole("link", { name: "web" })).toBeNull());
  });
});

describe("the ConfigMap detail page", () => {
  it("saves the edited data against the version it loaded, then against the one the save returned", async () => {
    const versions = ["6", "7"];
    const { core } = await renderAt("/k8s/config-map/app?namespace=shop", {
      k8s_get_config_map: () => detail(),
      k8s_update_config_map_data: () => versions.shift(),
    });
    const value = await screen.findByDisplayValue("fast");
    expect(core.argsOf("k8s_get_config_map")[0]).toEqual({ clusterId: "c1", namespace: "shop", name: "app" });
    await userEvent.clear(value);
    await userEvent.type(value, "slow");
    await userEvent.click(screen.getByRole("button", { name: /Add Key/ }));
    await userEvent.type(screen.getByPlaceholderText("Key"), "  extra ");
    await userEvent.type(screen.getByPlaceholderText("Value"), " v ");
    await userEvent.click(screen.getByRole("button", { name: /Save Changes/ }));
    expect(await screen.findByText("ConfigMap updated")).toBeTruthy();
    expect(core.argsOf("k8s_update_config_map_data")[0]).toEqual({
      clusterId: "c1",
      namespace: "shop",
      name: "app",
      data: { mode: "slow", extra: " v " },
      expectedResourceVersion: "5",
    });
    await userEvent.click(screen.getByRole("button", { name: /Save Changes/ }));
    await waitFor(() => expect(core.argsOf("k8s_update_config_map_data")).toHaveLength(2));
    expect(core.argsOf("k8s_update_config_map_data")[1].expectedResourceVersion).toBe("6");
  });

  it.each([
    [{ type: "Conflict", message: "Resource has been modified by another user. Please refresh and try again." }, "Resource has been modified by another user. Please refresh and try again."],
    [
      { type: "KubeClientError", message: 'ApiError: Operation cannot be fulfilled on configmaps "app": the object has been modified (Conflict): 409' },
      'Failed to update ConfigMap: ApiError: Operation cannot be fulfilled on configmaps "app": the object has been modified (Conflict): 409',
    ],
  ])("tells a refused save %j as %s and keeps the edit", async (error, text) => {
    await renderAt("/k8s/config-map/app?namespace=shop", {
      k8s_get_config_map: () => detail(),
      k8s_update_config_map_data: () => {
        throw error;
      },
    });
    const value = await screen.findByDisplayValue("fast");
    await userEvent.type(value, "er");
    await userEvent.click(screen.getByRole("button", { name: /Save Changes/ }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.getByDisplayValue("faster")).toBeTruthy();
  });

  it("deletes after the confirmation and goes back to the list", async () => {
    const { core, router } = await renderAt("/k8s/config-map/app?namespace=shop", { k8s_get_config_map: () => detail(), k8s_delete_config_map: () => null });
    await screen.findByDisplayValue("fast");
    await userEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(await screen.findByText("Delete app from namespace shop?")).toBeTruthy();
    await userEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/k8s/config-map"));
    expect(core.argsOf("k8s_delete_config_map")[0]).toEqual({ clusterId: "c1", namespace: "shop", name: "app" });
  });
});

describe("the Secret detail page", () => {
  const secret: K8sSecretDetail = {
    name: "db",
    namespace: "shop",
    labels: {},
    annotations: {},
    type: "Opaque",
    data: { password: "hunter2", "tls/key": "<binary:3>" },
    binaryKeys: ["tls/key"],
    uid: "u2",
    resourceVersion: "3",
    creationTimestamp: null,
  };

  it("masks text values, labels binary ones, and saves a binary value byte for byte to the file chosen", async () => {
    const { core } = await renderAt("/k8s/secret/db?namespace=shop", {
      k8s_get_secret: () => secret,
      k8s_download_secret_value: () => "/wD+",
      "plugin:dialog|save": () => "/home/me/db-key",
      "plugin:fs|write_file": () => null,
    });
    expect(await screen.findByText("Binary data (3 bytes)")).toBeTruthy();
    expect(screen.queryByText("hunter2")).toBeNull();
    expect(screen.queryByDisplayValue("hunter2")).toBeNull();
    expect(screen.getByText("••••••••")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Show All" }));
    expect(await screen.findByDisplayValue("hunter2")).toBeTruthy();

    await userEvent.click(screen.getByRole("button", { name: "Download value" }));
    await waitFor(() => expect(core.argsOf("plugin:fs|write_file")).toHaveLength(1));
    // The name offered comes from server data: no separator survives.
    expect(core.argsOf("plugin:dialog|save")[0].defaultPath).toBe("db-tls_key");
    expect(core.argsOf("k8s_download_secret_value")[0]).toEqual({ clusterId: "c1", namespace: "shop", name: "db", key: "tls/key" });
    expect(core.argsOf("plugin:fs|write_file")[0]).toEqual({ path: "/home/me/db-key", data: [0xff, 0x00, 0xfe] });
  });

  it("sends only the text entries and keeps the binary row after the save", async () => {
    const { core } = await renderAt("/k8s/secret/db?namespace=shop", { k8s_get_secret: () => secret, k8s_update_secret_data: () => "4" });
    await screen.findByText("Binary data (3 bytes)");
    await userEvent.click(screen.getByRole("button", { name: /Save Changes/ }));
    expect(await screen.findByText("Secret updated")).toBeTruthy();
    expect(core.argsOf("k8s_update_secret_data")[0]).toMatchObject({ data: { password: "hunter2" }, expectedResourceVersion: "3" });
    expect(screen.getByText("Binary data (3 bytes)")).toBeTruthy();
  });
});

describe("lists that fail or load details", () => {
  it("replaces the StorageClasses page with the permission text while its list is refused", async () => {
    const { core, feed } = await renderAt("/k8s/storage-class");
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(1));
    expect(core.argsOf("k8s_watch_objects")[0].target).toMatchObject({ plural: "storageclasses", namespace: "", view: "storageclass" });
    feed()({ type: "error", data: { type: "KubeClientError", message: 'ApiError: storageclasses.storage.k8s.io is forbidden: User "viewer" cannot list (Forbidden): 403' } });
    expect(await screen.findByText("Permission denied while listing StorageClasses")).toBeTruthy();
  });

  it("loads a role's rules on its first expansion only", async () => {
    const { core, feed } = await renderAt("/k8s/role", {
      k8s_get_role_rules: () => ({ name: "reader", namespace: "shop", rules: [{ apiGroups: [""], resources: ["pods"], verbs: ["get", "list"], resourceNames: [] }] }),
    });
    await waitFor(() => expect(core.argsOf("k8s_watch_objects")).toHaveLength(1));
    feed()(listed([viewed({ name: "reader", namespace: "shop", rulesCount: 1, age: "<1m" })]));
    const name = await screen.findByText("reader");
    await userEvent.click(name);
    expect(await screen.findByText('"" (core)')).toBeTruthy();
    expect(screen.getByText("list")).toBeTruthy();
    await userEvent.click(name);
    await userEvent.click(name);
    expect(await screen.findByText('"" (core)')).toBeTruthy();
    expect(core.argsOf("k8s_get_role_rules")).toEqual([{ clusterId: "c1", namespace: "shop", name: "reader" }]);
  });
});
