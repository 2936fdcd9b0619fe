import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { container, renderContainerApp, renderContainerDialogs, setUpContainerTests } from "../test-support";
import { isLocalEngine, isTunnelablePort } from "./tunnel-rules";

setUpContainerTests();

describe("which engines and ports tunnels are offered for", () => {
  it("a local engine: the built-in host over its socket, WSL or a loopback TCP address", () => {
    const cases: [Parameters<typeof isLocalEngine>[0], boolean][] = [
      [{ localConnectionType: "socket", tcpAddress: null }, true],
      [{ lastSelectedHostId: "LOCALHOST", localConnectionType: "wsl2", tcpAddress: null }, true],
      [{ lastSelectedHostId: "host-1", localConnectionType: "socket", tcpAddress: null }, false],
      [{ localConnectionType: "tcp", tcpAddress: "localhost:2375" }, true],
      [{ localConnectionType: "tcp", tcpAddress: "127.0.0.1:2375" }, true],
      [{ localConnectionType: "tcp", tcpAddress: "http://127.0.0.1:2375" }, true],
      [{ localConnectionType: "tcp", tcpAddress: "[::1]:2375" }, true],
      [{ localConnectionType: "tcp", tcpAddress: "192.168.1.10:2375" }, false],
      [{ localConnectionType: "tcp", tcpAddress: "http://[bad" }, false],
      [{ localConnectionType: "tcp", tcpAddress: null }, false],
    ];
    for (const [settings, local] of cases) expect(isLocalEngine(settings), JSON.stringify(settings)).toBe(local);
  });

  it("published TCP ports on a loopback-reachable address", () => {
    const cases: [Parameters<typeof isTunnelablePort>[0], boolean][] = [
      [{ IP: "0.0.0.0", PrivatePort: 80, PublicPort: 8080, Type: "tcp" }, true],
      [{ PrivatePort: 80, PublicPort: 8080 }, true],
      [{ IP: "::", PrivatePort: 80, PublicPort: 8080, Type: "TCP" }, true],
      [{ IP: "::1", PrivatePort: 80, PublicPort: 8080, Type: "tcp" }, true],
      [{ IP: "127.0.0.2", PrivatePort: 80, PublicPort: 8080, Type: "tcp" }, true],
      [{ IP: "192.168.1.5", PrivatePort: 80, PublicPort: 8080, Type: "tcp" }, false],
      [{ IP: "0.0.0.0", PrivatePort: 53, PublicPort: 53, Type: "udp" }, false],
      [{ PrivatePort: 80, Type: "tcp" }, false],
      [{ IP: "0.0.0.0", PrivatePort: 80, PublicPort: 0, Type: "tcp" }, false],
    ];
    for (const [port, offered] of cases) expect(isTunnelablePort(port), JSON.stringify(port)).toBe(offered);
  });
});

const web = container("f00d", "web", "running", {
  Ports: [
    { IP: "0.0.0.0", PrivatePort: 80, PublicPort: 8080, Type: "tcp" },
    { IP: "127.0.0.1", PrivatePort: 81, PublicPort: 8081, Type: "tcp" },
    { IP: "0.0.0.0", PrivatePort: 53, PublicPort: 53, Type: "udp" },
  ],
});
const base = { containers: [web], settings: { lastSelectedContainerId: web.Id } };
const portsSection = () => screen.getByRole("heading", { name: /^Ports/ }).closest("section") as HTMLElement;
const channelId = (arg: unknown) => Number(String(arg).replace("__CHANNEL__:", ""));

describe("the ports table of the inspect page", () => {
  it("on a remote host has neither the tunnel nor the selection column", async () => {
    await renderContainerApp("/info", { ...base, settings: { ...base.settings, lastSelectedHostId: "remote-1" } });
    await screen.findByRole("heading", { name: /^Ports/ });
    expect(within(portsSection()).queryByText("Tunnel")).toBeNull();
    expect(within(portsSection()).queryAllByRole("checkbox")).toEqual([]);
  });

  it("asks before the download; declined, nothing but the check is sent", async () => {
    const { core } = await renderContainerApp("/info", { ...base, answers: { check_cloudflared_installed: () => false, list_tunnels: () => [] } });
    await screen.findByRole("heading", { name: /^Ports/ });
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    fireEvent.click(within(portsSection()).getAllByRole("button", { name: "Create Tunnel" })[0]);
    await waitFor(() => expect(confirm).toHaveBeenCalledWith("cloudflared needs to be downloaded (~30MB) to create tunnels. Continue?"));
    expect(core.commands().filter((c) => /tunnel|cloudflared/.test(c) && c !== "list_tunnels")).toEqual(["check_cloudflared_installed"]);
  });

  it("installs, then creates, and shows the address once the core reports it", async () => {
    const { core } = await renderContainerApp("/info", {
      ...base,
      answers: { check_cloudflared_installed: () => false, install_cloudflared: () => null, create_tunnels: () => null, list_tunnels: () => [] },
    });
    await screen.findByRole("heading", { name: /^Ports/ });
    vi.spyOn(window, "confirm").mockReturnValue(true);
    // Two rows selected, one request for both.
    const boxes = within(portsSection()).getAllByRole("checkbox");
    expect(boxes).toHaveLength(3); // select-all and the two TCP rows
    fireEvent.click(boxes[1]);
    fireEvent.click(boxes[2]);
    fireEvent.click(within(portsSection()).getByRole("button", { name: /Create tunnels for selected ports \(2\)/ }));
    await waitFor(() => expect(core.argsOf("create_tunnels")).toHaveLength(1));
    expect(core.argsOf("install_cloudflared")).toHaveLength(1);
    const args = core.argsOf("create_tunnels")[0];
    expect(args.ports).toEqual([
      { hostIp: "0.0.0.0", hostPort: 8080, containerPort: 80 },
      { hostIp: "127.0.0.1", hostPort: 8081, containerPort: 81 },
    ]);
    act(() =>
      core.deliver(channelId(args.channel), {
        index: 0,
        message: { type: "active", host_ip: "0.0.0.0", host_port: 8080, container_port: 80, url: "https://calm-river.trycloudflare.com" },
      }),
    );
    expect(await within(portsSection()).findByText("https://calm-river.trycloudflare.com")).toBeTruthy();
  });
});

describe("the tunnels dialog", () => {
  it("lists the container's tunnels and copies every active address", async () => {
    const { useAppStore } = await renderContainerApp("/container", { ...base, answers: { list_tunnels: () => [] } });
    act(() =>
      useAppStore.setState({
        tunnels: [
          { containerId: web.Id, hostIp: "0.0.0.0", hostPort: 8080, containerPort: 80, url: "https://a.trycloudflare.com", status: "active" },
          { containerId: web.Id, hostIp: "127.0.0.1", hostPort: 8081, containerPort: 81, url: "https://b.trycloudflare.com", status: "active" },
        ],
      }),
    );
    const actions = await renderContainerDialogs();
    act(() => actions.openTunnels(web));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("8080:80")).toBeTruthy();
    expect(within(dialog).getByText("Quick Tunnel proxies HTTP only. Non-HTTP services will not be accessible via the generated URL.")).toBeTruthy();
    const write = vi.fn(() => Promise.resolve());
    Object.assign(navigator, { clipboard: { writeText: write } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Copy URL" }));
    expect(await screen.findByText("URL copied to clipboard")).toBeTruthy();
    expect(write).toHaveBeenCalledWith("https://a.trycloudflare.com\nhttps://b.trycloudflare.com");
    expect(within(dialog).queryByRole("button", { name: /^Create Tunnel/ })).toBeNull();
  });
});
