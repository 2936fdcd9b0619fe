import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../../test/dom";
import { startApp } from "../../../test/render-app";
import { renderContainerDialogs } from "../test-support";

installDomShims();

// The code editor needs a real layout; a text area stands in for it.
vi.mock("./docker-command-editor", () => ({
  DockerCommandEditor: (p: { value: string; readOnly: boolean; onChange?(v: string): void }) => (
    <textarea aria-label="docker command" value={p.value} readOnly={p.readOnly} onChange={(e) => p.onChange?.(e.target.value)} />
  ),
}));

type Created = { params: Record<string, unknown>; config: Record<string, unknown> };

async function openDialog(answers: Parameters<typeof startApp>[0] = {}) {
  const created: Created[] = [];
  const app = await startApp({
    create_container: (a) => {
      created.push(a as Created);
      return { Id: "new-id", Warnings: [] };
    },
    ...answers,
  });
  const page = await renderContainerDialogs();
  act(() => page.openCreate());
  await screen.findByText("Create Container", { selector: "h2" });
  return { ...app, page, created };
}

const dialog = () => within(screen.getByRole("dialog"));
const pane = () => within(dialog().getByRole("region", { name: "Docker Command" }));
const commandBox = () => pane().getByLabelText("docker command") as HTMLTextAreaElement;
const type = (label: string | RegExp, value: string) => fireEvent.change(dialog().getByLabelText(label), { target: { value } });

async function paste(line: string) {
  fireEvent.click(pane().getByRole("button", { name: "Edit" }));
  fireEvent.change(commandBox(), { target: { value: line } });
  fireEvent.click(pane().getByRole("button", { name: "Apply" }));
}

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

describe("the creation dialog", () => {
  it("refuses a blank name or image and sends nothing", async () => {
    const { core } = await openDialog();
    type(/Container Name/, "   ");
    fireEvent.click(dialog().getByRole("button", { name: "Create Container" }));
    expect(await screen.findByText("Container name is required")).toBeTruthy();
    type(/Container Name/, "web");
    fireEvent.click(dialog().getByRole("button", { name: "Create Container" }));
    expect(await screen.findByText("Image is required")).toBeTruthy();
    expect(core.commands()).not.toContain("create_container");
  });

  it("shows the form as a command, and creates from a pasted line", async () => {
    const { created, core } = await openDialog();
    type(/Container Name/, "typed");
    expect(commandBox().value).toContain("--name typed");
    expect(commandBox().readOnly).toBe(true);

    await paste("docker run -d --name web -p 8080:80 -e 'A=hello world' --restart always nginx:1.25 nginx -g 'daemon off;'");
    expect(await screen.findByText("Docker command parsed successfully")).toBeTruthy();
    expect((dialog().getByLabelText(/Container Name/) as HTMLInputElement).value).toBe("web");
    expect(commandBox().readOnly).toBe(true);

    fireEvent.click(dialog().getByRole("button", { name: "Create Container" }));
    expect(await screen.findByText("Container created successfully")).toBeTruthy();
    expect(created).toHaveLength(1);
    expect(created[0].params).toEqual({ name: "web" });
    expect(created[0].config).toMatchObject({
      Image: "nginx:1.25",
      Env: ["A=hello world"],
      Cmd: ["nginx", "-g", "daemon off;"],
      ExposedPorts: { "80/tcp": {} },
      HostConfig: { PortBindings: { "80/tcp": [{ HostPort: "8080" }] }, RestartPolicy: { Name: "always" } },
    });
    // The list is fetched again and the dialog closes.
    await waitFor(() => expect(core.commands()).toContain("list_container"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("names the part of a pasted line that failed and changes nothing", async () => {
    const { core } = await openDialog();
    type(/Container Name/, "kept");
    await paste("docker run --pull always -p 80:80 nginx");
    expect(await screen.findByText("Failed to parse docker command")).toBeTruthy();
    expect(screen.getByText("Unsupported option: --pull")).toBeTruthy();
    // Still editing the line, the form as it was.
    expect(commandBox().readOnly).toBe(false);
    fireEvent.click(pane().getByRole("button", { name: "Cancel" }));
    expect((dialog().getByLabelText(/Container Name/) as HTMLInputElement).value).toBe("kept");
    expect(commandBox().value).toContain("--name kept");
    expect(core.commands()).not.toContain("create_container");
  });

  it("names what only the shell could have read in a pasted line", async () => {
    await openDialog();
    await paste('docker run -d --user "$(id -u)" grafana/grafana');
    expect(await screen.findByText("$(id -u) is filled in by the shell, which is not here: write its value instead")).toBeTruthy();
  });

  it("shows a line that a shell reads back word for word", async () => {
    await openDialog();
    type(/Container Name/, "it's $(x)");
    expect(commandBox().value).toContain("--name 'it'\\''s $(x)'");
  });

  it("a pasted line without --name leaves the name to be filled", async () => {
    await openDialog();
    await paste("alpine");
    await screen.findByText("Docker command parsed successfully");
    fireEvent.click(dialog().getByRole("button", { name: "Create Container" }));
    expect(await screen.findByText("Container name is required")).toBeTruthy();
  });

  it("keeps its input when the engine refuses, showing the engine's message", async () => {
    const { core } = await openDialog({
      create_container: () => {
        throw { type: "DockerApiError", message: "Docker responded with status code 409: Conflict. The container name is already in use" };
      },
    });
    await paste("--name web alpine");
    fireEvent.click(dialog().getByRole("button", { name: "Create Container" }));
    expect(await screen.findByText(/The container name is already in use/)).toBeTruthy();
    expect((dialog().getByLabelText(/Container Name/) as HTMLInputElement).value).toBe("web");
    expect(dialog().getByRole("button", { name: "Create Container" })).toHaveProperty("disabled", false);
    expect(core.argsOf("create_container")).toHaveLength(1);
  });

  it("keeps what was typed after Cancel and starts afresh after the dialog's own close", async () => {
    const { page } = await openDialog();
    type(/Container Name/, "draft");
    fireEvent.click(within(dialog().getByText("Create Container", { selector: "button" }).parentElement as HTMLElement).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    act(() => page.openCreate());
    expect(((await screen.findByRole("dialog")).querySelector("input") as HTMLInputElement).value).toBe("draft");
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    act(() => page.openCreate());
    expect(((await screen.findByRole("dialog")).querySelector("input") as HTMLInputElement).value).toBe("");
  });

  it("fills the form from a clone source", async () => {
    const { page, created } = await openDialog();
    act(() =>
      page.openCreate({
        Name: "/web",
        Config: { Image: "nginx:1.25", Env: ["A=1"] },
        HostConfig: { PortBindings: { "80/tcp": [{ HostPort: "8080" }] } },
      }),
    );
    await waitFor(() => expect((dialog().getByLabelText(/Container Name/) as HTMLInputElement).value).toBe("web-clone"));
    fireEvent.click(dialog().getByRole("button", { name: "Create Container" }));
    await screen.findByText("Container created successfully");
    expect(created[0].config).toMatchObject({ Image: "nginx:1.25", Env: ["A=1"], HostConfig: { PortBindings: { "80/tcp": [{ HostPort: "" }] } } });
  });

  it("offers the local images' tags and takes any typed image", async () => {
    const { useAppStore, created } = await openDialog();
    act(() => useAppStore.setState({ images: [{ Id: "a", RepoTags: ["nginx:1.25", "redis:7"] }, { Id: "b", RepoTags: ["<none>:<none>"] }] }));
    type(/Container Name/, "web");
    fireEvent.click(dialog().getByLabelText("Image *"));
    const search = await screen.findByPlaceholderText("Search or input image...");
    fireEvent.change(search, { target: { value: "RED" } });
    expect(screen.getByRole("option", { name: "redis:7" })).toBeTruthy();
    expect(screen.queryByRole("option", { name: "nginx:1.25" })).toBeNull();
    fireEvent.change(search, { target: { value: "my/own:img" } });
    expect(screen.getByText("No matching image, press Enter to confirm")).toBeTruthy();
    fireEvent.keyDown(search, { key: "Enter" });
    fireEvent.click(dialog().getByRole("button", { name: "Create Container" }));
    await screen.findByText("Container created successfully");
    expect(created[0].config.Image).toBe("my/own:img");
  });
});
