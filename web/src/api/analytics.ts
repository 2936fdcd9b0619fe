// The core's analytics facility: it only hands out the build's settings and the
// installation's identity; the page's own client sends the events.
import { invoke } from "../bridge";

export interface AnalyticsConfig {
  apiKey: string;
  apiHost: string;
  options: Record<string, unknown>;
}

export const getConfig = () => invoke<AnalyticsConfig>("plugin:posthog|get_config");
export const getDistinctId = () => invoke<string>("plugin:posthog|get_distinct_id");
export const resetIdentity = () => invoke<void>("plugin:posthog|reset");
