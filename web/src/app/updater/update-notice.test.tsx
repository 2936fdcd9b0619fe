import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installDomShims } from "../../test/dom";
import { installFakeCore, type FakeCore } from "../../test/fake-core";

installDomShims();
afterEach(cleanup);

let core: FakeCore;
let consoleError: ReturnType<typeof vi.spyOn>;
const offered = { rid: 7, version: "5.2.0", currentVersion: "5.1.0", date: "2026-12-01", body: "Fixes" };

async function load(answers: Record<string, (a?: any) => unknown>) {
  vi.resetModules();
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
  core = installFakeCore(answers);
  (await import("../../i18n")).initI18n();
  const updater = await import("./use-updater");
  const { useAppStore } = await import("../../stores/app");
  const { UpdateNotice } = await import("./update-notice");
  render(<UpdateNotice />);
  return { updater, app: () => useAppStore.getState() };
}

const updaterCalls = () => core.commands().filter((c) => c.startsWith("plugin:updater") || c.startsWith("plugin:process"));

describe("the silent update", () => {
  it("shows the notice only once the download is done, and Restart Now installs that download then restarts", async () => {
    let finishDownload!: (rid: number) => void;
    const { updater, app } = await load({
      "plugin:updater|check": () => offered,
      "plugin:updater|download": () => new Promise((resolve) => (finishDownload = resolve)),
      "plugin:updater|install": () => null,
      "plugin:process|restart": () => null,
    });
    const done = updater.checkAndDownloadUpdate();
    await waitFor(() => expect(app().updaterState?.stage).toBe("downloading"));
    expect(screen.queryByRole("status")).toBeNull();
    finishDownload(12);
    await act(() => done);
    expect(app().updaterState).toMatchObject({ version: "5.2.0", stage: "completed" });
    expect(screen.getByText("Version 5.2.0 is ready to install!")).toBeTruthy();

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Restart Now" })));
    expect(core.argsOf("plugin:updater|install")).toEqual([{ rid: 7, bytesRid: 12 }]);
    expect(updaterCalls()).toEqual(["plugin:updater|check", "plugin:updater|download", "plugin:updater|install", "plugin:process|restart"]);
  });

  it.each([
    ["no newer version", { "plugin:updater|check": () => null }, undefined],
    ["an unreadable manifest", { "plugin:updater|check": () => { throw "the update manifest is not signed"; } }, undefined],
    ["a failed download", { "plugin:updater|check": () => offered, "plugin:updater|download": () => { throw "signature mismatch"; } }, "downloading"],
  ])("%s shows nothing", async (_name, answers, stage) => {
    const { updater, app } = await load(answers);
    await updater.checkAndDownloadUpdate();
    expect(app().updaterState?.stage).toBe(stage);
    expect(app().isShowUpdateNotification).toBe(false);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("a failed install leaves the notice for another try; with nothing downloaded Restart Now only restarts", async () => {
    let installs = 0;
    const { updater, app } = await load({
      "plugin:updater|install": () => {
        installs++;
        throw "the folder is not writable";
      },
      "plugin:process|restart": () => null,
    });
    await act(async () => app().setIsShowUpdateNotification(true));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Restart Now" })));
    expect(installs).toBe(0);
    expect(core.commands()).toContain("plugin:process|restart");

    const { Update } = await import("../../api/updater");
    const update = new Update(offered);
    update.downloadedBytesRid = 3;
    app().updateUpdaterState({ update });
    await act(() => updater.restartApp());
    expect(installs).toBe(1);
    expect(consoleError).toHaveBeenCalledWith("Failed to install update and relaunch:", "the folder is not writable");
    expect(screen.getByRole("status")).toBeTruthy();
  });
});

describe("the notice", () => {
  it.each([
    ["zh", "https://tarnowick.app/zh/changelog"],
    ["ja", "https://tarnowick.app/en/changelog"],
    ["en", "https://tarnowick.app/en/changelog"],
  ])("View Changes in %s opens %s and keeps the notice; Close removes it", async (language, url) => {
    const { app } = await load({ "plugin:opener|open_url": () => null });
    const { i18n } = await import("../../i18n");
    await act(async () => {
      await i18n.changeLanguage(language);
      app().updateUpdaterState({ version: "5.2.0", stage: "completed" });
      app().setIsShowUpdateNotification(true);
    });
    fireEvent.click(screen.getByRole("button", { name: /View Changes|查看|変更|Ver/ }));
    await waitFor(() => expect(core.argsOf("plugin:opener|open_url")).toEqual([{ url }]));
    expect(screen.getByRole("status")).toBeTruthy();

    vi.useFakeTimers();
    try {
      fireEvent.click(screen.getByRole("button", { name: "Close notification" }));
      expect(app().isShowUpdateNotification).toBe(true);
      await act(async () => vi.advanceTimersByTime(300));
      expect(app().isShowUpdateNotification).toBe(false);
    } finally {
      vi.useRealTimers();
    }
    expect(screen.queryByRole("status")).toBeNull();
  });
});
