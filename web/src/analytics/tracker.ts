// Decides whether a usage event is sent. One tracker per page; only the main
// window's layout initialises it.
import * as facility from "../api/analytics";
import { AnalyticsClient } from "./client";

/** What the tracker needs of the settings store, bound by the store itself. */
export interface AnalyticsSettings {
  hasHydrated(): boolean;
  onFinishHydration(fn: () => void): () => void;
  analyticsEnabled(): boolean | undefined;
}

export class AnalyticsTracker {
  enabled = true;
  initialized = false;
  currentSource = "list";
  initPromise: Promise<void> | null = null;
  hydrated = false;
  #settings: AnalyticsSettings | null = null;

  constructor(
    private readonly client: AnalyticsClient = new AnalyticsClient(),
    private readonly core: Pick<typeof facility, "getConfig" | "getDistinctId" | "resetIdentity"> = facility,
  ) {}

  bindSettings(settings: AnalyticsSettings): void {
    this.#settings = settings;
  }

  init(): Promise<void> {
    if (this.initialized) return Promise.resolve();
    if (!this.initPromise) this.initPromise = this.#run();
    return this.initPromise;
  }

  isReady(): boolean {
    return this.initialized;
  }

  waitForReady(): Promise<void> {
    return this.init();
  }

  setSource(source: string): void {
    this.currentSource = source;
  }

  getSource(): string {
    return this.currentSource;
  }

  isEnabled(): boolean {
    return this.enabled;
  }

  async track(event: string, properties: Record<string, string> = {}): Promise<void> {
    if (!this.enabled || !this.initialized) return;
    try {
      await this.client.capture(event, properties);
    } catch (error) {
      console.error("Failed to track event:", error);
    }
  }

  trackAction(category: string, action: string, source?: string, extra: Record<string, string> = {}): Promise<void> {
    return this.track(category, { action, source: source ?? this.currentSource, ...extra });
  }

  async setEnabled(enabled: boolean): Promise<void> {
    this.enabled = enabled;
    if (!enabled && this.initialized) {
      try {
        await this.core.resetIdentity();
        this.client.reset();
      } catch (error) {
        console.error("Failed to reset PostHog:", error);
      }
    } else if (enabled && !this.initialized) {
      if (this.hydrated) await this.#start();
      else await this.init();
    }
  }

  async #run(): Promise<void> {
    await this.#waitForSettings();
    this.hydrated = true;
    this.enabled = this.#settings?.analyticsEnabled() ?? true;
    if (this.enabled) await this.#start();
  }

  #waitForSettings(): Promise<void> {
    const settings = this.#settings;
    if (!settings || settings.hasHydrated()) return Promise.resolve();
    return new Promise((resolve) => {
      const stop = settings.onFinishHydration(() => {
        stop();
        resolve();
      });
    });
  }

  async #start(): Promise<void> {
    try {
      const { apiKey, apiHost } = await this.core.getConfig();
      this.client.start(apiKey, apiHost);
      const distinctId = await this.core.getDistinctId();
      if (distinctId) this.client.identify(distinctId);
      this.initialized = true;
    } catch (error) {
      console.error("Failed to initialize PostHog:", error);
    }
  }
}

export const analyticsTracker = new AnalyticsTracker();
