import { Channel } from "../bridge";
import { analyticsTracker } from "../analytics/tracker";
import { invokePending } from "./call";

export type ForwardStatus = "init" | "connecting" | "authenticating" | "authenticated" | "connected" | "forwarding" | "closed" | "unknown";

export interface ForwardResult {
  success: boolean;
  data?: { status: ForwardStatus };
  error?: { message: string };
}

/** The tagged connection request {type, data} built by the host switcher. */
export interface ForwardType {
  type: "local" | "tcp" | "wsl2" | "remote";
  data: unknown;
}

export const forwardCommands = {
  forward(client: ForwardType, onEvent: (result: ForwardResult) => void): void {
    void analyticsTracker.track("host_connected", { type: client.type });
    // The outcome arrives only on the channel; the command's own result is not used.
    invokePending<unknown>("socket_forward", { client, onEvent: new Channel<ForwardResult>(onEvent) }).catch(() => {});
  },
  unforward(client: ForwardType): void {
    invokePending<unknown>("unforward", { client }).catch(() => {});
  },
};
