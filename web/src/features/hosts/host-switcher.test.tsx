import { cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import { installDomShims } from "../../test/dom";
import { renderInFrame, startApp } from "../../test/render-app";

installDomShims();

afterEach(() => cleanup());

const K3D = { id: "k3d-dev", name: "dev", clusterType: "k3d", status: "running", context: "k3d-dev" };
const STOPPED = { id: "k3d-old", name: "old", clusterType: "k3d", status: "stopped", context: "k3d-old" };

/** The switcher in a router that shows where it navigated to. */
async function renderSwitcher(answers: Parameters<typeof startApp>[0] = {}) {
  const app = await startApp({ k8s_list_namespaces: () => ["default", "apps"], ...answers });
  const { HostSwitcher } = await import("./host-switcher");
  const { MemoryRouter, useLocation } = await import("react-router");
  function Where() {
    return <output data-testid="where">{useLocation().pathname}</output>;
  }
  await renderInFrame(
    <MemoryRouter initialEntries={["/"]}>
      <HostSwitcher />
      <Where />
    </MemoryRouter>,
  );
  return app;
}

async function openKubernetesTab() {
  await userEvent.click(screen.getByTestId("host-switcher"));
  await userEvent.click(await screen.findByRole("button", { name: "Kubernetes" }));
}

describe("host switcher: Kubernetes tab", () => {
  it("lists the clusters with their state and connects the one chosen", async () => {
    const app = await renderSwitcher({ k8s_list_clusters: () => [K3D, STOPPED], k8s_connect_cluster: () => null });
    await openKubernetesTab();
    const list = await screen.findByRole("listbox", { name: "Kubernetes" });
    const rows = within(list).getAllByRole("option");
    expect(rows.map((r) => r.textContent)).toEqual(["devk3d · running", "oldk3d · stopped"]);
    expect(within(rows[0]).getByTestId("cluster-status-dot").className).toContain("bg-green-500");
    expect(within(rows[1]).getByTestId("cluster-status-dot").className).toContain("bg-gray-400");

    await userEvent.click(rows[0]);
    await waitFor(() => expect(screen.getByTestId("where").textContent).toBe("/k8s/overview"));
    expect(app.core.argsOf("k8s_connect_cluster")).toEqual([{ clusterId: "k3d-dev", clusterType: "k3d", context: "k3d-dev", path: null }]);
    // The namespaces are read on connect and once more by the switcher.
    expect(app.core.argsOf("k8s_list_namespaces")).toHaveLength(2);
    expect(app.useAppStore.getState()).toMatchObject({ currentMode: "k8s", currentK8sClusterId: "k3d-dev" });
    expect(app.useSettingsStore.getState().lastSelectedK8sClusterId).toBe("k3d-dev");

    // The trigger now names the cluster, its type and context; the open menu marks it.
    const trigger = screen.getByTestId("host-switcher");
    expect(trigger.textContent).toContain("K8s");
    expect(trigger.textContent).toContain("dev");
    expect(screen.getByTestId("host-switcher-cluster-line").textContent).toBe("k3d:k3d-dev");
    await userEvent.click(trigger);
    const marked = within(await screen.findByRole("listbox", { name: "Kubernetes" })).getAllByRole("option");
    expect(marked.map((r) => r.getAttribute("aria-selected"))).toEqual(["true", "false"]);
  });

  it("shows why a connect failed and stays where it was", async () => {
    const app = await renderSwitcher({
      k8s_list_clusters: () => [K3D],
      k8s_connect_cluster: () => {
        throw { type: "KubeconfigParseError", message: "failed to load current context: k3d-dev" };
      },
    });
    await openKubernetesTab();
    await userEvent.click(within(await screen.findByRole("listbox", { name: "Kubernetes" })).getByRole("option"));
    expect(await screen.findByText("Failed to connect K8s cluster: failed to load current context: k3d-dev")).toBeTruthy();
    expect(screen.getByTestId("where").textContent).toBe("/");
    expect(app.useAppStore.getState().currentMode).toBe("docker");
  });

  it("without clusters offers to add one; add opens the create dialog, manage only the page", async () => {
    const app = await renderSwitcher({ k8s_list_clusters: () => [] });
    await openKubernetesTab();
    expect(await screen.findByText("No K8s clusters yet")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Add K8s Cluster" })).toHaveLength(2);

    await userEvent.click(screen.getByRole("button", { name: "Manage K8s Cluster" }));
    expect(screen.getByTestId("where").textContent).toBe("/k8s/cluster");
    expect(app.useAppStore.getState().k8sClusterCreateDialogOpen).toBe(false);

    await openKubernetesTab();
    await userEvent.click(screen.getAllByRole("button", { name: "Add K8s Cluster" })[1]);
    expect(app.useAppStore.getState().k8sClusterCreateDialogOpen).toBe(true);
    expect(screen.getByTestId("where").textContent).toBe("/k8s/cluster");
  });

  it("in Kubernetes mode without a known current cluster the trigger offers to add one, in English in every language", async () => {
    const app = await renderSwitcher({ k8s_list_clusters: () => [K3D] });
    const i18n = await import("../../i18n");
    await i18n.i18n.changeLanguage("ja");
    app.useAppStore.setState({ currentMode: "k8s", currentK8sClusterId: "k3d-gone" });
    await waitFor(() => expect(screen.getByTestId("host-switcher-cluster-line").textContent).toBe("Add K8s Cluster"));
  });

  it("choosing a host leaves Kubernetes mode", async () => {
    const app = await renderSwitcher({ k8s_list_clusters: () => [K3D] });
    app.useAppStore.setState({ currentMode: "k8s", currentK8sClusterId: "k3d-dev" });
    await userEvent.click(screen.getByTestId("host-switcher"));
    await userEvent.click(await screen.findByRole("button", { name: "Hosts" }));
    await userEvent.click(within(screen.getByRole("listbox", { name: "Hosts" })).getAllByRole("option")[0]);
    expect(app.useAppStore.getState().currentMode).toBe("docker");
    expect(app.useAppStore.getState().isOpenConnectDialog).toBe(true);
  });
});
