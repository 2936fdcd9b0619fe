import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { utf8ToBase64 } from "../../../lib/base64";
import { installDomShims } from "../../../test/dom";
import { installFakeCore, STORED_MARK, type FakeCore } from "../../../test/fake-core";

installDomShims();
beforeAll(async () => {
  await import("../../../app/main-app");
  await import("../image-page");
}, 120000);
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});
afterEach(cleanup);

let core: FakeCore;
const image = { Id: `sha256:${"abc".padEnd(64, "0")}`, RepoTags: ["127.0.0.1:5000/team/app:v1"], Size: 1, Created: 1, Labels: {} };

async function openImages(answers: Record<string, (a?: any) => unknown> = {}) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  core = installFakeCore({ set_log_level: () => null, update_global_shortcut: () => null, list_image: () => [image], ...answers });
  (await import("../../../i18n")).initI18n();
  await (await import("../../../stores/settings-store")).loadSettings();
  const { useAppStore } = await import("../../../stores/app");
  // Pulls and the registries read the database the start-up opens.
  await import("../../../stores/start-up");
  await useAppStore.getState().initDBInstance();
  await useAppStore.getState().fetchImages();
  const { MainApp, createAppRouter } = await import("../../../app/main-app");
  // Notices of an earlier test would still be on screen.
  (await import("sonner")).toast.dismiss();
  render(<MainApp router={createAppRouter("/image")} />);
  await screen.findByRole("heading", { level: 1, name: "Images" }, { timeout: 10000 });
}

async function addRegistry(type: RegExp, fields: Record<string, string>) {
  await userEvent.click(screen.getByRole("button", { name: "Add Registry" }));
  const dialog = await screen.findByRole("dialog", { name: "Add Registry" });
  await userEvent.click(within(dialog).getByRole("button", { name: type }));
  for (const [label, value] of Object.entries(fields)) {
    const input = within(dialog).getByLabelText(label);
    await userEvent.clear(input);
    await userEvent.type(input, value);
  }
  await userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
  await waitFor(() => expect(core.query("SELECT id FROM registries WHERE name = $1", [fields.Name])).toHaveLength(1));
  await waitFor(() => expect(screen.queryByRole("dialog", { name: "Add Registry" })).toBeNull());
}

const openPanel = async () => {
  await userEvent.click(screen.getByRole("button", { name: "Registries" }));
  return screen.findByRole("dialog", { name: "Registries" });
};

describe("the registries panel", () => {
  it("adds registries with their secret protected, and an AWS address from account and region", async () => {
    await openImages();
    await openPanel();
    await addRegistry(/Custom Registry/, { Name: "mine", "Registry URL": "https://127.0.0.1:5001", Username: "bob", Password: "s3cret" });
    await addRegistry(/AWS ECR/, { Name: "aws", "Account ID": "123456789012", Region: "eu-west-1", "Access Key ID": "AKIA", "Secret Access Key": "k" });
    await addRegistry(/Docker Hub/, { Name: "hub", Username: "me", "Access Token": "tok" });
    const rows = core.query("SELECT r.name, r.type, r.url, c.username, c.credential FROM registries r JOIN registry_credentials c ON c.registry_id = r.id ORDER BY r.name");
    expect(rows.map((r) => [r.name, r.type, r.url, r.username])).toEqual([
      ["aws", "aws_ecr", "https://123456789012.dkr.ecr.eu-west-1.amazonaws.com", "AKIA"],
      ["hub", "dockerhub", "https://index.docker.io/v1/", "me"],
      ["mine", "custom", "https://127.0.0.1:5001", "bob"],
    ]);
    // No secret in clear or in its base64 form.
    for (const r of rows) {
      expect(String(r.credential).startsWith(STORED_MARK)).toBe(true);
      expect(String(r.credential)).not.toContain("s3cret");
      expect(String(r.credential)).not.toContain(utf8ToBase64("s3cret"));
    }
    expect(await screen.findByText("mine")).toBeTruthy();
  });

  it("edits keeping an emptied secret, tests and deletes with the login row", async () => {
    let accepted = true;
    await openImages({ test_registry_connection: () => ({ success: accepted, message: accepted ? "Authentication successful" : "Authentication failed: invalid credentials" }) });
    const panel = await openPanel();
    await addRegistry(/Custom Registry/, { Name: "mine", "Registry URL": "https://127.0.0.1:5001", Username: "bob", Password: "s3cret" });
    const card = (await within(panel).findByText("mine")).closest("[data-registry]") as HTMLElement;

    await userEvent.click(within(card).getByRole("button", { name: "Edit" }));
    const edit = await screen.findByRole("dialog", { name: "Edit Registry" });
    const secret = within(edit).getByLabelText("Password") as HTMLInputElement;
    await waitFor(() => expect(secret.value).toBe("s3cret"));
    await userEvent.clear(secret);
    const name = within(edit).getByLabelText("Name");
    await userEvent.clear(name);
    await userEvent.type(name, "renamed");
    await userEvent.click(within(edit).getByRole("button", { name: "Save" }));
    await screen.findByText("Registry updated successfully");

    const renamed = (await within(panel).findByText("renamed")).closest("[data-registry]") as HTMLElement;
    await userEvent.click(within(renamed).getByRole("button", { name: "Test Connection" }));
    expect(await within(renamed).findByLabelText("passed")).toBeTruthy();
    expect(core.argsOf("test_registry_connection")[0]).toEqual({ url: "https://127.0.0.1:5001", username: "bob", credential: utf8ToBase64("s3cret"), registryType: "custom" });
    accepted = false;
    await userEvent.click(within(renamed).getByRole("button", { name: "Test Connection" }));
    expect(await within(renamed).findByLabelText("failed")).toBeTruthy();

    await userEvent.click(within(renamed).getByRole("button", { name: "Delete" }));
    const confirm = await screen.findByRole("alertdialog");
    await userEvent.click(within(confirm).getByRole("button", { name: "Delete" }));
    await screen.findByText("Registry deleted successfully");
    expect(core.query("SELECT * FROM registries")).toEqual([]);
    expect(core.query("SELECT * FROM registry_credentials")).toEqual([]);
  });
});

describe("the push dialog", () => {
  async function openPush() {
    const row = (await screen.findByText("127.0.0.1:5000/team/app:v1", { selector: "[data-slot=badge] *, [data-slot=badge]" })).closest("tr") as HTMLElement;
    await userEvent.click(within(row).getByRole("button", { name: "open image actions menu" }));
    await userEvent.click(within(await screen.findByRole("menu")).getByText("Push"));
    return screen.findByRole("dialog", { name: "Push" });
  }

  it("pushes with the chosen registry's login and shows the progress lines", async () => {
    let finish: (v: unknown) => void = () => {};
    await openImages({ push_image: () => new Promise((resolve) => (finish = resolve)) });
    await openPanel();
    await addRegistry(/Custom Registry/, { Name: "mine", "Registry URL": "https://127.0.0.1:5000", Username: "bob", Password: "pw" });
    await userEvent.keyboard("{Escape}");
    const dialog = await openPush();
    const tag = within(dialog).getByLabelText("Tag") as HTMLInputElement;
    await waitFor(() => expect(tag.value).toBe("127.0.0.1:5000/team/app:v1"));
    await userEvent.click(within(dialog).getByRole("button", { name: "Push" }));
    await waitFor(() => expect(core.argsOf("push_image")).toHaveLength(1));
    const args = core.argsOf("push_image")[0];
    expect(args).toMatchObject({ image: "127.0.0.1:5000/team/app", tag: "v1", credentials: { username: "bob", credential: utf8ToBase64("pw"), serveraddress: "https://127.0.0.1:5000" } });
    const channel = Number(String(args.channel).replace("__CHANNEL__:", ""));
    act(() => core.deliver(channel, { index: 0, message: { status: "Pushed", progress: null, error: null } }));
    expect(await within(dialog).findByText("Pushed")).toBeTruthy();
    await act(async () => finish(null));
    expect(await screen.findByText("Image pushed successfully")).toBeTruthy();
  });

  it("pushes a field without a tag whole, and keeps the dialog open with its lines when refused", async () => {
    let channel = 0;
    await openImages({
      push_image: (a: any) => {
        channel = Number(String(a.channel).replace("__CHANNEL__:", ""));
        return new Promise((_, reject) => setTimeout(() => reject({ type: "DockerApiError", message: "Docker stream error" }), 50));
      },
    });
    await openPanel();
    await addRegistry(/Custom Registry/, { Name: "mine", "Registry URL": "https://127.0.0.1:5000", Username: "bob", Password: "pw" });
    await userEvent.keyboard("{Escape}");
    const dialog = await openPush();
    const tag = within(dialog).getByLabelText("Tag");
    await userEvent.clear(tag);
    await userEvent.type(tag, "127.0.0.1:5000/team/app");
    await userEvent.click(within(dialog).getByRole("button", { name: "Push" }));
    await waitFor(() => expect(core.argsOf("push_image")).toHaveLength(1));
    const args = core.argsOf("push_image")[0];
    expect(args.image).toBe("127.0.0.1:5000/team/app");
    expect("tag" in args).toBe(false);
    act(() => core.deliver(channel, { index: 0, message: { status: null, progress: null, error: "unauthorized: authentication required" } }));
    expect(await screen.findByText("Failed: Docker stream error")).toBeTruthy();
    expect(screen.queryByText("Image pushed successfully")).toBeNull();
    expect(within(screen.getByRole("dialog", { name: "Push" })).getByText("unauthorized: authentication required")).toBeTruthy();
  });
});
