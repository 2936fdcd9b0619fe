import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { renderInFrame, startApp } from "../../test/render-app";
import { commitOptions, INITIAL_COMMIT_FIELDS } from "./commit-dialog";

installDomShims();

describe("commit options", () => {
  it.each<[string, Partial<typeof INITIAL_COMMIT_FIELDS>, Record<string, unknown>]>([
    ["the initial values", { repo: "myapp" }, { repo: "myapp", tag: "latest", pause: true }],
    ["texts trimmed", { repo: " myapp ", tag: " v1 ", comment: " fix ", author: " me <m@x> " }, { repo: "myapp", tag: "v1", comment: "fix", author: "me <m@x>", pause: true }],
    ["a cleared tag is latest", { repo: "a", tag: "  " }, { repo: "a", tag: "latest", pause: true }],
    ["a blank comment and author are left out", { repo: "a", comment: "   ", author: "" }, { repo: "a", tag: "latest", pause: true }],
    ["pause off", { repo: "a", pause: false }, { repo: "a", tag: "latest", pause: false }],
  ])("%s", (_, fields, options) => {
    expect(commitOptions({ ...INITIAL_COMMIT_FIELDS, ...fields })).toEqual(options);
  });
});

describe("the commit dialog", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(cleanup);

  async function show(state: string, answers: Parameters<typeof startApp>[0] = {}) {
    const app = await startApp({ commit_container: () => ({ Id: "sha256:new" }), ...answers });
    const { CommitDialog } = await import("./commit-dialog");
    let reopen: () => void = () => {};
    function Host() {
      const [open, setOpen] = useState(true);
      reopen = () => setOpen(true);
      return <CommitDialog open={open} onOpenChange={setOpen} name="web" state={state} />;
    }
    await renderInFrame(<Host />);
    await screen.findByRole("dialog");
    return { ...app, reopen: () => act(() => reopen()) };
  }
  const d = () => within(screen.getByRole("dialog"));
  const commitButton = () => d().getByRole("button", { name: "Commit" }) as HTMLButtonElement;

  it("commits a running container, paused by default, then starts afresh keeping the switch", async () => {
    const { core, reopen } = await show("Running");
    expect(d().getByText("web")).toBeTruthy();
    expect(commitButton().disabled).toBe(true);
    fireEvent.change(d().getByLabelText("Repository"), { target: { value: "   " } });
    expect(commitButton().disabled).toBe(true);
    fireEvent.change(d().getByLabelText("Repository"), { target: { value: "snap" } });
    fireEvent.change(d().getByLabelText("Tag"), { target: { value: "" } });
    fireEvent.change(d().getByLabelText("Comment"), { target: { value: "  " } });
    fireEvent.click(d().getByRole("switch"));
    fireEvent.click(commitButton());
    expect(await screen.findByText("Container committed as new image")).toBeTruthy();
    expect(core.argsOf("commit_container")).toEqual([{ name: "web", options: { repo: "snap", tag: "latest", pause: false } }]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(core.commands()).toContain("list_image"));
    reopen();
    await screen.findByRole("dialog");
    expect((d().getByLabelText("Repository") as HTMLInputElement).value).toBe("");
    expect((d().getByLabelText("Tag") as HTMLInputElement).value).toBe("latest");
    expect(d().getByRole("switch").getAttribute("aria-checked")).toBe("false");
  });

  it("hides the switch for a stopped container and still sends pause", async () => {
    const { core } = await show("exited");
    expect(d().queryByRole("switch")).toBeNull();
    fireEvent.change(d().getByLabelText("Repository"), { target: { value: "snap" } });
    fireEvent.click(commitButton());
    await screen.findByText("Container committed as new image");
    expect(core.argsOf("commit_container")[0].options).toEqual({ repo: "snap", tag: "latest", pause: true });
  });

  it("stays open with its input when the commit fails", async () => {
    await show("running", {
      commit_container: () => {
        throw { type: "DockerApiError", message: "Docker responded with status code 400: invalid reference format" };
      },
    });
    fireEvent.change(d().getByLabelText("Repository"), { target: { value: "Bad Name" } });
    fireEvent.click(commitButton());
    expect(await screen.findByText(/invalid reference format/)).toBeTruthy();
    expect((d().getByLabelText("Repository") as HTMLInputElement).value).toBe("Bad Name");
    expect(commitButton().disabled).toBe(false);
  });
});
