import { act, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { container, renderContainerApp, setUpContainerTests } from "../test-support";

setUpContainerTests();

const web = container("f00d", "web", "running", {
  Image: "nginx:1.27",
  Command: "/docker-entrypoint.sh nginx -g daemon off;",
  Created: 1_700_000_000,
  Ports: [{ IP: "0.0.0.0", PrivatePort: 80, PublicPort: 8080, Type: "tcp" }],
  Labels: { tier: "listed" },
  NetworkSettings: { Networks: { bridge: { IPAddress: "172.17.0.2", Gateway: "172.17.0.1", MacAddress: "" } } },
});
const inspected = {
  Id: web.Id,
  Name: "/web",
  Config: { Image: "nginx:1.27-alpine", Entrypoint: ["nginx", "-g"], Cmd: [], Env: ["PATH=/usr/bin", "FLAG", "A=b=c"], Labels: { tier: "inspected" } },
  HostConfig: { NanoCpus: 1.5e9, CpusetCpus: "0-1", Memory: 536870912, MemorySwap: -1, RestartPolicy: { Name: "unless-stopped" } },
  State: { Health: { Status: "healthy" } },
  Mounts: [{ Type: "volume", Name: "data", Source: "/var/lib/docker/volumes/data/_data", Destination: "/data", RW: true }],
  NetworkSettings: { Networks: { shop_default: { IPAddress: "172.20.0.5", Gateway: "172.20.0.1", MacAddress: "02:42:ac:14:00:05" } } },
};

const section = (title: string) => screen.getByRole("heading", { name: title }).closest("section") as HTMLElement;
const rows = (title: string) => Array.from(section(title).querySelectorAll("tbody tr")).map((r) => Array.from(r.children).map((c) => c.textContent));

describe("the inspect page", () => {
  it("shows the selected container from its inspect record", async () => {
    const { core } = await renderContainerApp("/info", { containers: [web], settings: { lastSelectedContainerId: web.Id }, answers: { inspect_container_config: () => inspected } });
    await screen.findByText("unless-stopped");
    expect(core.argsOf("inspect_container_config")).toEqual([{ name: web.Id }]);
    expect(screen.getByText("nginx:1.27-alpine")).toBeTruthy();
    expect(screen.getByText("healthy").className).toContain("green");
    expect(screen.getByText("Running")).toBeTruthy();
    expect(section("Command").textContent).toContain("nginx -g");
    expect(rows("Ports")).toEqual([["", "0.0.0.0", "80", "8080", "tcp", ""]]);
    expect(rows("Networks")).toEqual([["shop_default", "172.20.0.5", "172.20.0.1", "02:42:ac:14:00:05"]]);
    expect(rows("Mounts")).toEqual([["Volume", "data", "/data", "✓"]]);
    expect(rows("Environment Variables")).toEqual([["PATH", "/usr/bin"], ["FLAG", ""], ["A", "b=c"]]);
    expect(rows("Labels")).toEqual([["tier", "inspected"]]);
    const resources = within(section("Resources"));
    expect(resources.getByText("1.5 cores (pinned: 0-1)")).toBeTruthy();
    expect(resources.getByText("512.0 MB")).toBeTruthy();
    expect(resources.getByText("No limit")).toBeTruthy();
  });

  it("reads the inspect record again after each list read, keeping the old one meanwhile", async () => {
    let policy = "no";
    const { core, useAppStore } = await renderContainerApp("/info", {
      containers: [web],
      settings: { lastSelectedContainerId: web.Id },
      answers: { inspect_container_config: () => ({ ...inspected, HostConfig: { RestartPolicy: { Name: policy } } }) },
    });
    await screen.findByText("no");
    policy = "always";
    await act(async () => {
      await useAppStore.getState().fetchContainers();
    });
    expect(await screen.findByText("always")).toBeTruthy();
    expect(core.argsOf("inspect_container_config")).toHaveLength(2);
  });

  it("falls back to the list record when the inspect read fails", async () => {
    await renderContainerApp("/info", {
      containers: [web],
      settings: { lastSelectedContainerId: web.Id },
      answers: { inspect_container_config: () => { throw { type: "DockerApiError", message: "Docker responded with status code 404: No such container" }; } },
    });
    await screen.findByText("nginx:1.27");
    expect(section("Command").textContent).toContain("/docker-entrypoint.sh nginx -g daemon off;");
    expect(rows("Networks")).toEqual([["bridge", "172.17.0.2", "172.17.0.1", "-"]]);
    expect(rows("Labels")).toEqual([["tier", "listed"]]);
    expect(screen.queryByRole("heading", { name: "Resources" })).toBeNull();
    expect(screen.queryByText(/No such container/)).toBeNull();
  });

  it("has nothing to show once the selected container leaves the list", async () => {
    const stopped = container("dead", "old", "exited");
    const { useAppStore, settings } = await renderContainerApp("/info", {
      containers: [stopped],
      settings: { lastSelectedContainerId: stopped.Id, showAllContainers: true },
      answers: { inspect_container_config: () => ({ Id: stopped.Id, Config: {} }) },
    });
    expect((await screen.findAllByText("old")).length).toBeGreaterThan(0);
    await act(async () => {
      settings.getState().setShowAllContainers(false);
      await useAppStore.getState().fetchContainers();
    });
    expect(await screen.findByText("No container selected", { selector: "div" })).toBeTruthy();
  });
});
