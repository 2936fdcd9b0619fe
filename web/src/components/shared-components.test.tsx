import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore } from "../test/fake-core";
import { installDomShims } from "../test/dom";
import { fileEditorLanguage } from "./code/file-language";
import { k8sDetailPath, k8sPodToolPath } from "./k8s-paths";
import { composeStateVariant, jobStateVariant, workloadStateVariant } from "./status-badge";
import { acceptedFontSize } from "./terminal-appearance";

installDomShims();
beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

describe("pure rules", () => {
  it.each([
    ["Dockerfile", "dockerfile"],
    ["MAKEFILE", "makefile"],
    [".env.production", "env"],
    ["app.TSX", "typescript"],
    ["nginx.conf", "ini"],
    ["notes", "plaintext"],
    ["archive.tar.gz", "plaintext"],
    ["values.yml", "yaml"],
  ])("the file %s edits as %s", (name, lang) => expect(fileEditorLanguage(name)).toBe(lang));

  it.each([
    ["14", 14],
    ["8", 8],
    ["32", 32],
    ["40", null],
    ["7", null],
    ["12.5", null],
    ["", null],
    ["abc", null],
  ])("font size %j is accepted as %s", (text, size) => expect(acceptedFontSize(text)).toBe(size));

  it.each([
    [workloadStateVariant, "Running", "default"],
    [workloadStateVariant, "CrashLoopBackOff", "destructive"],
    [workloadStateVariant, "Pending", "secondary"],
    [workloadStateVariant, "Terminating", "outline"],
    [jobStateVariant, "Succeeded", "default"],
    [jobStateVariant, "running", "secondary"],
    [composeStateVariant, "exited", "destructive"],
    [composeStateVariant, "partial", "secondary"],
  ])("%o of %s is %s", (rule, state, variant) => expect(rule(state)).toBe(variant));

  it("builds the links between Kubernetes pages", () => {
    expect(k8sDetailPath("/k8s/deployment", "web app", "my ns")).toBe("/k8s/deployment/web%20app?namespace=my%20ns");
    expect(k8sPodToolPath("/k8s/log", "api-0", "prod", ["api", "sidecar"])).toBe("/k8s/log?pod=api-0&namespace=prod&containers=api%2Csidecar&container=api");
    expect(k8sPodToolPath("/k8s/terminal", "api-0", "prod")).toBe("/k8s/terminal?pod=api-0&namespace=prod");
  });
});

describe("terminal appearance", () => {
  it("stores accepted font sizes at once and ignores the others", async () => {
    vi.resetModules();
    const core = installFakeCore({ set_log_level: () => null });
    (await import("../i18n")).initI18n();
    const { loadSettings, useSettingsStore } = await import("../stores/settings-store");
    await loadSettings();
    const { TerminalAppearance } = await import("./terminal-appearance");
    // Wired to the settings as the settings page wires it.
    function Stored() {
      const s = useSettingsStore();
      return <TerminalAppearance settings={s.terminalSettings} themeId={s.terminalTheme} onSettingsChange={s.setTerminalSettings} onThemeChange={s.setTerminalTheme} />;
    }
    render(<Stored />);
    const field = screen.getByLabelText("Font Size");
    fireEvent.change(field, { target: { value: "40" } });
    expect(useSettingsStore.getState().terminalSettings.fontSize).toBe(14);
    fireEvent.change(field, { target: { value: "18" } });
    expect(useSettingsStore.getState().terminalSettings.fontSize).toBe(18);
    fireEvent.click(screen.getByRole("button", { name: /Nord/ }));
    expect(useSettingsStore.getState().terminalTheme).toBe("nord");
    expect(screen.getByRole("button", { name: /Nord/ }).getAttribute("aria-pressed")).toBe("true");
    await vi.waitFor(() => expect(core.store.get("persist")).toMatchObject({ terminalTheme: "nord", terminalSettings: { fontSize: 18 } }));
  });
});

describe("error boundary", () => {
  it("shows the failure and renders again on Try again", async () => {
    const { ErrorBoundary } = await import("../app/layout/error-boundary");
    let fail = true;
    function Page() {
      if (fail) throw new Error("page exploded");
      return <p>recovered</p>;
    }
    render(
      <ErrorBoundary>
        <Page />
      </ErrorBoundary>,
    );
    expect(screen.getByText(":(")).toBeTruthy();
    expect(screen.getByText("Something went wrong")).toBeTruthy();
    expect(screen.getByText("page exploded")).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith("[ErrorBoundary]", expect.any(Error), expect.any(String));
    fail = false;
    act(() => fireEvent.click(screen.getByRole("button", { name: "Try again" })));
    expect(screen.getByText("recovered")).toBeTruthy();
  });
});
