// The debug sessions of every cluster and the declared ports of the pod the debug page has
// chosen; starting and stopping a session also refreshes the port forwards that carry it.
import { k8sDebugCommands } from "../../../commands/k8s/cluster-tools";
import type { K8sDebugContainerPort, K8sDebugSession } from "../../../commands/generated/types";
import { sameValue } from "../../../lib/same-value";
import type { Slice } from "../types";

export interface K8sDebugSlice {
  k8sDebugSessions: K8sDebugSession[];
  k8sDebugContainerPorts: K8sDebugContainerPort[];
  fetchDebugSessions(): Promise<void>;
  startDebugSession(
    namespace: string,
    podName: string,
    container: string,
    presetName: string,
    debugPort: number,
    remoteRoot: string,
  ): Promise<K8sDebugSession>;
  stopDebugSession(sessionId: string): Promise<void>;
  fetchContainerPorts(namespace: string, podName: string): Promise<void>;
}

// Only the last asked pod's answer is stored: a slower answer for an earlier choice is dropped.
let portsAsked = 0;

export const createK8sDebugSlice: Slice<K8sDebugSlice> = (set, get) => ({
  k8sDebugSessions: [],
  k8sDebugContainerPorts: [],

  async fetchDebugSessions() {
    try {
      const sessions = await k8sDebugCommands.listDebugSessions();
      // The list is polled: an unchanged answer keeps the cards drawn.
      if (!sameValue(get().k8sDebugSessions, sessions)) set({ k8sDebugSessions: sessions });
    } catch (error) {
      console.error("Failed to fetch debug sessions:", error);
    }
  },

  async startDebugSession(namespace, podName, container, presetName, debugPort, remoteRoot) {
    const clusterId = get().currentK8sClusterId;
    if (!clusterId) throw new Error("No cluster selected");
    const session = await k8sDebugCommands.startDebugSession(clusterId, namespace, podName, container, presetName, debugPort, remoteRoot);
    await Promise.all([get().fetchDebugSessions(), get().fetchPortForwards()]);
    return session;
  },

  async stopDebugSession(sessionId) {
    await k8sDebugCommands.stopDebugSession(sessionId);
    await Promise.all([get().fetchDebugSessions(), get().fetchPortForwards()]);
  },

  async fetchContainerPorts(namespace, podName) {
    const asked = ++portsAsked;
    const clusterId = get().currentK8sClusterId;
    if (!clusterId) {
      set({ k8sDebugContainerPorts: [] });
      return;
    }
    try {
      const rows = await k8sDebugCommands.listContainerPorts(clusterId, namespace, podName);
      if (asked === portsAsked) set({ k8sDebugContainerPorts: rows });
    } catch (error) {
      console.error("Failed to fetch container ports:", error);
      if (asked === portsAsked) set({ k8sDebugContainerPorts: [] });
    }
  },
});
