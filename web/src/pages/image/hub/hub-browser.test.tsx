import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../../test/dom";
import { installFakeCore, type FakeCore } from "../../../test/fake-core";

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

const row = (repo_name: string, extra: Record<string, unknown> = {}) => ({
  repo_name,
  short_description: "",
  star_count: 1234,
  pull_count: 1_250_000,
  is_official: false,
  is_automated: false,
  ...extra,
});
const page = (results: unknown[], extra: Record<string, unknown> = {}) => ({ results, count: results.length, next: null, previous: null, ...extra });

let core: FakeCore;

async function openHub(answers: Record<string, (a?: any) => unknown>, images: unknown[] = []) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  core = installFakeCore({ set_log_level: () => null, update_global_shortcut: () => null, list_image: () => images, ...answers });
  (await import("../../../i18n")).initI18n();
  await (await import("../../../stores/settings-store")).loadSettings();
  const { useAppStore } = await import("../../../stores/app");
  // Pulls and the registries read the database the start-up opens.
  await import("../../../stores/start-up");
  await useAppStore.getState().initDBInstance();
  await useAppStore.getState().fetchImages();
  const { MainApp, createAppRouter } = await import("../../../app/main-app");
  render(<MainApp router={createAppRouter("/image")} />);
  await screen.findByRole("heading", { level: 1, name: "Images" }, { timeout: 10000 });
  await userEvent.click(screen.getByRole("tab", { name: "Docker Hub" }));
  return { useAppStore, box: await screen.findByPlaceholderText("Search images on Docker Hub...") };
}

const channelOf = (args: Record<string, unknown>) => Number(String(args.channel).replace("__CHANNEL__:", ""));

describe("the Docker Hub search", () => {
  it("sends the text as typed, shows the rows and pages with the total", async () => {
    const { box } = await openHub({
      search_hub_images: (a: any) =>
        a.page === 1
          ? page([row("nginx", { is_official: true, short_description: "web server" }), row("team/app")], { count: 31, next: "https://hub/p2" })
          : page([row("team/app-26")], { count: 31, previous: "https://hub/p1" }),
    });
    await userEvent.type(box, "  my app {Enter}");
    expect(await screen.findByText("nginx")).toBeTruthy();
    expect(core.argsOf("search_hub_images")[0]).toEqual({ query: "  my app ", page: 1, pageSize: 25 });
    const nginx = screen.getByText("nginx").closest("[role=row]") as HTMLElement;
    expect(within(nginx).getByText("Official")).toBeTruthy();
    expect(within(nginx).getByText("1.3M")).toBeTruthy();
    const team = screen.getByText("team/app").closest("[role=row]") as HTMLElement;
    expect(within(team).getByText("-")).toBeTruthy();
    expect(screen.getByTestId("hub-count").textContent).toBe("31 results");
    await userEvent.click(screen.getByRole("button", { name: "next page" }));
    expect(await screen.findByText("team/app-26")).toBeTruthy();
    expect(core.argsOf("search_hub_images")[1]).toEqual({ query: "  my app ", page: 2, pageSize: 25 });
  });

  it("clears on a blank Enter without asking, and keeps the results under a failure", async () => {
    let fail = false;
    const { box, useAppStore } = await openHub({
      search_hub_images: () => {
        if (fail) throw { type: "Other", message: "Rate limited. Please try again later." };
        return page([row("team/app")], { next: "https://hub/p2" });
      },
    });
    await userEvent.type(box, "app{Enter}");
    expect(await screen.findByText("team/app")).toBeTruthy();
    fail = true;
    await userEvent.click(screen.getByRole("button", { name: "next page" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Rate limited. Please try again later.");
    expect(screen.getByText("team/app")).toBeTruthy();

    await userEvent.clear(box);
    await userEvent.type(box, "   {Enter}");
    await waitFor(() => expect(useAppStore.getState().hubSearchResponse).toBeNull());
    expect(screen.queryByRole("alert")).toBeNull();
    expect(core.argsOf("search_hub_images")).toHaveLength(2);
  });
});

describe("pulling from a row", () => {
  it("draws the circle from the progress, then reports the pull and lists the image", async () => {
    let finish: (v: unknown) => void = () => {};
    const { box } = await openHub({
      search_hub_images: () => page([row("127.0.0.1:5000/app")]),
      pull_image: () => new Promise((resolve) => (finish = resolve)),
    });
    await userEvent.type(box, "app{Enter}");
    const control = await screen.findByRole("button", { name: "Pull 127.0.0.1:5000/app:latest" });
    await userEvent.click(control);
    await waitFor(() => expect(core.argsOf("pull_image")).toHaveLength(1));
    const args = core.argsOf("pull_image")[0];
    expect(args).toMatchObject({ image: "127.0.0.1:5000/app:latest", credentials: null });
    expect("options" in args).toBe(false);
    // The click does not open the repository.
    expect(screen.queryByRole("button", { name: "Back" })).toBeNull();
    // Hovered, the control offers the cancel cross; the circle shows once the pointer leaves.
    expect(screen.getByRole("button", { name: "Cancel pull" })).toBeTruthy();
    await userEvent.unhover(screen.getByRole("button", { name: "Cancel pull" }));
    act(() => (document.activeElement as HTMLElement | null)?.blur());
    act(() => {
      core.deliver(channelOf(args), { index: 0, message: { id: "a", status: "Downloading", progress: null, progress_detail: { current: 50, total: 200 }, error: null } });
      core.deliver(channelOf(args), { index: 1, message: { id: "b", status: "Pull complete", progress: null, progress_detail: null, error: null } });
    });
    expect((await screen.findByRole("progressbar")).getAttribute("aria-valuenow")).toBe("56");
    await act(async () => finish({ cancelled: false }));
    expect(await screen.findByText("Pulled 127.0.0.1:5000/app:latest")).toBeTruthy();
    await waitFor(() => expect(core.argsOf("list_image").length).toBeGreaterThan(1));
  });

  it("cancels from the hovered circle and says nothing of the pull afterwards", async () => {
    let finish: (v: unknown) => void = () => {};
    const { box } = await openHub({
      search_hub_images: () => page([row("team/app")]),
      pull_image: () => new Promise((resolve) => (finish = resolve)),
      cancel_pull_image: () => null,
    });
    await userEvent.type(box, "app{Enter}");
    await userEvent.click(await screen.findByRole("button", { name: "Pull team/app:latest" }));
    const pulling = await screen.findByRole("button", { name: "Cancel pull" });
    await userEvent.hover(pulling);
    await userEvent.click(pulling);
    await waitFor(() => expect(core.argsOf("cancel_pull_image")).toHaveLength(1));
    expect(core.argsOf("cancel_pull_image")[0]).toEqual({ taskId: core.argsOf("pull_image")[0].taskId });
    expect(await screen.findByText("Cancelled pull for team/app:latest")).toBeTruthy();
    await act(async () => finish({ cancelled: false }));
    expect(screen.queryByText("Pulled team/app:latest")).toBeNull();
  });

  it("marks a row whose reference a local image carries, and shows a failure by its message", async () => {
    const { box } = await openHub(
      {
        search_hub_images: () => page([row("team/app"), row("team/other")]),
        pull_image: () => {
          throw { type: "DockerApiError", message: "Docker stream error" };
        },
      },
      [{ Id: "sha256:1", RepoTags: ["team/app:latest"] }, { Id: "sha256:2", RepoTags: ["127.0.0.1:5000/team/other:latest"] }],
    );
    await userEvent.type(box, "app{Enter}");
    const downloaded = await screen.findByRole("button", { name: "team/app:latest is already downloaded. Click to pull again and check for updates." });
    expect(downloaded.getAttribute("data-state-pull")).toBe("downloaded");
    // Known only under a longer name: not this row's reference.
    const other = screen.getByRole("button", { name: "Pull team/other:latest" });
    await userEvent.click(other);
    expect(await screen.findByText("Failed to pull team/other:latest: Docker stream error")).toBeTruthy();
  });
});

describe("a repository", () => {
  it("renders its description inert, lists its tags with platforms and pulls a tag", async () => {
    (window as unknown as { __hubScriptRan?: boolean }).__hubScriptRan = false;
    const { box } = await openHub({
      search_hub_images: () => page([row("team/app")]),
      get_hub_image_detail: () => ({
        name: "app",
        namespace: "team",
        description: "short",
        full_description: '# Title\n\n<script>window.__hubScriptRan = true</script>\n<img src=x onerror="window.__hubScriptRan = true">\n\n[bad](javascript:window.__hubScriptRan=true)',
        star_count: 5,
        pull_count: 2500,
        last_updated: "2026-03-04T05:06:07Z",
        is_private: false,
      }),
      get_hub_image_tags: () =>
        page([
          {
            name: "v1",
            digest: null,
            full_size: 1536,
            last_updated: "2026-03-04T05:06:07Z",
            images: [
              { architecture: "arm64", os: "linux", size: 1 },
              { architecture: "amd64", os: "windows", size: 1 },
              { architecture: "amd64", os: "linux", size: 1 },
            ],
          },
        ]),
      pull_image: () => ({ cancelled: false }),
    });
    await userEvent.type(box, "app{Enter}");
    await userEvent.click(await screen.findByText("team/app"));
    expect(await screen.findByRole("heading", { name: "Title" })).toBeTruthy();
    expect(core.argsOf("get_hub_image_detail")[0]).toEqual({ namespace: "team", name: "app" });
    expect(document.querySelector("script")).toBeNull();
    expect(document.querySelector("img[onerror]")).toBeNull();
    const link = screen.getByText("bad").closest("a") as HTMLAnchorElement;
    expect(link.getAttribute("href") ?? "").not.toMatch(/javascript:/i);
    expect((window as unknown as { __hubScriptRan?: boolean }).__hubScriptRan).toBe(false);
    expect(screen.getByText("2.5K", { exact: false })).toBeTruthy();

    await userEvent.click(screen.getByRole("tab", { name: "Tags" }));
    const tag = (await screen.findByText("v1")).closest("[role=row]") as HTMLElement;
    expect(within(tag).getAllByText(/amd64|arm64/).map((b) => b.textContent)).toEqual(["amd64", "arm64", "windows/amd64"]);
    expect(within(tag).getByText("1.5 KB")).toBeTruthy();
    expect(core.argsOf("get_hub_image_tags")[0]).toEqual({ namespace: "team", name: "app", page: 1, pageSize: 25 });
    await userEvent.click(within(tag).getByRole("button", { name: "Pull team/app:v1" }));
    expect(await screen.findByText("Pulled team/app:v1")).toBeTruthy();

    // Back to the search: its results are still there, nothing asked again.
    await userEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(await screen.findByText("team/app")).toBeTruthy();
    expect(core.argsOf("search_hub_images")).toHaveLength(1);
  });
});
