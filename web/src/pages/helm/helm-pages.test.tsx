import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { HelmChartInfo, HelmReleaseDetail, HelmReleaseInfo } from "../../commands/k8s/helm";
import { installFakeCore } from "../../test/fake-core";
import { installPageHooks } from "../../test/page-hooks";
import { upgradeChartReference, statusVariant, releaseNameOf } from "./helm-rules";

installPageHooks(async () => {
  await import("../../app/main-app");
  await import("./releases-page");
  await import("./release-detail-page");
  await import("./repositories-page");
});

const release = (name: string, extra: Partial<HelmReleaseInfo> = {}): HelmReleaseInfo => ({
  name,
  namespace: "default",
  revision: 1,
  status: "deployed",
  chart: "web-0.1.0",
  chartName: "web",
  chartVersion: "0.1.0",
  appVersion: "1.25.0",
  updated: "2024-05-01T10:11:12Z",
  ...extra,
});
const detail = (extra: Partial<HelmReleaseDetail> = {}): HelmReleaseDetail => ({
  ...release("web"),
  notes: "web is running",
  values: 'image:\n  tag: "1.20"\n',
  manifest: "",
  ...extra,
});
const chart = (name: string, version = "0.1.0"): HelmChartInfo => ({ name, version, appVersion: "1.25.0", description: `${name} chart` });
const installed = { type: "installed", data: { version: "v3.16.2+g13654a5" } };

async function open(route: string, answers: Record<string, (args?: any) => unknown>) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({
    set_log_level: () => null,
    update_global_shortcut: () => null,
    list_container: () => [],
    k8s_list_namespaces: () => ["default", "prod"],
    ...answers,
  });
  (await import("../../i18n")).initI18n();
  await (await import("../../stores/settings-store")).loadSettings();
  const { useAppStore } = await import("../../stores/app");
  useAppStore.setState({ currentMode: "k8s", currentK8sClusterId: "c1", currentK8sNamespace: "default", k8sNamespaces: ["default", "prod"] });
  const { MainApp, createAppRouter } = await import("../../app/main-app");
  render(<MainApp router={createAppRouter(route)} />);
  return { core, useAppStore };
}

describe("the Helm rules", () => {
  it.each([
    ["deployed", "default"],
    ["pending-upgrade", "secondary"],
    ["failed", "destructive"],
    ["Error", "destructive"],
    ["superseded", "outline"],
    ["uninstalled", "outline"],
  ] as const)("badge of %s", (status, variant) => expect(statusVariant(status)).toBe(variant));

  it("names the chart of an upgrade by the one repository holding it at that version", () => {
    expect(upgradeChartReference("web", "0.1.0", [chart("local/web"), chart("local/web-extra")])).toEqual({ chart: "local/web" });
    expect(upgradeChartReference("web", "0.2.0", [chart("local/web")])).toEqual({ refused: "noRepository", repositories: [] });
    expect(upgradeChartReference("web", "0.1.0", [chart("a/web"), chart("b/web")])).toEqual({ refused: "severalRepositories", repositories: ["a/web", "b/web"] });
    expect(upgradeChartReference("web", "0.1.0", [chart("web")])).toEqual({ refused: "noRepository", repositories: [] });
    expect(releaseNameOf("local/web")).toBe("web");
    expect(releaseNameOf("web")).toBe("web");
  });
});

describe("the releases page", () => {
  it("lists releases with actions off until Helm is installed, then installs Helm and uninstalls after asking", async () => {
    let status: unknown = { type: "notInstalled" };
    let releases = [release("web"), release("api", { status: "failed" })];
    const { core } = await open("/k8s/helm/releases", {
      k8s_helm_list_releases: () => releases,
      k8s_helm_check: () => status,
      k8s_helm_install: () => {
        status = installed;
        return null;
      },
      k8s_helm_uninstall: () => {
        releases = releases.filter((r) => r.name !== "web");
        return null;
      },
    });
    expect(await screen.findByText("Helm CLI is not installed")).toBeTruthy();
    const row = (await screen.findByText("web")).closest("tr") as HTMLElement;
    expect(within(row).getByRole("button", { name: "Uninstall" })).toHaveProperty("disabled", true);
    expect(core.argsOf("k8s_helm_list_releases")[0]).toEqual({ clusterId: "c1", namespace: "default" });

    await userEvent.click(screen.getByRole("button", { name: "Install Helm" }));
    expect(await screen.findByText("Helm installed")).toBeTruthy();
    await waitFor(() => expect(screen.queryByText("Helm CLI is not installed")).toBeNull());

    vi.spyOn(window, "confirm").mockReturnValue(true);
    const webRow = (await screen.findByText("web")).closest("tr") as HTMLElement;
    await userEvent.click(within(webRow).getByRole("button", { name: "Uninstall" }));
    expect(window.confirm).toHaveBeenCalledWith("Uninstall web?");
    expect(await screen.findByText("Uninstalled web")).toBeTruthy();
    expect(core.argsOf("k8s_helm_uninstall")).toEqual([{ clusterId: "c1", namespace: "default", releaseName: "web" }]);
    await waitFor(() => expect(screen.queryByText("web")).toBeNull());
  });
});

describe("the release detail page", () => {
  it("applies edited values as an upgrade of the repository's chart, and rolls back", async () => {
    let revision = 1;
    const { core } = await open("/k8s/helm/releases/web?namespace=prod", {
      k8s_helm_check: () => installed,
      k8s_helm_get_release: () => detail({ namespace: "prod", revision }),
      k8s_helm_get_release_history: () => [{ revision: 1, status: "deployed", chart: "web-0.1.0", appVersion: "1.25.0", updated: "t", description: null }],
      k8s_helm_search: () => [chart("local/web"), chart("local/webby")],
      k8s_helm_upgrade: () => {
        revision = 2;
        return null;
      },
      k8s_helm_rollback: () => null,
    });
    expect(await screen.findByTestId("helm-release-title")).toHaveProperty("textContent", "web");
    expect(core.argsOf("k8s_helm_get_release")[0]).toEqual({ clusterId: "c1", namespace: "prod", name: "web" });
    await userEvent.click(screen.getByRole("tab", { name: "Values" }));
    await userEvent.click(await screen.findByRole("button", { name: "Edit" }));
    await userEvent.click(screen.getByRole("button", { name: "Apply" }));
    expect(await screen.findByText("Upgraded web")).toBeTruthy();
    expect(core.argsOf("k8s_helm_search")).toEqual([{ keyword: "web" }]);
    expect(core.argsOf("k8s_helm_upgrade")).toEqual([
      { clusterId: "c1", namespace: "prod", releaseName: "web", chart: "local/web", version: "0.1.0", values: 'image:\n  tag: "1.20"\n' },
    ]);
    expect(await screen.findByRole("button", { name: "Edit" })).toBeTruthy();

    await userEvent.click(screen.getByRole("tab", { name: "History" }));
    expect(await screen.findByText("-")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Rollback" }));
    expect(await screen.findByText("Rolled back web to revision 1")).toBeTruthy();
    expect(core.argsOf("k8s_helm_rollback")).toEqual([{ clusterId: "c1", namespace: "prod", releaseName: "web", revision: 1 }]);
  });

  it("refuses an upgrade no single repository can serve, naming chart and version", async () => {
    const { core } = await open("/k8s/helm/releases/web", {
      k8s_helm_check: () => installed,
      k8s_helm_get_release: () => detail(),
      k8s_helm_get_release_history: () => [],
      k8s_helm_search: () => [chart("a/web"), chart("b/web")],
      k8s_helm_upgrade: () => null,
    });
    await userEvent.click(await screen.findByRole("tab", { name: "Values" }));
    await userEvent.click(await screen.findByRole("button", { name: "Edit" }));
    await userEvent.click(screen.getByRole("button", { name: "Apply" }));
    expect(await screen.findByText(/Several repositories hold the chart web at version 0.1.0: a\/web, b\/web/)).toBeTruthy();
    expect(core.argsOf("k8s_helm_upgrade")).toEqual([]);
    expect(core.argsOf("k8s_helm_get_release")[0]).toEqual({ clusterId: "c1", namespace: "default", name: "web" });
    expect(screen.getByRole("button", { name: "Apply" })).toBeTruthy();
  });
});

describe("the repositories page", () => {
  it("adds a repository, updates all, searches and installs a chart with its edited default values", async () => {
    let repos: { name: string; url: string }[] = [];
    const { core } = await open("/k8s/helm/repos", {
      k8s_helm_check: () => installed,
      k8s_helm_repo_list: () => repos,
      k8s_helm_repo_add: (args) => {
        repos = [{ name: args.name, url: args.url }];
        return null;
      },
      k8s_helm_repo_update: () => null,
      k8s_helm_search: () => [chart("local/web")],
      k8s_helm_show_values: () => "replicaCount: 1\n",
      k8s_helm_install_chart: () => null,
      k8s_helm_list_releases: () => [],
    });
    await userEvent.type(await screen.findByTestId("helm-repo-name"), "local");
    await userEvent.type(screen.getByTestId("helm-repo-url"), "http://127.0.0.1:8879");
    await userEvent.click(screen.getByRole("button", { name: "Add Repository" }));
    expect(await screen.findByText("Added repository local")).toBeTruthy();
    expect(core.argsOf("k8s_helm_repo_add")).toEqual([{ name: "local", url: "http://127.0.0.1:8879" }]);
    expect(await screen.findByText("http://127.0.0.1:8879")).toBeTruthy();
    expect(screen.getByTestId("helm-repo-name")).toHaveProperty("value", "");

    const listed = core.argsOf("k8s_helm_repo_list").length;
    await userEvent.click(screen.getByRole("button", { name: "Update All" }));
    expect(await screen.findByText("Updated Helm repositories")).toBeTruthy();
    expect(core.argsOf("k8s_helm_repo_list").length).toBe(listed);

    await userEvent.type(screen.getByTestId("helm-search"), "web{Enter}");
    expect(core.argsOf("k8s_helm_search")).toEqual([{ keyword: "web" }]);
    await userEvent.click(await screen.findByRole("button", { name: "Install" }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Install local/web")).toBeTruthy();
    expect(within(dialog).getByTestId("helm-install-name")).toHaveProperty("value", "web");
    await waitFor(() => expect(core.argsOf("k8s_helm_show_values")).toEqual([{ chart: "local/web", version: "0.1.0" }]));
    await waitFor(() => expect(within(dialog).queryByText("Loading chart values...")).toBeNull());
    await userEvent.click(within(dialog).getByRole("button", { name: "Install" }));
    expect(await screen.findByText("Installed web")).toBeTruthy();
    expect(core.argsOf("k8s_helm_install_chart")).toEqual([
      { clusterId: "c1", namespace: "default", releaseName: "web", chart: "local/web", version: "0.1.0", values: "replicaCount: 1\n" },
    ]);
  });

  it("keeps every action off and shows the notice before Helm answers", async () => {
    await open("/k8s/helm/repos", { k8s_helm_check: () => new Promise(() => {}), k8s_helm_repo_list: () => [] });
    expect(await screen.findByText("Install Helm to manage repositories and charts.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Update All" })).toHaveProperty("disabled", true);
    expect(screen.getByTestId("helm-search")).toHaveProperty("disabled", true);
    expect(screen.queryByRole("button", { name: "Install Helm" })).toBeNull();
  });
});
