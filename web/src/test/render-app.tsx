// Starts the page's stores on the fake bridge for a component test: translations, the
// loaded settings and the database, with fresh modules each time so no state leaks.
import type { ReactNode } from "react";
import { render } from "@testing-library/react";
import { vi } from "vitest";
import { installFakeCore } from "./fake-core";

type Answers = Parameters<typeof installFakeCore>[0];

export async function startApp(answers: Answers = {}) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({
    set_log_level: () => null,
    set_current_container_id: () => null,
    list_container: () => [],
    ...answers,
  });
  const i18n = await import("../i18n");
  i18n.initI18n();
  const settings = await import("../stores/settings-store");
  await settings.loadSettings();
  const { useAppStore } = await import("../stores/app");
  // The links the start-up makes (the registry services' database handle) are part of a started page.
  await import("../stores/start-up");
  await useAppStore.getState().initDBInstance();
  return { core, useAppStore, useSettingsStore: settings.useSettingsStore };
}

/** Renders inside the providers the main window gives every page, notices included. */
export async function renderInFrame(children: ReactNode) {
  const { Toaster, toast } = await import("sonner");
  // Notices of an earlier test would be shown again to the new one.
  toast.dismiss();
  const { TooltipProvider } = await import("../components/ui/tooltip");
  return render(
    <TooltipProvider>
      {children}
      <Toaster />
    </TooltipProvider>,
  );
}

/** The channel id of a "__CHANNEL__:ID" argument. */
export const channelId = (value: unknown): number => Number(String(value).replace("__CHANNEL__:", ""));
