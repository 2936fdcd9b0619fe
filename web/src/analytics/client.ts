// A small page-side client of the analytics service's capture protocol. It sends
// nothing until it has been started with a non-empty project key.
import { randomUuid } from "../lib/uuid";

export class AnalyticsClient {
  #apiKey = "";
  #endpoint = "";
  #distinctId = randomUuid();

  start(apiKey: string, apiHost: string): void {
    if (!apiKey) throw new Error("No analytics project key is set in this build");
    if (!/^https:\/\//.test(apiHost)) throw new Error(`Analytics endpoint must be https: ${apiHost}`);
    this.#apiKey = apiKey;
    this.#endpoint = `${apiHost.replace(/\/+$/, "")}/capture/`;
  }

  identify(distinctId: string): void {
    this.#distinctId = distinctId;
  }

  reset(): void {
    this.#distinctId = randomUuid();
  }

  async capture(event: string, properties: Record<string, string>): Promise<void> {
    if (!this.#apiKey) throw new Error("Analytics client is not started");
    const response = await fetch(this.#endpoint, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      keepalive: true,
      body: JSON.stringify({
        api_key: this.#apiKey,
        event,
        distinct_id: this.#distinctId,
        properties,
        timestamp: new Date().toISOString(),
      }),
    });
    if (!response.ok) throw new Error(`Analytics service answered ${response.status}`);
  }
}
