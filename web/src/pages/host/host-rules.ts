// What the hosts table shows of a host.
import type { Host } from "../../db/host-service";

/** A row stays when its label, a space and its address contain the filter, ignoring case. */
export const matchesHostFilter = (host: Host, filter: string) => `${host.label} ${host.address}`.toLowerCase().includes(filter.toLowerCase());

/** "-" for no answer, two decimals under 1 ms, whole milliseconds from 1 ms on; none while measuring. */
export function latencyText(ms: number | undefined): string | undefined {
  if (ms === undefined) return undefined;
  if (ms < 0) return "-";
  return ms < 1 ? `${ms.toFixed(2)}ms` : `${Math.round(ms)}ms`;
}

/** Deletes each host in turn; the first failure is raised after the others were tried. */
export async function deleteHosts(ids: string[], remove: (id: string) => Promise<void>): Promise<void> {
  let failure: unknown;
  for (const id of ids) {
    try {
      await remove(id);
    } catch (error) {
      failure ??= error;
    }
  }
  if (failure !== undefined) throw failure;
}
