import { Channel } from "../bridge";
import { analyticsTracker } from "../analytics/tracker";
import { invoke } from "./call";
import type * as core from "./generated/types";

export type ForwardStatus = "init" | "connecting" | "authenticating" | "authenticated" | "connected" | "forwarding" | "closed" | "unknown";

export interface ForwardResult {
  success: boolean;
  data?: { status: ForwardStatus };
  error?: { type?: string; message: string };
}

/** The tagged connection request {type, data} built by the host switcher. */
export type ForwardType = core.ForwardType;

export const forwardCommands = {
  /** Progress arrives on the channel; the promise rejects only when the core refuses the call. */
  async forward(client: ForwardType, onEvent: (result: ForwardResult) => void): Promise<void> {
    void analyticsTracker.track("host_connected", { type: client.type });
    await invoke("socket_forward", { client, onEvent: new Channel<ForwardResult>(onEvent) });
  },
  unforward(client: ForwardType): void {
    invoke("unforward", { client }).catch(() => {});
  },
};
